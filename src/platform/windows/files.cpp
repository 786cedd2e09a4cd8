// Windows files. A path in MS-DOS form is a Windows path already: drive letters, backslashes
// and letter case are left to the file system. Its bytes are characters of the OEM code page,
// as names from MS-DOS programs are on Windows. Every file is opened sharing reading, writing,
// renaming and deleting with other programs, and only a file on a disk counts as a file.
#include "platform/files.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/signals.h"
#include "platform/windows/windows_platform.h"

namespace keldrix {
namespace windows {

FileErrorKind KindFromWindowsError(DWORD error, bool creating) {
  switch (error) {
    case ERROR_SUCCESS:
      return FileErrorKind::kNone;
    case ERROR_FILE_NOT_FOUND:
      // A file that is being made cannot be missing: its directory or drive is.
      return creating ? FileErrorKind::kMissingPath : FileErrorKind::kMissingFile;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:  // NTFS: a directory on the path is a file
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return FileErrorKind::kMissingPath;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:  // another program has the file mapped into its memory
      return FileErrorKind::kLocked;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_LOGON_FAILURE:  // a network share that does not take this user
      return FileErrorKind::kRefused;
    case ERROR_CANNOT_MAKE:  // the root directory of a FAT disk has no free entry
      return FileErrorKind::kDirectoryFull;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return creating ? FileErrorKind::kDirectoryFull : FileErrorKind::kDiskFull;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FileErrorKind::kTooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NO_UNICODE_TRANSLATION:
      return FileErrorKind::kBadName;
    default:
      return FileErrorKind::kOther;
  }
}

bool SleptForSharing(DWORD error, bool renaming, SharingWait* wait) {
  const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                    (renaming && error == ERROR_ACCESS_DENIED);
  if (!held || PendingBreak() != BreakKind::kNone) return false;
  const ULONGLONG now = GetTickCount64();
  if (wait->Started == 0) wait->Started = now;
  const ULONGLONG waited = now - wait->Started;
  if (waited >= kSharingWaitMs) return false;
  constexpr DWORD kLongestSleepMs = 250;
  constexpr DWORD kBreakPollMs = 50;  // how often a sleep looks for a break
  DWORD sleep = static_cast<DWORD>(std::min<ULONGLONG>(wait->NextSleepMs, kSharingWaitMs - waited));
  wait->NextSleepMs = std::min(wait->NextSleepMs * 2, kLongestSleepMs);
  while (sleep > 0) {
    const DWORD piece = std::min(sleep, kBreakPollMs);
    Sleep(piece);
    sleep -= piece;
    if (PendingBreak() != BreakKind::kNone) return false;
  }
  return true;
}

bool WidePath(std::string_view path, std::wstring* wide) {
  wide->clear();
  if (path.empty()) return true;
  if (path.find('\0') != std::string_view::npos) return false;
  if (path.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  const int bytes = static_cast<int>(path.size());
  // A byte that is no character of the code page fails, rather than naming another file.
  const int size =
      MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, path.data(), bytes, nullptr, 0);
  if (size <= 0) return false;
  wide->resize(static_cast<std::size_t>(size));
  return MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, path.data(), bytes, wide->data(),
                             size) == size;
}

std::string NarrowPath(std::wstring_view wide) {
  std::string narrow;
  const UINT code_page = GetOEMCP();
  // UTF-8 holds every character; no other code page takes these flags.
  const DWORD flags = code_page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  for (std::size_t at = 0; at < wide.size();) {
    // One character at a time, a surrogate pair whole.
    std::size_t units = 1;
    if (IS_HIGH_SURROGATE(wide[at]) && at + 1 < wide.size() && IS_LOW_SURROGATE(wide[at + 1])) {
      units = 2;
    }
    char bytes[8];
    BOOL used_default = FALSE;
    const int size =
        WideCharToMultiByte(code_page, flags, wide.data() + at, static_cast<int>(units), bytes,
                            sizeof bytes, nullptr, code_page == CP_UTF8 ? nullptr : &used_default);
    if (size <= 0 || used_default) {
      narrow += '\0';  // no character of the code page: WidePath refuses the path
    } else {
      narrow.append(bytes, static_cast<std::size_t>(size));
    }
    at += units;
  }
  return narrow;
}

}  // namespace windows

