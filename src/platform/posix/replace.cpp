// Replacement files on POSIX. On Linux the new file is made with O_TMPFILE, so it has no name
// while it is written, and linked in place at the commit: directly when nothing has the
// target's name, else under a name of its own and renamed over the target. Where O_TMPFILE or
// /proc is missing, the file is made under a name of its own from the start.
//
// A file replaced in place of one the program would otherwise write in place (the scene) is made
// under one fixed name beside it, held under flock while it has that name, and renamed over the
// file before it is closed: a run killed half-way leaves the name, which the next run takes over
// once no lock is held on it, and no two runs ever write the same new file.
#include "platform/replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>

#include "platform/posix/path_walk.h"
#include "platform/posix/posix_error.h"
#include "platform/signals.h"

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

namespace {

// Opens the new file's name in `dir` for writing: made afresh (`*made`), or as left by an
// earlier run.
int OpenTemporary(int dir, const std::string& name, bool* made) {
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *made = true;
    int fd = openat(dir, name.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
      *made = false;
      fd = openat(dir, name.c_str(), kFlags);
      if (fd < 0 && errno == ENOENT) continue;  // renamed or removed meanwhile: made afresh
    }
    if (fd >= 0 || errno != EINTR || PendingBreak() != BreakKind::kNone) return fd;
  }
  errno = EBUSY;
  return -1;
}

// The permission bits of a new file of this program: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void CloseDirectory(ReplacementFile* file) {
  if (file->Directory >= 0) close(static_cast<int>(file->Directory));
  file->Directory = -1;
}

}  // namespace

FileErrorKind BeginReplacementOfFile(std::string_view path, ReplacementFile* file,
                                     TrustRules rules) {
  file->Handle.Native = -1;
  file->Temporary.clear();
  file->Held = false;
  file->Directory = -1;
  const posix::WalkRules walk_rules = {.ExactNames = rules.ExactName};
  posix::WalkedPath walked;
  FileErrorKind kind = posix::WalkToParent(posix::DosPathParts(path), walk_rules, &walked);
  if (kind != FileErrorKind::kNone) return kind;
  struct stat old;
  bool exists = false;
  kind = posix::FollowToEnd(&walked, walk_rules, &exists, &old);
  if (kind != FileErrorKind::kNone) return kind;
  const int dir = walked.Dir;
  const std::string target = walked.In(walked.Name);
  if (exists) {
    // What writing in place needs, and what it keeps: a regular file the run may write, of one
    // name only, with no access list beyond its permission bits (a new file would not have it).
    if (!S_ISREG(old.st_mode)) return FileErrorKind::kNotAFile;
    if (old.st_nlink != 1) return FileErrorKind::kUntrusted;
    // The file is opened for writing, and nothing more, as writing in place would open it: what
    // refuses that (modes, a read-only or immutable file, a running program) refuses this.
    int fd = -1;
    do {
      fd = openat(dir, target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && PendingBreak() == BreakKind::kNone);
    if (fd < 0) return posix::KindFromPosixError(errno, false);
    const bool listed = fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0;
    close(fd);
    if (listed) return FileErrorKind::kOther;
  }
  const std::string temporary = walked.In(walked.Name + ".keldrix.tmp");
  // The name is this run's once it holds the lock and the name still leads to the file it
  // locked: a run that held it before has renamed it away or died. A file of that name that is
  // not this user's own is not taken over, lest its owner keep it open into the scene. Another
  // run may take a file over between its making and its lock: then it is that run's. An old file
  // is then written in place; a first one, which is never written in place, waits a moment for
  // the other run, which renames its new file into place and lets go at once, and tries again.
  constexpr int kTriesForAFirstFile = 200;  // 10 ms apart: two seconds
  int fd = -1;
  bool made = false;
  struct stat mine;
  for (int tries = 1;; ++tries) {
    fd = OpenTemporary(dir, temporary, &made);
    if (fd < 0) return posix::KindFromPosixError(errno, true);
    bool ours = flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct stat named;
    if (ours && (fstat(fd, &mine) != 0 ||
                 fstatat(dir, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                 mine.st_dev != named.st_dev || mine.st_ino != named.st_ino ||
                 !S_ISREG(mine.st_mode) || mine.st_nlink != 1 || mine.st_uid != geteuid())) {
      if (made) unlinkat(dir, temporary.c_str(), 0);  // still this run's, as it holds the lock
      ours = false;
    }
    if (ours) break;
    close(fd);
    if (exists || tries == kTriesForAFirstFile || PendingBreak() != BreakKind::kNone) {
      return FileErrorKind::kLocked;
    }
    const timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  file->Handle.Native = fd;
  file->Target = target;
  file->Temporary = temporary;
  file->Held = true;
  if (dir >= 0) {
    file->Directory = dir;
    walked.Dir = AT_FDCWD;  // the file holds it now
  } else {
    file->Directory = -1;  // the current directory: the names are paths from it
  }
  const uid_t owner = exists ? old.st_uid : mine.st_uid;
  const gid_t group = exists ? old.st_gid : mine.st_gid;
  const mode_t mode = exists ? old.st_mode & 07777 : NewFileMode();
  if ((mine.st_size > 0 && ftruncate(fd, 0) != 0) ||
      ((owner != mine.st_uid || group != mine.st_gid) && fchown(fd, owner, group) != 0) ||
      fchmod(fd, mode) != 0) {
    const int error = errno;
    AbandonReplacement(file);
    return posix::KindFromPosixError(error, false);
  }
  return FileErrorKind::kNone;
}

FileErrorKind CommitReplacement(ReplacementFile* file) {
  if (file->Held) {
    // Renamed while the lock is held, so that no other run can take the name over meanwhile.
    // The bytes are written by then: what the close would report (only from file systems that
    // write back late) comes after the file is in place.
    const int dir = file->Directory >= 0 ? static_cast<int>(file->Directory) : AT_FDCWD;
    FileErrorKind kind = FileErrorKind::kNone;
    if (renameat(dir, file->Temporary.c_str(), dir, file->Target.c_str()) != 0) {
      kind = posix::KindFromPosixError(errno, false);
      unlinkat(dir, file->Temporary.c_str(), 0);
    }
    FileClose(&file->Handle);
    CloseDirectory(file);
    file->Temporary.clear();
    file->Held = false;
    return kind;
  }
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
  if (file->Held) {
    // Removed while the lock is held: the name might otherwise be another run's by then.
    unlinkat(file->Directory >= 0 ? static_cast<int>(file->Directory) : AT_FDCWD,
             file->Temporary.c_str(), 0);
    CloseDirectory(file);
    file->Temporary.clear();
    file->Held = false;
  }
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
