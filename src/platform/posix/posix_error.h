// The POSIX platform layer's own pieces, shared by its files: the one conversion of errno, and
// the rule for links at trusted names.
#ifndef KELDRIX_PLATFORM_POSIX_POSIX_ERROR_H_
#define KELDRIX_PLATFORM_POSIX_POSIX_ERROR_H_

#include <sys/stat.h>

#include <string>

#include "platform/files.h"

namespace keldrix::posix {

// The kind of an errno value; `creating` tells that the call was making a new file.
FileErrorKind KindFromPosixError(int error, bool creating);

// Whether the symbolic link at `path`, of which `link` is the lstat, may be followed to one of
// the program's trusted files (FileOpenTrusted): it belongs to the user who runs the program, to
// root, or to the owner of the directory that holds it.
bool LinkMayBeFollowed(const std::string& path, const struct stat& link);

// Reads the symbolic link at `path` as one object: `*link` is its lstat and `*target` the path
// it holds, made relative to the current directory (a relative one is taken from the link's
// directory). Where the system allows (Linux), both come from the one link opened by itself, so
// that a link swapped in meanwhile cannot lend its target to another's owner. False, with errno
// set (EINVAL when `path` is no link), when there is no link to read.
bool ReadLink(const std::string& path, struct stat* link, std::string* target);

}  // namespace keldrix::posix

#endif  // KELDRIX_PLATFORM_POSIX_POSIX_ERROR_H_
