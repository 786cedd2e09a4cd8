// Replacement files on Windows: the new file gets a name of its own beside the target and is
// renamed over it through its own handle, with the POSIX semantics that Windows 10 offers (a
// reader of the old file keeps it, and the name is the new file's at once), else with
// MoveFileExW once it is closed; a held file (BeginReplacementOfFile) first with the older
// rename by handle, so that it is never closed while it has its own name. A target that another
// program holds for a moment is waited for. A file only its owner may read gets an access list that
// grants its owner (the account that made it, wherever the directory lives) and the user who runs
// this program, and nobody else, access.
#include "platform/replace.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/windows/windows_platform.h"

// After windows.h, which it needs.
#include <sddl.h>

namespace keldrix {
namespace {

std::atomic<unsigned> g_serial{0};

std::string TemporaryName(std::string_view target) {
  return std::string(target) + "." + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++g_serial) + ".tmp";
}

// The security descriptor of a file only its owner may use, as SDDL: a protected access list
// (nothing inherited) with full access for OWNER RIGHTS and for the user who runs this program.
// The owner is the account that made the file as the machine that holds the directory knows it:
// a network share of another PC in a workgroup knows no SID of this PC's users, but it knows its
// owner. The user's own entry serves where the access check leaves OWNER RIGHTS out (wine).
bool OwnerOnlyDescriptor(PSECURITY_DESCRIPTOR* descriptor) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  bool made = false;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LPWSTR sid = nullptr;
    if (ConvertSidToStringSidW(user->User.Sid, &sid)) {
      const std::wstring sddl = std::wstring(L"D:P(A;;FA;;;OW)(A;;FA;;;") + sid + L")";
      LocalFree(sid);
      made = ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  descriptor, nullptr) != 0;
    }
  }
  CloseHandle(token);
  return made;
}

// FileRenameInfoEx, which the headers name only for Windows 10 builds.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Errors that say that Windows (before 10) or the file system (FAT, many network shares) has no
// rename by handle with these flags.
bool NoRenameByHandle(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Renames the open file `handle` to `to`, replacing what has that name; ERROR_SUCCESS, or the
// error of the last try. With `posix`, a reader of the old file keeps it and the name is the new
// file's at once (Windows 10); without, the older rename of Windows since Vista.
DWORD RenameByHandle(HANDLE handle, const std::wstring& to, bool posix = true) {
  const DWORD size = GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);
  if (size == 0) return GetLastError();
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(to.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return ERROR_INVALID_PARAMETER;
  const std::size_t name_bytes = length * sizeof(wchar_t);
  std::string buffer(offsetof(FILE_RENAME_INFO, FileName) + name_bytes + sizeof(wchar_t), '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // Flags share their place with the older ReplaceIfExists, whichever the headers name.
  const DWORD flags = posix ? FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS
                            : TRUE;  // ReplaceIfExists
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, full.data(), name_bytes);
  windows::SharingWait wait;
  for (;;) {
    if (SetFileInformationByHandle(handle, posix ? kRenameInfoEx : FileRenameInfo, info,
                                   static_cast<DWORD>(buffer.size()))) {
      return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    if (!windows::SleptForSharing(error, true, &wait)) return error;
  }
}

// MoveFileExW of a closed file over `to`; ERROR_SUCCESS, or the error of the last try.
DWORD MoveOver(const std::wstring& from, const std::wstring& to) {
  windows::SharingWait wait;
  for (;;) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (!windows::SleptForSharing(error, true, &wait)) return error;
  }
}

}  // namespace

FileErrorKind BeginReplacement(std::string_view target, Readers readers, ReplacementFile* file) {
  file->Handle.Native = -1;
  file->Target = std::string(target);
  file->Temporary.clear();
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
  if (readers == Readers::kOwnerOnly && !OwnerOnlyDescriptor(&security.lpSecurityDescriptor)) {
    return FileErrorKind::kOther;
  }
  FileErrorKind kind = FileErrorKind::kOther;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(target);
    std::wstring wide;
    if (!windows::WidePath(name, &wide)) {
      kind = FileErrorKind::kBadName;
      break;
    }
    // DELETE: it is renamed through this handle.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, &security, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      file->Handle.Native = reinterpret_cast<std::intptr_t>(handle);
      file->Temporary = name;
      kind = FileErrorKind::kNone;
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      kind = windows::KindFromWindowsError(error, true);
      break;
    }
  }
  if (security.lpSecurityDescriptor != nullptr) LocalFree(security.lpSecurityDescriptor);
  return kind;
}

FileErrorKind CommitReplacement(ReplacementFile* file) {
  std::wstring from;
  std::wstring to;
  if (!windows::WidePath(file->Temporary, &from) || !windows::WidePath(file->Target, &to)) {
    AbandonReplacement(file);
    return FileErrorKind::kBadName;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(file->Handle.Native);
  DWORD error = RenameByHandle(handle, to);
  // A held file is renamed before it is closed wherever Windows can do that: once closed, its
  // name is free for another run to take over.
  if (file->Held && NoRenameByHandle(error)) error = RenameByHandle(handle, to, false);
  if (file->Held && error != ERROR_SUCCESS && !NoRenameByHandle(error)) {
    AbandonReplacement(file);
    return windows::KindFromWindowsError(error, false);
  }
  const FileErrorKind closed = FileClose(&file->Handle);
  file->Held = false;
  if (error == ERROR_SUCCESS) {
    file->Temporary.clear();  // the target is the new file now
    return closed;
  }
  if (closed == FileErrorKind::kNone && NoRenameByHandle(error)) error = MoveOver(from, to);
  if (closed != FileErrorKind::kNone || error != ERROR_SUCCESS) {
    AbandonReplacement(file);
    return closed != FileErrorKind::kNone ? closed : windows::KindFromWindowsError(error, false);
  }
  file->Temporary.clear();
  return FileErrorKind::kNone;
}

void AbandonReplacement(ReplacementFile* file) {
  if (file->Held) {
    // Removed through the handle that holds it: by name, it might be another run's by then.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(reinterpret_cast<HANDLE>(file->Handle.Native),
                                   FileDispositionInfo, &disposition, sizeof disposition)) {
      file->Temporary.clear();
    }
    file->Held = false;
  }
  FileClose(&file->Handle);
  std::wstring wide;
  if (!file->Temporary.empty() && windows::WidePath(file->Temporary, &wide)) {
    DeleteFileW(wide.c_str());
  }
  file->Temporary.clear();
}

FileErrorKind RemoveFile(std::string_view path) {
  std::wstring wide;
  if (!windows::WidePath(path, &wide)) return FileErrorKind::kBadName;
  windows::SharingWait wait;
  for (;;) {
    if (DeleteFileW(wide.c_str())) return FileErrorKind::kNone;
    const DWORD error = GetLastError();
    if (!windows::SleptForSharing(error, false, &wait)) {
      return windows::KindFromWindowsError(error, false);
    }
  }
}

}  // namespace keldrix
