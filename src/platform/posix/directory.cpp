/*
 * Answers questions about paths, open files and processes straight from POSIX calls, copying a
 * path into a std::string where the call needs a terminating NUL. Entering a directory or opening
 * a file reports failure as a FileErrorKind, while the other lookups fall back to a plain value.
 * The current directory set by EnterDirectory is the base for later relative paths.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_error.h"

namespace keldrix {

FileErrorKind EnterDirectory(std::string_view path, bool* too_long) {
  *too_long = false;
  const std::string directory(path);
  if (chdir(directory.c_str()) == 0) return FileErrorKind::kNone;
  *too_long = errno == ENAMETOOLONG;
  return posix::KindFromPosixError(errno, false);
}

std::string AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string here(256, '\0');
  while (getcwd(here.data(), here.size()) == nullptr) {
    if (errno != ERANGE) return std::string(path);
    // ERANGE means the buffer was too small, so it doubles: 256, 512, 1024.
    here.resize(here.size() * 2);
  }
  // Cuts the buffer at getcwd's NUL; for /srv, 256 characters shrink to 4.
  here.resize(here.find('\0'));
  if (here.back() != '/') here += '/';
  return here + std::string(path);
}

FileErrorKind OpenHostFile(std::string_view path, FileHandle* handle) {
  handle->Native = -1;
  const std::string name(path);
  for (;;) {
    // O_NONBLOCK: a FIFO without a writer must not hold the open up; a regular file's reads
    // never wait all the same.
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      struct stat status;
      // Checking the descriptor, not the name, tests the very file that was opened.
      if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return FileErrorKind::kNotAFile;
      }
      handle->Native = fd;
      return FileErrorKind::kNone;
    }
    if (errno != EINTR) return posix::KindFromPosixError(errno, false);
  }
}

bool IsSameFile(FileHandle handle, std::string_view path) {
  struct stat open_file;
  struct stat named;
  const std::string name(path);
  if (fstat(static_cast<int>(handle.Native), &open_file) != 0) return false;
  if (stat(name.c_str(), &named) != 0) return false;
  // An inode number is unique only within its device, so both must match.
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::vector<std::string> DirectoryNames(std::string_view path) {
  std::vector<std::string> names;
  const std::string directory(path);
  DIR* entries = opendir(directory.c_str());
  if (entries == nullptr) return names;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(entries);
  return names;
}

bool ProcessIsRunning(long pid) {
  // kill would take 0 or a negative id as a process group.
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks; EPERM means the process exists but may not be
  // signalled.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long ThisProcessId() { return static_cast<long>(getpid()); }

}  // namespace keldrix
