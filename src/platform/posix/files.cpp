// POSIX files. Paths may come in MS-DOS form, so a path is resolved component by component:
// a leading drive letter is dropped, backslashes separate components, trailing spaces and dots
// of a component are dropped (as MS-DOS and Windows drop them), and a component that does not
// exist in the spelling given is looked up ignoring ASCII letter case. Only regular files are
// files: a directory, FIFO, socket or device is refused, and no open waits for a peer.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/path_walk.h"
#include "platform/posix/posix_error.h"
#include "platform/signals.h"

namespace keldrix {
namespace {

int Fd(FileHandle handle) { return static_cast<int>(handle.Native); }

using posix::KindFromPosixError;

// A system call cut short by a signal is repeated, unless the signal was a break: then the
// call fails and the run acts on the break.
bool RetryAfter(int error) { return error == EINTR && PendingBreak() == BreakKind::kNone; }

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// Finds in `dir` (empty: the current directory) the first entry in byte order whose name
// equals `name` ignoring ASCII case. Returns kNone with `*found` empty when there is none.
FileErrorKind FindIgnoringCase(const std::string& dir, std::string_view name, std::string* found) {
  found->clear();
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) {
    return errno == ENOENT ? FileErrorKind::kMissingPath : KindFromPosixError(errno, false);
  }
  for (;;) {
    errno = 0;
    dirent* entry = readdir(stream);
    if (entry == nullptr) break;
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (posix::EqualIgnoringAsciiCase(candidate, name) && (found->empty() || candidate < *found)) {
      *found = candidate;
    }
  }
  const int error = errno;
  closedir(stream);
  if (error != 0) {
    found->clear();
    return KindFromPosixError(error, false);
  }
  return FileErrorKind::kNone;
}

struct SplitPath {
  std::string Dir;                      // "/" for the root, empty for the current directory
  std::vector<std::string> Components;  // never empty strings
};

SplitPath Split(std::string_view path) {
  posix::PathParts parts = posix::DosPathParts(path);
  return {parts.FromRoot ? "/" : "", std::move(parts.Components)};
}

// The entry of `dir` that `component` names: the component itself when an entry is spelled so
// (or it is . or ..), else the entry that matches it ignoring case; empty when there is none.
FileErrorKind FindComponent(const std::string& dir, const std::string& component,
                            std::string* entry) {
  entry->clear();
  struct stat status;
  if (component == "." || component == ".." || stat(Join(dir, component).c_str(), &status) == 0) {
    *entry = component;
    return FileErrorKind::kNone;
  }
  if (errno != ENOENT) return KindFromPosixError(errno, false);
  return FindIgnoringCase(dir, component, entry);
}

// Resolves every directory of the path; on success `*dir` is the directory to open the last
// component in and `*name` that component as given.
FileErrorKind ResolveDirectories(std::string_view path, std::string* dir, std::string* name) {
  SplitPath split = Split(path);
  *dir = split.Dir;
  if (split.Components.empty()) {
    name->assign(1, '.');
    return FileErrorKind::kNone;
  }
  *name = split.Components.back();
  split.Components.pop_back();
  for (const std::string& component : split.Components) {
    std::string entry;
    const FileErrorKind kind = FindComponent(*dir, component, &entry);
    if (kind != FileErrorKind::kNone) return kind;
    if (entry.empty()) return FileErrorKind::kMissingPath;
    *dir = Join(*dir, entry);
  }
  return FileErrorKind::kNone;
}

int OpenOnce(const std::string& path, int flags) {
  for (;;) {
    const int fd = open(path.c_str(), flags, 0666);
    if (fd >= 0 || !RetryAfter(errno)) return fd;
  }
}

// Opens the regular file `path` with `flags`; `*error` is the errno of a failure, EISDIR for
// anything else. O_NONBLOCK keeps a FIFO or device from holding the open up; it changes nothing
// for a regular file. O_TRUNC empties the file only once it is known to be a regular file, so a
// failed open leaves the file as it was.
int OpenRetrying(const std::string& path, int flags, int* error) {
  const int open_flags = (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int fd = OpenOnce(path, open_flags);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat status;
  int failed = 0;
  if (fstat(fd, &status) != 0) {
    failed = errno;
  } else if (!S_ISREG(status.st_mode)) {
    failed = EISDIR;
  } else if ((flags & O_TRUNC) != 0 && status.st_size > 0 && ftruncate(fd, 0) != 0) {
    failed = errno;
  } else {
    return fd;
  }
  close(fd);
  *error = failed;
  return -1;
}

// Opens an existing file by exact spelling, else by case-insensitive match; creates it with
// the given spelling when `create` is set and neither exists.
FileErrorKind OpenResolved(const std::string& dir, const std::string& name, int flags, bool create,
                           int* fd) {
  const std::string exact = Join(dir, name);
  int error = 0;
  *fd = OpenRetrying(exact, flags, &error);
  if (*fd >= 0) return FileErrorKind::kNone;
  if (error != ENOENT) return KindFromPosixError(error, false);
  if (name != "." && name != "..") {
    std::string found;
    FileErrorKind kind = FindIgnoringCase(dir, name, &found);
    if (kind != FileErrorKind::kNone) return kind;
    if (!found.empty()) {
      *fd = OpenRetrying(Join(dir, found), flags, &error);
      if (*fd >= 0) return FileErrorKind::kNone;
      if (error != ENOENT) return KindFromPosixError(error, false);
    }
  }
  if (!create) return FileErrorKind::kMissingFile;
  *fd = OpenRetrying(exact, flags | O_CREAT, &error);
  if (*fd >= 0) return FileErrorKind::kNone;
  return KindFromPosixError(error, true);
}

// The open flags of each mode, and whether it creates a missing file.
int ModeFlags(OpenMode mode, bool* create) {
  *create =
      mode == OpenMode::kReadWrite || mode == OpenMode::kWriteOnly || mode == OpenMode::kFresh;
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kWriteOnly:
    case OpenMode::kExisting:
      return O_WRONLY;
    case OpenMode::kFresh:
      break;
  }
  return O_WRONLY | O_TRUNC;
}

}  // namespace

