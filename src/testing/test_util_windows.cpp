// The test helpers that make directories and run the program on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/windows/windows_platform.h"
#include "testing/test_util.h"

namespace keldrix::testing {
namespace {

std::wstring Wide(const std::string& text) {
  std::wstring wide;
  if (!windows::WidePath(text, &wide)) ADD_FAILURE() << "not a path: " << text;
  return wide;
}

// In the OEM code page, as the file layer reads path bytes.
std::string Narrow(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

std::string ErrorText(DWORD error) { return "Windows error " + std::to_string(error); }

// Reads everything from `pipe` into `out` until the other end closes.
void Drain(HANDLE pipe, std::string* out) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) out->append(buffer, got);
  CloseHandle(pipe);
}

// The name of an environment entry "NAME=value"; a name may itself begin with '='.
std::wstring EntryName(const std::wstring& entry) {
  const std::size_t equals = entry.find(L'=', 1);
  std::wstring name = entry.substr(0, equals);
  std::transform(name.begin(), name.end(), name.begin(), ::towupper);
  return name;
}

// The environment of this process with `env` added (replacing entries of the same name), as
// the block CreateProcessW takes.
std::wstring EnvironmentBlock(const std::vector<std::string>& env) {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    entries.emplace_back(entry);
  }
  FreeEnvironmentStringsW(block);
  for (const std::string& added : env) {
    const std::wstring wide = Wide(added);
    std::erase_if(entries, [&](const std::wstring& e) { return EntryName(e) == EntryName(wide); });
    entries.push_back(wide);
  }
  std::wstring result;
  for (const std::wstring& entry : entries) result += entry + L'\0';
  result += L'\0';
  return result;
}

}  // namespace

TempDir::TempDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) {
    ADD_FAILURE() << "GetTempPathW: " << ErrorText(GetLastError());
    return;
  }
  std::wstring base(temp, length);
  if (base.back() == L'\\' || base.back() == L'/') base.pop_back();
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring candidate = base + L"\\keldrix-test-" +
                                   std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(++serial);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = Narrow(candidate);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  ADD_FAILURE() << "cannot make a directory under the temporary directory: "
                << ErrorText(GetLastError());
}

std::string KeldrixBinary() {
  std::string path = KELDRIX_BINARY;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

RunResult RunKeldrix(const std::string& dir, const std::vector<std::string>& env) {
  RunResult result;
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherited, 0) ||
      !CreatePipe(&err_read, &err_write, &inherited, 0)) {
    ADD_FAILURE() << "CreatePipe: " << ErrorText(GetLastError());
    return result;
  }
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
  const std::wstring binary = Wide(KeldrixBinary());
  std::wstring command_line = L"\"" + binary + L"\"";
  std::wstring environment = EnvironmentBlock(env);
  const std::wstring directory = Wide(dir);
  PROCESS_INFORMATION process = {};
  // No console at all: nothing is painted on the tester's screen.
  const BOOL started = CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT,
                                      environment.data(), directory.c_str(), &startup, &process);
  const DWORD start_error = GetLastError();
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    ADD_FAILURE() << "CreateProcessW " << KeldrixBinary() << " in " << dir << ": "
                  << ErrorText(start_error);
    return result;
  }
  CloseHandle(process.hThread);
  std::thread err_reader(Drain, err_read, &result.Stderr);
  Drain(out_read, &result.Stdout);
  err_reader.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) result.ExitStatus = static_cast<int>(code);
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace keldrix::testing
