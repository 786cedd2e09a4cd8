// The POSIX platform layer's own pieces, shared by its files: the one conversion of errno.
#ifndef KELDRIX_PLATFORM_POSIX_POSIX_ERROR_H_
#define KELDRIX_PLATFORM_POSIX_POSIX_ERROR_H_

#include "platform/files.h"

namespace keldrix::posix {

// The kind of an errno value; `creating` tells that the call was making a new file.
FileErrorKind KindFromPosixError(int error, bool creating);

}  // namespace keldrix::posix

#endif  // KELDRIX_PLATFORM_POSIX_POSIX_ERROR_H_
