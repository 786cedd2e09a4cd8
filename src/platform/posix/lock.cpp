// The directory lock on POSIX: flock on a lock file, opened for writing where that is allowed
// (an NFS server grants its locks only then), else for reading.
#include "platform/lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/path_walk.h"
#include "platform/posix/posix_error.h"

namespace keldrix {
namespace {

volatile sig_atomic_t g_timed_out = 0;

void OnAlarm(int) { g_timed_out = 1; }

// A timer that interrupts the wait after `ms` milliseconds, and every 10 ms after that, so that
// an alarm that comes just before the wait blocks is followed by another.
struct WaitTimer {
  struct sigaction Saved = {};

  explicit WaitTimer(long ms) {
    g_timed_out = 0;
    struct sigaction action = {};
    action.sa_handler = OnAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &Saved);
    itimerval timer = {};
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = (ms % 1000) * 1000;
    timer.it_interval.tv_usec = 10000;
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~WaitTimer() {
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &Saved, nullptr);
  }
};

// Whether `name` still leads to the open file `fd`, which is still linked: a lock file that was
// deleted, or deleted and made anew, while we waited is no lock for the node that opens the new.
bool StillTheLockFile(int fd, const std::string& name) {
  struct stat open_file;
  struct stat named;
  if (fstat(fd, &open_file) != 0 || lstat(name.c_str(), &named) != 0) return false;
  return open_file.st_nlink > 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// The lock file is made only its owner's (0600 whatever the umask): no other user may open it,
// and so none can hold it.
int OpenLockFile(const std::string& path, int access) {
  return open(path.c_str(), access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
              0600);
}

}  // namespace

LockResult TakeDirectoryLock(std::string_view name, long wait_ms, DirectoryLock* lock,
                             FileErrorKind* error) {
  *error = FileErrorKind::kNone;
  const std::string path(name);
  if (lock->Native < 0) {
    // The shared directory was entered by the rule of trusted paths; it is looked at again here.
    const FileErrorKind trusted = posix::CheckDirectory(AT_FDCWD);
    if (trusted != FileErrorKind::kNone) {
      *error = trusted;
      return LockResult::kFailed;
    }
    // O_NONBLOCK: a FIFO planted at the name must not hold the open.
    int fd = OpenLockFile(path, O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = OpenLockFile(path, O_RDONLY);
    if (fd < 0) {
      if (errno == ELOOP) return LockResult::kNotPlain;
      *error = posix::KindFromPosixError(errno, true);
      return LockResult::kFailed;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return LockResult::kNotPlain;
    }
    if (status.st_nlink > 1) {
      close(fd);  // another name of it may be any file of the user's: its modes stay as they are
      *error = FileErrorKind::kUntrusted;
      return LockResult::kFailed;
    }
    // One left readable by others (by an older version, or made by flock(1) under the usual
    // umask) is made the owner's alone.
    if (status.st_uid == geteuid() && (status.st_mode & 077) != 0) fchmod(fd, 0600);
    lock->Native = fd;
  }
  const int fd = static_cast<int>(lock->Native);
  // Taken, but of a file that no longer has the name: let go, and go on with the new one.
  const auto taken = [&]() {
    if (StillTheLockFile(fd, path)) return LockResult::kTaken;
    ReleaseDirectoryLock(lock);
    return LockResult::kCutShort;
  };
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return taken();
  if (errno != EWOULDBLOCK && errno != EINTR) {
    *error = posix::KindFromPosixError(errno, false);
    return LockResult::kFailed;
  }
  if (wait_ms == 0) return LockResult::kBusy;
  int result;
  int wait_error;
  if (wait_ms > 0) {
    WaitTimer timer(wait_ms);
    result = flock(fd, LOCK_EX);
    wait_error = errno;
  } else {
    result = flock(fd, LOCK_EX);
    wait_error = errno;
  }
  if (result == 0) return taken();
  if (wait_error == EINTR) return g_timed_out ? LockResult::kBusy : LockResult::kCutShort;
  *error = posix::KindFromPosixError(wait_error, false);
  return LockResult::kFailed;
}

bool DirectoryLockHeld(const DirectoryLock& lock, std::string_view name) {
  return lock.Native >= 0 && StillTheLockFile(static_cast<int>(lock.Native), std::string(name));
}

void ReleaseDirectoryLock(DirectoryLock* lock) {
  if (lock->Native < 0) return;
  close(static_cast<int>(lock->Native));
  lock->Native = -1;
}

}  // namespace keldrix
