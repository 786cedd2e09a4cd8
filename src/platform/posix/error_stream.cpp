#include "platform/error_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/path_walk.h"
#include "platform/posix/posix_error.h"

namespace keldrix {

void WriteStandardErrorLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view left = text;
  while (!left.empty()) {
    const ssize_t wrote = write(2, left.data(), left.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    // If 10 of 30 bytes went out, the next turn writes the other 20.
    left.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

FileErrorKind OpenLogFile(std::string_view path, LogFile* log) {
  log->Native = -1;
  // The log's directory is reached by the rule of trusted paths; a link at its name is refused.
  posix::WalkedPath walked;
  FileErrorKind kind =
      posix::WalkToParent(posix::HostPathParts(path), {.ExactNames = true}, &walked);
  if (kind != FileErrorKind::kNone) return kind;
  int fd = -1;
  for (;;) {
    fd = openat(walked.Dir, walked.In(walked.Name).c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
                0644);
    if (fd >= 0) break;
    if (errno == ELOOP) return FileErrorKind::kNotAFile;
    if (errno != EINTR) return posix::KindFromPosixError(errno, true);
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return FileErrorKind::kNotAFile;
  }
  if (status.st_nlink != 1) {
    close(fd);
    return FileErrorKind::kUntrusted;  // its other name may be any file of the user's
  }
  log->Native = fd;
  return FileErrorKind::kNone;
}

FileErrorKind AppendLogLine(LogFile& log, std::string_view line) {
  std::string text(line);
  text += '\n';
  for (;;) {
    // O_APPEND: the one write lands at the end as a whole, beside other nodes' writes.
    const ssize_t wrote = write(static_cast<int>(log.Native), text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return posix::KindFromPosixError(errno, false);
    // The rest is not retried, since another node's line could already follow the part written.
    if (static_cast<std::size_t>(wrote) < text.size()) return FileErrorKind::kDiskFull;
    return FileErrorKind::kNone;
  }
}

void CloseLogFile(LogFile* log) {
  if (log->Native >= 0) close(static_cast<int>(log->Native));
  // With -1 stored, a second close does nothing.
  log->Native = -1;
}

}  // namespace keldrix
