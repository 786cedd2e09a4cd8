// The lock that lets one node at a time run keldrix in a shared directory: an exclusive lock on
// a lock file there (flock on POSIX, LockFileEx on Windows).
#ifndef KELDRIX_PLATFORM_LOCK_H_
#define KELDRIX_PLATFORM_LOCK_H_

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace keldrix {

struct DirectoryLock {
  std::intptr_t Native = -1;  // the lock file's descriptor or HANDLE
};

enum class LockResult {
  kTaken,     // the lock is held
  kBusy,      // another process held it for all the time given
  kCutShort,  // the wait ended early (a signal arrived, or the platform waits in slices):
              // look for a break, then call again with the time that is left
  kNotPlain,  // the lock file is a link, a FIFO, a directory or a device
  kFailed,    // the lock file cannot be opened or locked: see `*error`
};

// Opens the lock file `name` in the current directory, creating it when missing (a new file may
// be opened by its owner and group), for writing where allowed, else for reading, and takes an
// exclusive lock on it, waiting at most `wait_ms` milliseconds for another holder to let go (0:
// not at all; negative: as long as it takes). A lock file that is not a plain file is never
// followed or used. Once locked, the name must still lead to the locked file: when it was
// deleted (or deleted and made anew) meanwhile, the lock is let go and kCutShort returned, and
// the next call opens the file that has the name now. Called again after kCutShort, it goes on
// with the same lock file, if it still holds one. The lock ends with this process.
LockResult TakeDirectoryLock(std::string_view name, long wait_ms, DirectoryLock* lock,
                             FileErrorKind* error);

// Whether the lock is still held on the file that has the name `name`: the file the lock is on
// still has a name, and `name` is that file. A lock file removed, renamed or replaced since it
// was taken is no lock any more: another node may have made a new one and locked that.
bool DirectoryLockHeld(const DirectoryLock& lock, std::string_view name);

// Lets go of the lock (in this process) and closes the lock file; the file stays.
void ReleaseDirectoryLock(DirectoryLock* lock);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_LOCK_H_
