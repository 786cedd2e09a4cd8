/*
 * Writes lines to standard error and to an append-only log file, ending each with CR LF. A log
 * goes through OpenLogFile, then AppendLogLine, then CloseLogFile, with the handle kept in
 * LogFile::Native and -1 meaning closed.
 */
#include "platform/error_stream.h"

#include <string>

#include "platform/windows/windows_platform.h"

namespace keldrix {

void WriteStandardErrorLine(std::string_view line) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  // A process may have no standard error at all, which gives a null handle; the line is then
  // dropped.
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  std::string text(line);
  text += "\r\n";
  DWORD wrote = 0;
  WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

FileErrorKind OpenLogFile(std::string_view path, LogFile* log) {
  log->Native = -1;
  std::wstring wide;
  if (!windows::WidePath(path, &wide)) return FileErrorKind::kBadName;
  // FILE_APPEND_DATA alone: every write goes to the end of the file, as a whole.
  HANDLE file =
      CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, windows::kShareAll, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // OPEN_ALWAYS creates a missing file, so a "not found" error here means the directory is
  // missing, hence the true.
  if (file == INVALID_HANDLE_VALUE) return windows::KindFromWindowsError(GetLastError(), true);
  BY_HANDLE_FILE_INFORMATION information;
  // The reparse flag above opens a link itself, not its target, so the attributes show the link
  // and it is refused.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          0) {
    CloseHandle(file);
    return FileErrorKind::kNotAFile;
  }
  log->Native = reinterpret_cast<std::intptr_t>(file);
  return FileErrorKind::kNone;
}

FileErrorKind AppendLogLine(LogFile& log, std::string_view line) {
  // Text and line end go out in one write, so another program's append can't land between them.
  std::string text(line);
  text += "\r\n";
  DWORD wrote = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(log.Native), text.data(), static_cast<DWORD>(text.size()),
                 &wrote, nullptr)) {
    return windows::KindFromWindowsError(GetLastError(), false);
  }
  // A write that succeeds but takes fewer bytes is reported as a full disk.
  return wrote == text.size() ? FileErrorKind::kNone : FileErrorKind::kDiskFull;
}

void CloseLogFile(LogFile* log) {
  if (log->Native != -1) CloseHandle(reinterpret_cast<HANDLE>(log->Native));
  // Resetting to -1 makes a second close do nothing.
  log->Native = -1;
}

}  // namespace keldrix