FileErrorKind FileOpen(std::string_view path, OpenMode mode, FileHandle* handle) {
  handle->Native = -1;
  std::string dir;
  std::string name;
  FileErrorKind kind = ResolveDirectories(path, &dir, &name);
  if (kind != FileErrorKind::kNone) return kind;
  bool create = false;
  const int flags = ModeFlags(mode, &create);
  int fd = -1;
  kind = OpenResolved(dir, name, flags, create, &fd);
  if (kind == FileErrorKind::kNone) handle->Native = fd;
  return kind;
}

FileErrorKind FileOpenTrusted(std::string_view path, OpenMode mode, FileHandle* handle,
                              TrustRules rules) {
  handle->Native = -1;
  bool create = false;
  const int flags = ModeFlags(mode, &create);
  posix::WalkedPath walked;
  int fd = -1;
  const FileErrorKind kind = posix::OpenTrustedFile(
      posix::DosPathParts(path), create ? flags | O_CREAT : flags,
      {.ExactNames = rules.ExactName, .OwnedFile = rules.OwnedFile}, &walked, &fd);
  if (kind == FileErrorKind::kNone) handle->Native = fd;
  return kind;
}

FileErrorKind FileRead(FileHandle handle, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  while (*got < size) {
    ssize_t n = read(Fd(handle), buffer + *got, size - *got);
    if (n < 0) {
      if (RetryAfter(errno)) continue;
      return KindFromPosixError(errno, false);
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return FileErrorKind::kNone;
}

FileErrorKind FileWrite(FileHandle handle, const char* data, std::size_t size,
                        std::size_t* written) {
  std::size_t put = 0;
  if (written == nullptr) written = &put;
  *written = 0;
  while (size > 0) {
    ssize_t n = write(Fd(handle), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;  // a write is finished whatever arrives meanwhile
      return KindFromPosixError(errno, false);
    }
    if (n == 0) return FileErrorKind::kDiskFull;
    data += n;
    size -= static_cast<std::size_t>(n);
    *written += static_cast<std::size_t>(n);
  }
  return FileErrorKind::kNone;
}

FileErrorKind FileReserve(FileHandle handle, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(INT64_MAX)) return FileErrorKind::kDiskFull;
  const int fd = Fd(handle);
  struct stat status;
  if (fstat(fd, &status) != 0) return KindFromPosixError(errno, false);
  const off_t old_length = status.st_size;
  const auto wanted = static_cast<off_t>(length);
  if (wanted == 0) return FileErrorKind::kNone;
  int error = 0;
  do {
    error = posix_fallocate(fd, 0, wanted);
  } while (error == EINTR);
  if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
    // No room can be asked for here (some network file systems): the bytes past the old end are
    // written instead, which takes their room; those before it have theirs.
    error = 0;
    static const char kZeros[4096] = {};
    for (off_t at = old_length; at < wanted && error == 0;) {
      const auto part =
          static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(sizeof kZeros), wanted - at));
      const ssize_t put = pwrite(fd, kZeros, part, at);
      if (put > 0) {
        at += put;
      } else if (put == 0) {
        error = ENOSPC;
      } else if (errno != EINTR) {
        error = errno;
      }
    }
  }
  if (error == 0) return FileErrorKind::kNone;
  // Whatever room was taken is given back, so that the file is as it was (one that cannot be cut
  // back holds its old bytes followed by zeros).
  if (fstat(fd, &status) == 0 && status.st_size != old_length) {
    [[maybe_unused]] const int cut = ftruncate(fd, old_length);
  }
  return KindFromPosixError(error, false);
}

