/*
 * Enters directories, opens host files, lists names and checks process ids for the rest of the
 * program. Entering and opening go through the trusted path walk with exact spelling, and report a
 * FileErrorKind. The other functions ask the system directly and answer failure with a plain
 * fallback: false, an empty list or the path as given.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/path_walk.h"
#include "platform/posix/posix_error.h"

namespace keldrix {

FileErrorKind EnterDirectory(std::string_view path, bool* too_long) {
  *too_long = false;
  posix::WalkedPath walked;
  FileErrorKind kind =
      posix::WalkToDirectory(posix::HostPathParts(path), {.ExactNames = true}, &walked);
  if (kind != FileErrorKind::kNone) return kind;
  // A walk that ends at the root or never leaves the current directory holds no descriptor, hence
  // the first two cases. Otherwise fchdir enters the very directory that was checked, even if its
  // name has since been moved.
  const int entered = walked.AtRoot ? chdir("/") : walked.Dir == AT_FDCWD ? 0 : fchdir(walked.Dir);
  if (entered == 0) return FileErrorKind::kNone;
  *too_long = errno == ENAMETOOLONG;
  return posix::KindFromPosixError(errno, false);
}

std::string AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string here(256, '\0');
  // The buffer doubles (256, 512, 1024) only while ERANGE says it is too small.
  while (getcwd(here.data(), here.size()) == nullptr) {
    if (errno != ERANGE) return std::string(path);
    here.resize(here.size() * 2);
  }
  here.resize(here.find('\0'));
  // At the root `here` is already "/", so "a" gives "/a", not "//a".
  if (here.back() != '/') here += '/';
  return here + std::string(path);
}

FileErrorKind OpenHostFile(std::string_view path, FileHandle* handle) {
  handle->Native = -1;
  posix::WalkedPath walked;
  int fd = -1;
  const FileErrorKind kind = posix::OpenTrustedFile(
      posix::HostPathParts(path), O_RDONLY, {.ExactNames = true, .OwnedFile = true}, &walked, &fd);
  if (kind != FileErrorKind::kNone) return kind;
  handle->Native = fd;
  return FileErrorKind::kNone;
}

bool IsSameFile(FileHandle handle, std::string_view path) {
  struct stat open_file;
  struct stat named;
  const std::string name(path);
  if (fstat(static_cast<int>(handle.Native), &open_file) != 0) return false;
  if (stat(name.c_str(), &named) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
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
  // kill takes zero and negative ids as process groups.
  if (pid <= 0) return false;
  // Signal 0 only probes; EPERM means the process exists but may not be signalled.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long ThisProcessId() { return static_cast<long>(getpid()); }

}  // namespace keldrix
