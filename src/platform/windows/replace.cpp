// Replacement files on Windows: the new file gets a name of its own beside the target and is
// moved over it with MoveFileExW. A file only its owner may read gets an access list that
// grants the user who runs this program, and nobody else, access.
#include "platform/replace.h"

#include <atomic>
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

// The security descriptor of a file only the user who runs this program may use, as SDDL: a
// protected access list (nothing inherited) with one entry, full access for that user.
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
      const std::wstring sddl = std::wstring(L"D:P(A;;FA;;;") + sid + L")";
      LocalFree(sid);
      made = ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  descriptor, nullptr) != 0;
    }
  }
  CloseHandle(token);
  return made;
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
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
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
  FileErrorKind kind = FileClose(&file->Handle);
  std::wstring from;
  std::wstring to;
  if (kind == FileErrorKind::kNone &&
      (!windows::WidePath(file->Temporary, &from) || !windows::WidePath(file->Target, &to))) {
    kind = FileErrorKind::kBadName;
  }
  if (kind == FileErrorKind::kNone &&
      !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    kind = windows::KindFromWindowsError(GetLastError(), false);
  }
  if (kind != FileErrorKind::kNone) AbandonReplacement(file);
  file->Temporary.clear();
  return kind;
}

void AbandonReplacement(ReplacementFile* file) {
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
  if (DeleteFileW(wide.c_str())) return FileErrorKind::kNone;
  return windows::KindFromWindowsError(GetLastError(), false);
}

}  // namespace keldrix