namespace {

using windows::KindFromWindowsError;
using windows::kShareAll;

constexpr DWORD kChunk = 1u << 30;  // the most bytes handed to one ReadFile or WriteFile

HANDLE Handle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle.Native); }

// Opens `path` with `access` and `disposition` into `*handle`; `*error` is the Windows error of
// a failure, whose kind `creating` helps to tell. A file another program holds for a moment is
// waited for. A device (NUL, CON, COM1, a named pipe) is no file: it is closed again.
FileErrorKind Open(const std::wstring& path, DWORD access, DWORD disposition, bool creating,
                   HANDLE* handle, DWORD* error) {
  windows::SharingWait wait;
  do {
    *handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    *error = *handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  } while (*handle == INVALID_HANDLE_VALUE && windows::SleptForSharing(*error, false, &wait));
  if (*handle == INVALID_HANDLE_VALUE) return KindFromWindowsError(*error, creating);
  if (GetFileType(*handle) != FILE_TYPE_DISK) {
    CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
    return FileErrorKind::kNotAFile;
  }
  return FileErrorKind::kNone;
}

// Opens an existing file with `access`, creating it when `create` is set and it is missing.
FileErrorKind OpenExisting(const std::wstring& path, DWORD access, bool create, HANDLE* handle) {
  DWORD error = ERROR_SUCCESS;
  return Open(path, access, create ? OPEN_ALWAYS : OPEN_EXISTING, create, handle, &error);
}

// Opens a file for writing only, emptied, or creates it.
FileErrorKind OpenFresh(const std::wstring& path, HANDLE* handle) {
  DWORD error = ERROR_SUCCESS;
  const FileErrorKind kind = Open(path, GENERIC_WRITE, TRUNCATE_EXISTING, false, handle, &error);
  if (error != ERROR_FILE_NOT_FOUND) return kind;
  return Open(path, GENERIC_WRITE, CREATE_ALWAYS, true, handle, &error);
}

}  // namespace

FileErrorKind FileOpen(std::string_view path, OpenMode mode, FileHandle* handle) {
  handle->Native = -1;
  std::wstring wide;
  if (!windows::WidePath(path, &wide)) return FileErrorKind::kBadName;
  HANDLE opened = INVALID_HANDLE_VALUE;
  FileErrorKind kind = FileErrorKind::kNone;
  switch (mode) {
    case OpenMode::kRead:
      kind = OpenExisting(wide, GENERIC_READ, false, &opened);
      break;
    case OpenMode::kReadWrite:
      kind = OpenExisting(wide, GENERIC_READ | GENERIC_WRITE, true, &opened);
      break;
    case OpenMode::kWriteOnly:
      kind = OpenExisting(wide, GENERIC_WRITE, true, &opened);
      break;
    case OpenMode::kFresh:
      kind = OpenFresh(wide, &opened);
      break;
    case OpenMode::kExisting:
      kind = OpenExisting(wide, GENERIC_WRITE, false, &opened);
      break;
  }
  if (kind == FileErrorKind::kNone) handle->Native = reinterpret_cast<std::intptr_t>(opened);
  return kind;
}

FileErrorKind FileRead(FileHandle handle, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  while (*got < size) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - *got, kChunk));
    DWORD read = 0;
    if (!ReadFile(Handle(handle), buffer + *got, want, &read, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      return KindFromWindowsError(error, false);
    }
    if (read == 0) break;
    *got += read;
  }
  return FileErrorKind::kNone;
}

