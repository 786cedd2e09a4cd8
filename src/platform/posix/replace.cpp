// Replacement files on POSIX. On Linux the new file is made with O_TMPFILE, so it has no name
// while it is written, and linked in place at the commit: directly when nothing has the
// target's name, else under a name of its own and renamed over the target. Where O_TMPFILE or
// /proc is missing, the file is made under a name of its own from the start.
#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/posix/posix_error.h"

namespace keldrix {
namespace {

std::atomic<unsigned> g_serial{0};

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// A name beside the target that no other run uses: the target's, this process's id and a count.
std::string TemporaryName(std::string_view target) {
  return std::string(target) + "." + std::to_string(getpid()) + "-" + std::to_string(++g_serial) +
         ".tmp";
}

mode_t ModeFor(Readers readers) { return readers == Readers::kOwnerOnly ? 0600 : 0666; }

// Makes a new file of its own name beside the target.
FileErrorKind BeginNamed(std::string_view target, Readers readers, ReplacementFile* file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(target);
    const int fd =
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ModeFor(readers));
    if (fd >= 0) {
      if (readers == Readers::kOwnerOnly) fchmod(fd, 0600);  // whatever the umask says
      file->Handle.Native = fd;
      file->Temporary = name;
      return FileErrorKind::kNone;
    }
    if (errno != EEXIST) return posix::KindFromPosixError(errno, true);
  }
  return FileErrorKind::kOther;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

FileErrorKind BeginReplacement(std::string_view target, Readers readers, ReplacementFile* file) {
  file->Handle.Native = -1;
  file->Target = std::string(target);
  file->Temporary.clear();
#ifdef O_TMPFILE
  const std::string directory = DirectoryOf(target);
  const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, ModeFor(readers));
  if (fd >= 0) {
    if (access(ProcPath(fd).c_str(), F_OK) == 0) {
      if (readers == Readers::kOwnerOnly) fchmod(fd, 0600);  // whatever the umask says
      file->Handle.Native = fd;
      return FileErrorKind::kNone;
    }
    close(fd);  // no /proc to give the file a name with: a named file instead
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
    return posix::KindFromPosixError(errno, true);
  } else if (errno == ENOENT && access(directory.c_str(), F_OK) != 0) {
    return FileErrorKind::kMissingPath;
  }
#endif
  return BeginNamed(target, readers, file);
}

FileErrorKind CommitReplacement(ReplacementFile* file) {
  FileErrorKind kind = FileErrorKind::kNone;
  if (file->Temporary.empty()) {
    // The file has no name yet: it is linked in as the target when nothing has that name, else
    // under a name of its own, which the rename below puts in place.
    const std::string source = ProcPath(static_cast<int>(file->Handle.Native));
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, file->Target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return FileClose(&file->Handle);
    }
    if (errno != EEXIST) {
      kind = posix::KindFromPosixError(errno, true);
    } else {
      for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(file->Target);
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          file->Temporary = name;
          break;
        }
        if (errno != EEXIST) {
          kind = posix::KindFromPosixError(errno, true);
          break;
        }
      }
      if (file->Temporary.empty() && kind == FileErrorKind::kNone) kind = FileErrorKind::kOther;
    }
  }
  const FileErrorKind closed = FileClose(&file->Handle);
  if (kind == FileErrorKind::kNone) kind = closed;
  if (kind == FileErrorKind::kNone && rename(file->Temporary.c_str(), file->Target.c_str()) != 0) {
    kind = posix::KindFromPosixError(errno, false);
  }
  if (kind != FileErrorKind::kNone && !file->Temporary.empty()) unlink(file->Temporary.c_str());
  file->Temporary.clear();
  return kind;
}

void AbandonReplacement(ReplacementFile* file) {
  FileClose(&file->Handle);
  if (!file->Temporary.empty()) unlink(file->Temporary.c_str());
  file->Temporary.clear();
}

FileErrorKind RemoveFile(std::string_view path) {
  const std::string name(path);
  if (unlink(name.c_str()) == 0) return FileErrorKind::kNone;
  return posix::KindFromPosixError(errno, false);
}

}  // namespace keldrix
