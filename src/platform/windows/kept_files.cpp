// Windows: the opens of the program's trusted files, and the replacement of a file that is
// otherwise written in place.
//
// The new file of such a replacement has one fixed name beside the file, and is held while it
// has that name: opened sharing only reading, so that no other program can write, rename or
// remove it, and renamed over the file through that handle before it is closed. A run killed
// half-way leaves the name with nobody holding it, and the next run takes it over; one that
// another run holds is left to that run.
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/replace.h"
#include "platform/windows/windows_platform.h"

// After windows.h, which it needs.
#include <aclapi.h>

namespace keldrix {

// A symbolic link on Windows takes an administrator, or developer mode, to make: a link at one
// of the program's names is followed as FileOpen follows it, and names are not told apart by
// their letter case. A file of more than one name (a hard link, which any user who may write the
// directory can make to a file of the BBS's user) is refused: writing it would write the other.
// Who owns a file is left to the access lists, which decide who may write it.
FileErrorKind FileOpenTrusted(std::string_view path, OpenMode mode, FileHandle* handle,
                              TrustRules) {
  const FileErrorKind kind = FileOpen(path, mode, handle);
  if (kind != FileErrorKind::kNone) return kind;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle->Native), &info) &&
      info.nNumberOfLinks > 1) {
    // A file this open made has one name; one it emptied had one too.
    FileClose(handle);
    return FileErrorKind::kUntrusted;
  }
  return FileErrorKind::kNone;
}

FileErrorKind ResolvePathTrusted(std::string_view path, std::string* native) {
  return ResolvePath(path, native);
}

namespace {

using windows::KindFromWindowsError;

// The only attributes a replaced file may have: those of any new file. Anything else (read-only,
// hidden, system, compressed, encrypted, sparse, a link or another reparse point) is kept by
// writing in place, and a read-only file refused there as before, whoever runs the program.
constexpr DWORD kPlainAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;

// What decides who may use a file: its owner and its access list, and whether that list takes
// what the directory passes on. Both SIDs and the list point into Descriptor.
struct Access {
  PSECURITY_DESCRIPTOR Descriptor = nullptr;
  PSID Owner = nullptr;
  PACL Dacl = nullptr;  // null: anyone may do anything
  bool Protected = false;

  Access() = default;
  Access(const Access&) = delete;
  Access& operator=(const Access&) = delete;
  ~Access() {
    if (Descriptor != nullptr) LocalFree(Descriptor);
  }
};

bool ReadAccess(HANDLE handle, Access* access) {
  if (access->Descriptor != nullptr) LocalFree(access->Descriptor);
  access->Descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &access->Owner,
                      nullptr, &access->Dacl, nullptr, &access->Descriptor) != ERROR_SUCCESS) {
    access->Descriptor = nullptr;
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(access->Descriptor, &control, &revision)) return false;
  access->Protected = (control & SE_DACL_PROTECTED) != 0;
  return true;
}

// The same entries in the same order, each with the same flags (inherited or not), rights and
// SID, and the same protection: whoever may use one file may use the other, in the same way.
bool SameDacl(const Access& a, const Access& b) {
  if (a.Protected != b.Protected || (a.Dacl == nullptr) != (b.Dacl == nullptr)) return false;
  if (a.Dacl == nullptr) return true;
  if (a.Dacl->AceCount != b.Dacl->AceCount) return false;
  for (DWORD k = 0; k < a.Dacl->AceCount; ++k) {
    void* ace_a = nullptr;
    void* ace_b = nullptr;
    if (!GetAce(a.Dacl, k, &ace_a) || !GetAce(b.Dacl, k, &ace_b)) return false;
    const auto* header_a = static_cast<const ACE_HEADER*>(ace_a);
    const auto* header_b = static_cast<const ACE_HEADER*>(ace_b);
    if (header_a->AceSize != header_b->AceSize ||
        std::memcmp(ace_a, ace_b, header_a->AceSize) != 0) {
      return false;
    }
  }
  return true;
}

bool SameOwner(const Access& a, const Access& b) {
  return a.Owner != nullptr && b.Owner != nullptr && EqualSid(a.Owner, b.Owner);
}

// Whether a file opened as `handle` is a plain file of one name (its streams aside).
bool IsPlainFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & ~kPlainAttributes) == 0 && info.nNumberOfLinks == 1;
}

// Whether the file has a stream besides its data (an alternate data stream, such as the
// Zone.Identifier that a download gets): a new file would not have it. A file system that
// tells nothing of streams (FAT) has none.
bool HasOtherStreams(HANDLE handle) {
  alignas(FILE_STREAM_INFO) char buffer[4096];
  if (!GetFileInformationByHandleEx(handle, FileStreamInfo, buffer, sizeof buffer)) {
    return GetLastError() == ERROR_MORE_DATA;
  }
  return reinterpret_cast<const FILE_STREAM_INFO*>(buffer)->NextEntryOffset != 0;
}