FileErrorKind FileWrite(FileHandle handle, const char* data, std::size_t size,
                        std::size_t* written) {
  std::size_t put = 0;
  if (written == nullptr) written = &put;
  *written = 0;
  while (size > 0) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, kChunk));
    DWORD wrote = 0;
    if (!WriteFile(Handle(handle), data, want, &wrote, nullptr)) {
      return KindFromWindowsError(GetLastError(), false);
    }
    if (wrote == 0) return FileErrorKind::kDiskFull;
    data += wrote;
    size -= wrote;
    *written += wrote;
  }
  return FileErrorKind::kNone;
}

namespace {

// Moves the end of the file to `length` (SetEndOfFile, which gives a longer file its room on
// NTFS and FAT alike, or refuses with ERROR_DISK_FULL and leaves the file as it was), keeping
// the position.
FileErrorKind SetLength(FileHandle handle, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return FileErrorKind::kDiskFull;
  }
  LARGE_INTEGER position = {};
  LARGE_INTEGER zero = {};
  if (!SetFilePointerEx(Handle(handle), zero, &position, FILE_CURRENT)) {
    return KindFromWindowsError(GetLastError(), false);
  }
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  DWORD error = ERROR_SUCCESS;
  if (!SetFilePointerEx(Handle(handle), end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(Handle(handle))) {
    error = GetLastError();
  }
  SetFilePointerEx(Handle(handle), position, nullptr, FILE_BEGIN);
  return KindFromWindowsError(error, false);
}

}  // namespace

FileErrorKind FileReserve(FileHandle handle, std::uint64_t length) {
  std::uint64_t old_length = 0;
  const FileErrorKind kind = FileLength(handle, &old_length);
  if (kind != FileErrorKind::kNone) return kind;
  return length > old_length ? SetLength(handle, length) : FileErrorKind::kNone;
}

FileErrorKind FileTruncate(FileHandle handle, std::uint64_t length) {
  return SetLength(handle, length);
}

FileErrorKind FileSeek(FileHandle handle, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return FileErrorKind::kOther;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(Handle(handle), distance, nullptr, FILE_BEGIN)) {
    return KindFromWindowsError(GetLastError(), false);
  }
  return FileErrorKind::kNone;
}

FileErrorKind FileLength(FileHandle handle, std::uint64_t* length) {
  *length = 0;
  if (GetFileType(Handle(handle)) != FILE_TYPE_DISK) return FileErrorKind::kNone;  // a device
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Handle(handle), &size)) return KindFromWindowsError(GetLastError(), false);
  *length = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  return FileErrorKind::kNone;
}

FileErrorKind FileClose(FileHandle* handle) {
  if (handle->Native == -1) return FileErrorKind::kNone;
  HANDLE native = Handle(*handle);
  handle->Native = -1;
  if (!CloseHandle(native)) return KindFromWindowsError(GetLastError(), false);
  return FileErrorKind::kNone;
}

FileIdentity FileIdentityOf(FileHandle handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Handle(handle), &info)) return {};
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

bool NameIsFile(std::string_view path, const FileIdentity& file) {
  std::wstring wide;
  if (!file.Known || !windows::WidePath(path, &wide)) return false;
  HANDLE named = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  FileHandle handle;
  handle.Native = reinterpret_cast<std::intptr_t>(named);
  const FileIdentity now = FileIdentityOf(handle);
  CloseHandle(named);
  return now.Known && now.Device == file.Device && now.Index == file.Index;
}

// Windows resolves a path itself when a file is opened: drive letters, backslashes and letter
// case are left to the file system, so the path FileOpen would open is the path as given, once
// it converts as FileOpen converts it.
FileErrorKind ResolvePath(std::string_view path, std::string* native) {
  native->clear();
  std::wstring wide;
  if (!windows::WidePath(path, &wide)) return FileErrorKind::kBadName;
  native->assign(path);
  return FileErrorKind::kNone;
}

}  // namespace keldrix
