/*
 * Turns errno values into the program's error kinds, and reads symbolic links and judges their
 * owners. ReadLink fills the status that LinkMayBeFollowed then checks, so a caller reads the link
 * first and follows the target only if the check passes. No state is kept between calls; ReadLink
 * reports failure through errno.
 */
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
    // Guarded because two case labels of equal value would not compile.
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

bool LinkMayBeFollowed(const std::string& path, const struct stat& link) {
  if (link.st_uid == geteuid() || link.st_uid == 0) return true;
  const std::size_t slash = path.rfind('/');
  // "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  struct stat holder;
  return fstatat(AT_FDCWD, dir.c_str(), &holder, 0) == 0 && holder.st_uid == link.st_uid;
}

bool ReadLink(const std::string& path, struct stat* link, std::string* target) {
  std::string contents(PATH_MAX, '\0');
  ssize_t size = -1;
#ifdef O_PATH
  // O_PATH with O_NOFOLLOW opens the link itself, so the status and the target below come from the
  // same object.
  const int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  if (fstatat(fd, "", link, AT_EMPTY_PATH) == 0) {
    if (S_ISLNK(link->st_mode)) {
      size = readlinkat(fd, "", contents.data(), contents.size());
    } else {
      errno = EINVAL;
    }
  }
  // close may change errno, which the caller needs.
  const int error = errno;
  close(fd);
  errno = error;
#else
  if (lstat(path.c_str(), link) == 0) {
    size = readlink(path.c_str(), contents.data(), contents.size());
  }
#endif
  if (size < 0) return false;
  // readlink cuts a long target short without an error, so a full buffer counts as too long.
  if (size == 0 || static_cast<std::size_t>(size) >= contents.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  contents.resize(static_cast<std::size_t>(size));
  if (contents[0] != '/') {
    const std::size_t slash = path.rfind('/');
    // A link "sub/a" holding "b" gives "sub/b"; with no slash in the path, the target stands as it
    // is.
    if (slash != std::string::npos) contents = path.substr(0, slash + 1) + contents;
  }
  *target = contents;
  return true;
}

}  // namespace keldrix::posix