// Removes the file that `handle` has open once it is closed, whatever name it has by then.
bool RemoveOnClose(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Opens the new file's name: made afresh (`*made`), or as an earlier run left it. Shared only for
// reading, so that nobody else writes, renames or removes it while this run holds it; another
// run that holds it gives a sharing violation, which is not waited for.
HANDLE OpenTemporary(const std::wstring& name, bool* made, DWORD* error) {
  constexpr DWORD kAccess = GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *made = true;
    HANDLE handle = CreateFileW(name.c_str(), kAccess, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    *error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) return handle;
    *made = false;
    // Whatever is there is opened itself, never what a link there leads to.
    handle = CreateFileW(name.c_str(), kAccess, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    *error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (*error != ERROR_FILE_NOT_FOUND) return handle;  // else gone meanwhile: made afresh
  }
  return INVALID_HANDLE_VALUE;
}

// Whether `path` names a device (NUL, COM1, a named pipe) by its name alone: Windows makes such a
// name a path under \\.\ (or \\?\ with no drive letter or share after it). It is left to
// writing in place, so that a device is opened once, as before: a second open could take a
// named pipe's waiting instance, or reset a serial port.
bool NamesADevice(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return true;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return true;
  full.resize(length);
  if (full.starts_with(L"\\\\.\\")) return true;
  if (!full.starts_with(L"\\\\?\\")) return false;
  const std::wstring_view rest = std::wstring_view(full).substr(4);
  return !(rest.size() >= 2 && rest[1] == L':') && !rest.starts_with(L"UNC\\");
}

}  // namespace

FileErrorKind BeginReplacementOfFile(std::string_view path, ReplacementFile* file, TrustRules) {
  file->Handle.Native = -1;
  file->Temporary.clear();
  file->Held = false;
  // The path is used as Windows gives it, as FileOpen uses it.
  std::string target;
  FileErrorKind kind = ResolvePath(path, &target);
  if (kind != FileErrorKind::kNone) return kind;
  std::wstring wide_target;
  const std::string temporary = target + ".keldrix.tmp";
  std::wstring wide_temporary;
  if (!windows::WidePath(target, &wide_target) || wide_target.empty() ||
      !windows::WidePath(temporary, &wide_temporary)) {
    return FileErrorKind::kBadName;
  }
  if (NamesADevice(wide_target)) return FileErrorKind::kNotAFile;

  // An existing file is opened for writing, nothing written, as writing in place would open it
  // (waiting for a program that holds it for a moment), so that what refuses that refuses this.
  // A link at the name is opened itself: the file it leads to is written in place.
  Access old_access;
  bool exists = true;
  {
    windows::SharingWait wait;
    HANDLE old = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    do {
      old = CreateFileW(wide_target.c_str(), GENERIC_WRITE | READ_CONTROL, windows::kShareAll,
                        nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      error = old == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    } while (old == INVALID_HANDLE_VALUE && windows::SleptForSharing(error, false, &wait));
    if (old == INVALID_HANDLE_VALUE) {
      if (error != ERROR_FILE_NOT_FOUND) return KindFromWindowsError(error, false);
      exists = false;
    } else {
      const bool plain = IsPlainFile(old) && !HasOtherStreams(old);
      const bool read = plain && ReadAccess(old, &old_access);
      CloseHandle(old);
      if (!plain) return FileErrorKind::kNotAFile;
      if (!read) return FileErrorKind::kOther;
    }
  }

  // A leftover beside a missing file is removed and a new file made instead: the one chance.
  for (int pass = 0;; ++pass) {
    bool made = false;
    DWORD error = ERROR_SUCCESS;
    HANDLE handle = OpenTemporary(wide_temporary, &made, &error);
    if (handle == INVALID_HANDLE_VALUE) {
      return error == ERROR_SHARING_VIOLATION ? FileErrorKind::kLocked
                                              : KindFromWindowsError(error, true);
    }
    // A leftover that is a link, has other names or is no plain file is never written.
    if (!IsPlainFile(handle)) {
      if (made) RemoveOnClose(handle);
      CloseHandle(handle);
      return FileErrorKind::kLocked;
    }
    file->Handle.Native = reinterpret_cast<std::intptr_t>(handle);
    file->Target = target;
    file->Temporary = temporary;
    file->Held = true;

    // A leftover is emptied. The new file takes what the directory passes on; where that does not
    // give exactly the old file's access list, the old list is set on it. The list it ends up with
    // must be the old one, and its owner the old one's, or the file is written in place. With no
    // old file to match, a leftover (whoever made it, with whatever list) is removed, and a new
    // file of this run's own made in its place.
    LARGE_INTEGER start = {};
    Access new_access;
    bool same = (made || (exists && SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) &&
                          SetEndOfFile(handle))) &&
                ReadAccess(handle, &new_access);
    if (same && exists) {
      same = SameOwner(old_access, new_access);
      if (same && !SameDacl(old_access, new_access)) {
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            (old_access.Protected ? PROTECTED_DACL_SECURITY_INFORMATION
                                  : UNPROTECTED_DACL_SECURITY_INFORMATION);
        same = SetSecurityInfo(handle, SE_FILE_OBJECT, what, nullptr, nullptr, old_access.Dacl,
                               nullptr) == ERROR_SUCCESS &&
               ReadAccess(handle, &new_access) && SameDacl(old_access, new_access);
      }
    }
    if (!same) {
      AbandonReplacement(file);
      if (!exists && !made && pass == 0) continue;
      return FileErrorKind::kOther;
    }
    return FileErrorKind::kNone;
  }
}

}  // namespace keldrix
