// The directory lock on Windows: LockFileEx on the first byte of a lock file. Windows ends the
// lock with the process that took it. The wait is made of short tries, so that the caller can
// look for a break between them.
#include "platform/lock.h"

#include <chrono>
#include <string>

#include "platform/windows/windows_platform.h"

namespace keldrix {
namespace {

constexpr DWORD kTryEveryMs = 5;
constexpr long kSliceMs = 200;  // the longest wait before the caller is asked again

HANDLE Handle(const DirectoryLock& lock) { return reinterpret_cast<HANDLE>(lock.Native); }

bool TryLock(HANDLE file, DWORD* error) {
  OVERLAPPED at = {};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return true;
  }
  *error = GetLastError();
  return false;
}

// Whether `wide` still leads to the open lock file `file`, which is still linked: a lock file
// that was deleted, or deleted and made anew, while we waited is no lock.
bool StillTheLockFile(HANDLE file, const std::wstring& wide) {
  BY_HANDLE_FILE_INFORMATION open_file;
  if (!GetFileInformationByHandle(file, &open_file) || open_file.nNumberOfLinks == 0) {
    return false;
  }
  HANDLE named = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, windows::kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION named_file;
  const bool known = GetFileInformationByHandle(named, &named_file);
  CloseHandle(named);
  return known && open_file.dwVolumeSerialNumber == named_file.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named_file.nFileIndexHigh &&
         open_file.nFileIndexLow == named_file.nFileIndexLow;
}

}  // namespace

LockResult TakeDirectoryLock(std::string_view name, long wait_ms, DirectoryLock* lock,
                             FileErrorKind* error) {
  *error = FileErrorKind::kNone;
  std::wstring wide;
  if (!windows::WidePath(name, &wide)) {
    *error = FileErrorKind::kBadName;
    return LockResult::kFailed;
  }
  if (lock->Native == -1) {
    HANDLE file = INVALID_HANDLE_VALUE;
    windows::SharingWait wait;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    for (;;) {
      // Shared for reading and writing, never for deleting: while any node has it open, nobody
      // can remove or rename it, so that no node ever holds a lock another cannot see.
      file =
          CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (file != INVALID_HANDLE_VALUE) break;
      const DWORD failure = GetLastError();
      if (failure == ERROR_ACCESS_DENIED && access != GENERIC_READ) {
        access = GENERIC_READ;  // a lock file the user may only read still locks
        continue;
      }
      if (!windows::SleptForSharing(failure, false, &wait)) {
        *error = windows::KindFromWindowsError(failure, true);
        return LockResult::kFailed;
      }
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      CloseHandle(file);
      return LockResult::kNotPlain;
    }
    lock->Native = reinterpret_cast<std::intptr_t>(file);
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    DWORD failure = ERROR_SUCCESS;
    if (TryLock(Handle(*lock), &failure)) {
      if (StillTheLockFile(Handle(*lock), wide)) return LockResult::kTaken;
      ReleaseDirectoryLock(lock);  // go on with the file that has the name now
      return LockResult::kCutShort;
    }
    if (failure != ERROR_LOCK_VIOLATION && failure != ERROR_IO_PENDING) {
      *error = windows::KindFromWindowsError(failure, false);
      return LockResult::kFailed;
    }
    const long waited = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    if (wait_ms >= 0 && waited >= wait_ms) return LockResult::kBusy;
    if (waited >= kSliceMs) return LockResult::kCutShort;
    Sleep(kTryEveryMs);
  }
}

bool DirectoryLockHeld(const DirectoryLock& lock, std::string_view name) {
  std::wstring wide;
  return lock.Native != -1 && windows::WidePath(name, &wide) &&
         StillTheLockFile(Handle(lock), wide);
}

void ReleaseDirectoryLock(DirectoryLock* lock) {
  if (lock->Native == -1) return;
  CloseHandle(Handle(*lock));  // the lock ends with the handle
  lock->Native = -1;
}

}  // namespace keldrix
