// The test helpers that make directories and run the program on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/windows/windows_platform.h"
#include "testing/test_util.h"

namespace keldrix::testing {
namespace {

// In the OEM code page, as the file layer reads path bytes.
std::string Narrow(const std::wstring& wide) {
  // The first call only measures. The length is passed explicitly, so no terminating NUL is
  // counted, and an empty or failed conversion gives an empty string.
  const int size = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

std::string ErrorText(DWORD error) { return "Windows error " + std::to_string(error); }

}  // namespace

TempDir::TempDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  // On success the length excludes the NUL; a larger value is the size the buffer would have
  // needed. On failure path_ stays empty.
  if (length == 0 || length > MAX_PATH) {
    ADD_FAILURE() << "GetTempPathW: " << ErrorText(GetLastError());
    return;
  }
  std::wstring base(temp, length);
  // The path normally ends in a backslash, and the candidate names add their own.
  if (base.back() == L'\\' || base.back() == L'/') base.pop_back();
  // The counter is shared by all TempDir objects of the process, and the process id keeps test
  // programs that run side by side apart. A name left over from an earlier process with the same
  // id is skipped by trying the next number.
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring candidate = base + L"\\keldrix-test-" +
                                   std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(++serial);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = Narrow(candidate);
      return;
    }
    // Any other error would repeat for each name, so it ends the search and is reported below.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  ADD_FAILURE() << "cannot make a directory under the temporary directory: "
                << ErrorText(GetLastError());
}

std::string KeldrixBinary() { return NativePath(KELDRIX_BINARY); }

std::string NativePath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

RunResult RunCommand(const std::string& dir, const std::vector<std::string>& argv,
                     const EnvChanges& env) {
  // Only the program's path is respelled; the arguments are passed as given.
  return RunChild(NativePath(argv[0]), std::vector<std::string>(argv.begin() + 1, argv.end()), dir,
                  env);
}

RunResult RunKeldrix(const std::string& dir, const EnvChanges& env) {
  return RunChild(KeldrixBinary(), {}, dir, env);
}

bool UnderWine() {
  // Wine's ntdll exports this function and the one in Windows does not.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

void HoldOpen(const std::string& path, int ms, bool share_all) {
  std::wstring wide;
  ASSERT_TRUE(windows::WidePath(path, &wide)) << path;
  // A share mode of 0 makes other opens of the file fail with a sharing violation while the handle
  // is open. Opening it here rather than in the thread is what makes the file held by the time the
  // function returns.
  HANDLE held = CreateFileW(wide.c_str(), GENERIC_READ, share_all ? windows::kShareAll : 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << path << ": " << ErrorText(GetLastError());
  // The thread outlives this call, so it captures the handle and the time by value, and it alone
  // closes the handle.
  std::thread([held, ms] {
    Sleep(static_cast<DWORD>(ms));
    CloseHandle(held);
  }).detach();
}

}  // namespace keldrix::testing
