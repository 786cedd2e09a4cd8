// Running a program on Windows: CreateProcessW with the standard output on a pipe. The program
// shares this process's console, so the console's events reach it directly; this process only
// records them, and when the console closes it waits a while, so that it ends after the
// program.
#include "platform/process.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/windows/windows_platform.h"

namespace keldrix {
namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_terminated{false};

// Windows ends the process when the handler returns, or a few seconds after a closing event in
// any case; meanwhile the program ends and this process after it.
constexpr DWORD kCloseWaitMs = 10000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_interrupted = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_terminated = true;
      Sleep(kCloseWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

bool IsRunnableFile(const std::string& path) {
  std::wstring wide;
  if (!windows::WidePath(path, &wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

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
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD size = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      return path;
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
  return IsRunnableFile(candidate) ? candidate : std::string();
}

std::string ProgramOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return {};
  std::string_view left = path;
  for (;;) {
    const std::size_t semicolon = left.find(';');
    std::string directory(left.substr(0, semicolon));
    if (!directory.empty()) {
      if (directory.back() != '\\' && directory.back() != '/') directory += '\\';
      const std::string candidate = directory + std::string(name);
      if (IsRunnableFile(candidate)) return candidate;
      if (!HasExtension(name) && IsRunnableFile(candidate + ".exe")) return candidate + ".exe";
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
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

BreakKind ReceivedBreak() {
  if (g_terminated) return BreakKind::kTerminate;
  if (g_interrupted) return BreakKind::kInterrupt;
  return BreakKind::kNone;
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