FileErrorKind FileTruncate(FileHandle handle, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(INT64_MAX)) return FileErrorKind::kDiskFull;
  for (;;) {
    if (ftruncate(Fd(handle), static_cast<off_t>(length)) == 0) return FileErrorKind::kNone;
    if (!RetryAfter(errno)) return KindFromPosixError(errno, false);
  }
}

FileErrorKind FileSeek(FileHandle handle, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return FileErrorKind::kOther;
  if (lseek(Fd(handle), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return KindFromPosixError(errno, false);
  }
  return FileErrorKind::kNone;
}

FileErrorKind FileLength(FileHandle handle, std::uint64_t* length) {
  struct stat status;
  if (fstat(Fd(handle), &status) != 0) return KindFromPosixError(errno, false);
  *length = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  return FileErrorKind::kNone;
}

FileErrorKind FileClose(FileHandle* handle) {
  if (handle->Native < 0) return FileErrorKind::kNone;
  const int fd = Fd(*handle);
  handle->Native = -1;
  if (close(fd) != 0 && errno != EINTR) return KindFromPosixError(errno, false);
  return FileErrorKind::kNone;
}

FileIdentity FileIdentityOf(FileHandle handle) {
  struct stat status;
  if (fstat(Fd(handle), &status) != 0) return {};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          true};
}

bool NameIsFile(std::string_view path, const FileIdentity& file) {
  struct stat status;
  return file.Known &&
         fstatat(AT_FDCWD, std::string(path).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         static_cast<std::uint64_t>(status.st_dev) == file.Device &&
         static_cast<std::uint64_t>(status.st_ino) == file.Index;
}

FileErrorKind ResolvePath(std::string_view path, std::string* native) {
  native->clear();
  std::string dir;
  std::string name;
  FileErrorKind kind = ResolveDirectories(path, &dir, &name);
  if (kind != FileErrorKind::kNone) return kind;
  std::string entry;
  kind = FindComponent(dir, name, &entry);
  if (kind != FileErrorKind::kNone) return kind;
  *native = Join(dir, entry.empty() ? name : entry);  // a missing file keeps its spelling
  return FileErrorKind::kNone;
}

FileErrorKind ResolvePathTrusted(std::string_view path, std::string* native) {
  native->clear();
  posix::WalkedPath walked;
  FileErrorKind kind = posix::WalkToParent(posix::DosPathParts(path), {}, &walked);
  if (kind != FileErrorKind::kNone) return kind;
  bool exists = false;
  struct stat status;
  kind = posix::FindName(&walked, {}, &exists, &status);
  if (kind != FileErrorKind::kNone) return kind;
  *native = walked.Path();
  return FileErrorKind::kNone;
}

}  // namespace keldrix
