#include "platform/posix/posix_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace keldrix::posix {

FileErrorKind KindFromPosixError(int error, bool creating) {
  switch (error) {
    case 0:
      return FileErrorKind::kNone;
    case ENOENT:
      return creating ? FileErrorKind::kMissingPath : FileErrorKind::kMissingFile;
    case ENOTDIR:
      return FileErrorKind::kMissingPath;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ETXTBSY:
    case EBUSY:
      return FileErrorKind::kLocked;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileErrorKind::kRefused;
    case EISDIR:
    case ELOOP:  // links that go round in a loop, or a link where none may be
    case ENXIO:  // a FIFO with no reader, a socket, a device that is not there
      return FileErrorKind::kNotAFile;
    case ENOSPC:
    case EDQUOT:
      return creating ? FileErrorKind::kDirectoryFull : FileErrorKind::kDiskFull;
    case EFBIG:  // past the largest file the system or the process's limit allows
      return FileErrorKind::kDiskFull;
    case EMFILE:
    case ENFILE:
      return FileErrorKind::kTooManyFiles;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:
      return FileErrorKind::kBadName;
    default:
      return FileErrorKind::kOther;
  }
}

}  // namespace keldrix::posix
