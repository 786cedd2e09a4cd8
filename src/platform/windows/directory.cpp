/*
 * Enters and lists directories, makes paths absolute, opens files for reading, compares a name
 * with an open file and looks up processes. A path given as bytes goes through WidePath first; one
 * that does not convert ends the call with kBadName, false, an empty list or the path unchanged.
 * Nothing is stored here between calls, but EnterDirectory changes the current directory of the
 * whole process, and later relative paths start from it.
 */
#include "platform/directory.h"

#include <string>

#include "platform/windows/windows_platform.h"

namespace keldrix {

namespace {

// Whether `wide` names a directory, looked at with the \\?\ prefix, which no length limit stops.
bool DirectoryIsThere(const std::wstring& wide) {
  // With no buffer the call returns the size including the terminating null; the second call
  // returns the length without it. A length not below the size means the path no longer fits, as
  // when the current directory changed in between.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return false;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) {
    full = full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0
               ? full
               : L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    full = L"\\\\?\\" + full;
  }
  const DWORD attributes = GetFileAttributesW(full.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

namespace windows {

// `full_length` counts the terminating null, and the 1 added is for the backslash Windows puts
// after a current directory. A path of 258 characters gives 259 + 1 = 260, still within MAX_PATH;
// one of 259 gives 261 and is too long.
bool EnteringFailedForLength(DWORD error, std::size_t full_length, bool directory_is_there) {
  if (error == ERROR_FILENAME_EXCED_RANGE) return true;
  // Windows without long paths says a directory past the limit is not there.
  return full_length + 1 > MAX_PATH && directory_is_there &&
         (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
          error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY);
}

}  // namespace windows

FileErrorKind EnterDirectory(std::string_view path, bool* too_long) {
  *too_long = false;
  std::wstring wide;
  if (path.empty() || !windows::WidePath(path, &wide)) return FileErrorKind::kBadName;
  if (SetCurrentDirectoryW(wide.c_str())) return FileErrorKind::kNone;
  // Read at once, since the calls below may overwrite the last error.
  const DWORD error = GetLastError();
  const DWORD full_length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (windows::EnteringFailedForLength(error, full_length, DirectoryIsThere(wide))) {
    *too_long = true;
    return FileErrorKind::kBadName;
  }
  // A file given as the directory, or a missing one, is no directory.
  if (error == ERROR_DIRECTORY || error == ERROR_FILE_NOT_FOUND) {
    // KindFromWindowsError would call ERROR_FILE_NOT_FOUND a missing file, but here it is the
    // directory that is missing.
    return FileErrorKind::kMissingPath;
  }
  return windows::KindFromWindowsError(error, false);
}

std::string AbsolutePath(std::string_view path) {
  const std::string given(path);
  std::wstring wide;
  if (given.empty() || !windows::WidePath(given, &wide)) return given;
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return given;
  std::wstring full(size, L'\0');
  const DWORD wrote = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (wrote == 0 || wrote >= size) return given;
  full.resize(wrote);
  return windows::NarrowPath(full);
}

FileErrorKind OpenHostFile(std::string_view path, FileHandle* handle) {
  handle->Native = -1;
  std::wstring wide;
  if (!windows::WidePath(path, &wide)) return FileErrorKind::kBadName;
  HANDLE file = INVALID_HANDLE_VALUE;
  windows::SharingWait wait;  // a file another program holds for a moment is waited for
  for (;;) {
    file = CreateFileW(wide.c_str(), GENERIC_READ, windows::kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    // False for an error that waiting cannot cure, once a break is pending, or when the waiting
    // time is used up; the latest error is then reported.
    if (!windows::SleptForSharing(error, false, &wait)) {
      return windows::KindFromWindowsError(error, false);
    }
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {  // a device, a pipe or a console
    CloseHandle(file);
    return FileErrorKind::kNotAFile;
  }
  handle->Native = reinterpret_cast<std::intptr_t>(file);
  return FileErrorKind::kNone;
}

bool IsSameFile(FileHandle handle, std::string_view path) {
  std::wstring wide;
  if (!windows::WidePath(path, &wide)) return false;
  HANDLE named = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, windows::kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION open_file;
  BY_HANDLE_FILE_INFORMATION named_file;
  const bool known =
      GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle.Native), &open_file) &&
      GetFileInformationByHandle(named, &named_file);
  // Closed only after both identities are read, so that the named file's index cannot pass to
  // another file before the comparison.
  CloseHandle(named);
  return known && open_file.dwVolumeSerialNumber == named_file.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named_file.nFileIndexHigh &&
         open_file.nFileIndexLow == named_file.nFileIndexLow;
}

std::vector<std::string> DirectoryNames(std::string_view path) {
  std::vector<std::string> names;
  std::wstring wide;
  if (!windows::WidePath(std::string(path) + "\\*", &wide)) return names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled in the first entry, so it is handled before the next is
  // asked for.
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(windows::NarrowPath(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

bool ProcessIsRunning(long pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's
  DWORD code = 0;
  // An ended process can still be opened while another program holds a handle to it, so opening it
  // is not proof enough.
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

long ThisProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace keldrix
