// Running a program on Windows: CreateProcessW with the standard output on a pipe. The program
// shares this process's console, so the console's events reach it directly; this process only
// records them (with keldrix's own console handler), and when the console closes it waits a
// while, so that it ends after the program.
#include "platform/process.h"

#include <cstdlib>
#include <string>

#include "platform/windows/windows_platform.h"
// After windows.h, which it needs.
#include <shellapi.h>

namespace keldrix {
namespace {

bool HasExtension(std::string_view name) {
  const std::size_t separator = name.find_last_of("\\/:");
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator);
}

// An inheritable copy of a standard handle for the child; null when there is none.
HANDLE Inheritable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

void CloseIfOpen(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

}  // namespace

std::string ThisProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      return windows::NarrowPath(path);
    }
    path.resize(path.size() * 2);
  }
}

std::string ProgramBesideThisOne(std::string_view name) {
  const std::string own = ThisProgramPath();
  const std::size_t separator = own.find_last_of("\\/");
  if (separator == std::string::npos) return {};
  std::string candidate = own.substr(0, separator + 1) + std::string(name);
  if (!HasExtension(name)) candidate += ".exe";
  return CheckProgram(candidate) == ProgramResult::kOk ? candidate : std::string();
}

std::string ProgramOnPath(std::string_view name) {
  const wchar_t* wide_path = _wgetenv(L"PATH");
  if (wide_path == nullptr || name.empty()) return {};
  const std::string path = windows::NarrowPath(wide_path);
  std::string_view left = path;
  for (;;) {
    const std::size_t semicolon = left.find(';');
    std::string directory(left.substr(0, semicolon));
    if (!directory.empty()) {
      if (directory.back() != '\\' && directory.back() != '/') directory += '\\';
      const std::string candidate = directory + std::string(name);
      if (CheckProgram(candidate) == ProgramResult::kOk) return candidate;
      if (!HasExtension(name) && CheckProgram(candidate + ".exe") == ProgramResult::kOk)
        return candidate + ".exe";
    }
    if (semicolon == std::string_view::npos) return {};
    left.remove_prefix(semicolon + 1);
  }
}

ProgramResult CheckProgram(const std::string& path) {
  std::wstring wide;
  if (!windows::WidePath(path, &wide)) return ProgramResult::kNotFound;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? ProgramResult::kNotFound
               : ProgramResult::kNotRunnable;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? ProgramResult::kOk
                                                      : ProgramResult::kNotRunnable;
}

bool NamesAPath(std::string_view name) {
  return name.find_first_of("\\/:") != std::string_view::npos;
}

void CatchBreaks() {
  SetConsoleCtrlHandler(windows::OnConsoleControl, TRUE);
  // As for keldrix: a drive that is not ready fails the open, and the BBS's own modes are kept
  // (keldrix inherits them from here).
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

ProgramResult StartProgram(const std::string& program, ChildProcess* child) {
  child->Native = -1;
  child->Output = -1;
  std::wstring wide;
  if (!windows::WidePath(program, &wide)) return ProgramResult::kNotFound;
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) return ProgramResult::kNotRunnable;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = Inheritable(STD_INPUT_HANDLE);
  HANDLE error = Inheritable(STD_ERROR_HANDLE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = write_end;
  startup.hStdError = error;
  std::wstring command_line = L"\"" + wide + L"\"";
  PROCESS_INFORMATION process = {};
  // The program shares this process's console; without one it gets none either, rather than a
  // console window of its own.
  const DWORD flags = GetConsoleCP() == 0 ? DETACHED_PROCESS : 0;
  const BOOL started = CreateProcessW(wide.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      flags, nullptr, nullptr, &startup, &process);
  const DWORD start_error = GetLastError();
  CloseHandle(write_end);
  CloseIfOpen(input);
  CloseIfOpen(error);
  if (!started) {
    CloseHandle(read_end);
    switch (start_error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_INVALID_DRIVE:
        return ProgramResult::kNotFound;
      default:
        return ProgramResult::kNotRunnable;
    }
  }
  CloseHandle(process.hThread);
  child->Native = reinterpret_cast<std::intptr_t>(process.hProcess);
  child->Output = reinterpret_cast<std::intptr_t>(read_end);
  return ProgramResult::kOk;
}

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(windows::NarrowPath(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string ReadProgramOutput(ChildProcess* child) {
  std::string output;
  if (child->Output == -1) return output;
  HANDLE pipe = reinterpret_cast<HANDLE>(child->Output);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    output.append(buffer, got);
  CloseHandle(pipe);
  child->Output = -1;
  return output;
}

ProgramEnd WaitForProgram(ChildProcess* child) {
  ProgramEnd end;
  if (child->Native == -1) return end;
  HANDLE process = reinterpret_cast<HANDLE>(child->Native);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) {
    end.Exited = true;
    end.Status = static_cast<int>(code);
  }
  CloseHandle(process);
  child->Native = -1;
  return end;
}

}  // namespace keldrix
