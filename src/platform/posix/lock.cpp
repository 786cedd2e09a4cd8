// The directory lock on POSIX: flock on a lock file. The descriptor is left open across exec,
// so that keldrix, started while the lock is held, holds it too until it ends.
#include "platform/lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

}  // namespace

LockResult TakeDirectoryLock(std::string_view name, long wait_ms, DirectoryLock* lock,
                             FileErrorKind* error) {
  *error = FileErrorKind::kNone;
  if (lock->Native < 0) {
    // No O_CLOEXEC: the program started under the lock inherits it. O_NONBLOCK: a FIFO planted
    // at the name must not hold the open.
    const std::string path(name);
    const int fd =
        open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0660);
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
    lock->Native = fd;
  }
  const int fd = static_cast<int>(lock->Native);
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::kTaken;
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
  if (result == 0) return LockResult::kTaken;
  if (wait_error == EINTR) return g_timed_out ? LockResult::kBusy : LockResult::kCutShort;
  *error = posix::KindFromPosixError(wait_error, false);
  return LockResult::kFailed;
}

void ReleaseDirectoryLock(DirectoryLock* lock) {
  if (lock->Native < 0) return;
  close(static_cast<int>(lock->Native));
  lock->Native = -1;
}

}  // namespace keldrix
