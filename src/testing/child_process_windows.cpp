// Programs run for the tests on Windows: CreateProcessW with the standard streams on pipes and
// the null device, detached from any console.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "platform/windows/windows_platform.h"
#include "testing/child_process.h"

namespace keldrix::testing {
namespace {

// Pipes are made inheritable for the child; two runs started at once must not inherit each
// other's, or a reader would wait for the wrong process to end.
std::mutex g_start_mutex;

std::wstring Wide(const std::string& text) {
  std::wstring wide;
  if (!windows::WidePath(text, &wide)) ADD_FAILURE() << "not a path: " << text;
  return wide;
}

// Once the last write handle is closed, ReadFile fails on the broken pipe, which ends the loop.
void Drain(HANDLE pipe, std::string* out) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) out->append(buffer, got);
  CloseHandle(pipe);
}

// The search for '=' starts at index 1 because Windows keeps entries that begin with one:
// "=C:=C:\dir" has the name "=C:", not an empty one. Upper case is for comparing only; the entries
// themselves keep their spelling.
std::wstring UpperName(const std::wstring& entry) {
  std::wstring name = entry.substr(0, entry.find(L'=', 1));
  std::transform(name.begin(), name.end(), name.begin(), ::towupper);
  return name;
}

std::wstring EnvironmentBlock(const EnvChanges& changes) {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a run of null-terminated strings closed by an empty one, so each step skips the
  // text and its null.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    entries.emplace_back(entry);
  }
  FreeEnvironmentStringsW(block);
  for (const std::string& change : changes) {
    const std::wstring wide = Wide(change);
    // Windows ignores case in variable names, so the change "Path=x" takes out an inherited
    // "PATH=y" before it is added.
    std::erase_if(entries, [&](const std::wstring& e) { return UpperName(e) == UpperName(wide); });
    if (change.find('=') != std::string::npos) entries.push_back(wide);
  }
  std::wstring result;
  for (const std::wstring& entry : entries) result += entry + L'\0';
  // This second null in a row ends the block for CreateProcessW.
  result += L'\0';
  return result;
}

// Quotes one argument so that the usual Windows command line parsing gives it back unchanged.
// Backslashes are special only before a quote, so they are counted until the next character
// decides: a\b stays as it is, while in a\"b the one backslash becomes 1 * 2 + 1 = 3, followed by
// the quote.
std::wstring Quote(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

void StartChild(RunningChild* child, const std::string& program,
                const std::vector<std::string>& arguments, const std::string& cwd,
                const EnvChanges& env) {
  const std::wstring binary = Wide(program);
  // CreateProcessW may write into its command line, so this string can't be const. The program's
  // path comes first, as the child's argument 0.
  std::wstring command_line = Quote(binary);
  for (const std::string& argument : arguments) command_line += L" " + Quote(Wide(argument));
  std::wstring environment = EnvironmentBlock(env);
  const std::wstring directory = Wide(cwd);
  // Held until the function returns, by which time the inheritable write ends are closed here and
  // no other start can pass them on.
  std::lock_guard<std::mutex> hold(g_start_mutex);
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherited, 0) ||
      !CreatePipe(&err_read, &err_write, &inherited, 0)) {
    ADD_FAILURE() << "CreatePipe: " << GetLastError();
    return;
  }
  // The child needs only the write ends; the read ends stay private to this process.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process = {};
  // No console: nothing is painted on the tester's screen.
  const BOOL started = CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT,
                                      environment.data(), directory.c_str(), &startup, &process);
  // Taken before the CloseHandle calls, which could overwrite the error.
  const DWORD error = GetLastError();
  // The child has its own copies by now; while these stayed open, Drain would never see the pipe
  // end.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    ADD_FAILURE() << "CreateProcessW " << program << ": " << error;
    return;
  }
  CloseHandle(process.hThread);
  // The process handle stays open until FinishChild closes it, which keeps the exit code available
  // after the process has ended.
  child->Process = reinterpret_cast<std::intptr_t>(process.hProcess);
  child->OutReader = std::thread(Drain, out_read, &child->Stdout);
  child->ErrReader = std::thread(Drain, err_read, &child->Stderr);
}

RunResult FinishChild(RunningChild* child) {
  RunResult result;
  if (child->Process == -1) return result;
  HANDLE process = reinterpret_cast<HANDLE>(child->Process);
  WaitForSingleObject(process, INFINITE);
  // The strings may be read only after both joins, since the reader threads append to them until
  // the pipes close.
  child->OutReader.join();
  child->ErrReader.join();
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) result.ExitStatus = static_cast<int>(code);
  CloseHandle(process);
  result.Stdout = child->Stdout;
  result.Stderr = child->Stderr;
  child->Process = -1;
  return result;
}

// The handle is left open, so FinishChild must still be called.
void WaitUntilEnded(RunningChild& child) {
  WaitForSingleObject(reinterpret_cast<HANDLE>(child.Process), INFINITE);
}

void KillChild(RunningChild& child) {
  // 137 becomes the exit code, so FinishChild reports it as ExitStatus and leaves Signal at 0.
  TerminateProcess(reinterpret_cast<HANDLE>(child.Process), 137);
}

void SignalChild(RunningChild&, int) { ADD_FAILURE() << "no signals on Windows"; }

}  // namespace keldrix::testing
