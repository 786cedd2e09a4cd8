// keldrix-logon meeting what only Windows has: files that another program holds while it works,
// as a virus scanner or another node showing a screen holds them (a moment's hold is waited
// for), and a command line in UTF-16 that may name what the OEM code page cannot.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/windows/windows_platform.h"
#include "testing/logon_fixture.h"

namespace keldrix::logon::testing {
namespace {

namespace fs = std::filesystem;
using keldrix::testing::HoldOpen;

// Runs keldrix-logon with the UTF-16 `arguments` in the scratch tree; its exit status, and its
// standard error in `*log`.
DWORD RunWide(const std::wstring& tree, const std::wstring& arguments, std::string* log) {
  const std::wstring log_path = tree + L"\\log.txt";
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE log_file = CreateFileW(log_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(log_file, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = log_file;
  std::wstring program;
  EXPECT_TRUE(windows::WidePath(KELDRIX_LOGON_BINARY, &program));
  std::wstring command = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION process = {};
  DWORD status = 255;
  if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                     nullptr, tree.c_str(), &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(log_file);
  *log = ReadFileBytes(fs::path(log_path).string());
  return status;
}

// "\u0100" is no character of code page 437; its look-alike "A" must not name another directory.
TEST_F(LogonTest, ADirectoryNamedWithACharacterTheCodePageLacksIsABadName) {
  if (GetOEMCP() != 437) GTEST_SKIP() << "the OEM code page here is " << GetOEMCP() << ", not 437";
  const std::wstring tree = fs::path(Root()).wstring();
  const std::wstring shared = tree + L"\\\u0100keldrix";
  ASSERT_TRUE(CreateDirectoryW(shared.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((tree + L"\\Akeldrix").c_str(), nullptr));
  WriteFileBytes(Root() + "/Akeldrix/KELDRIX.CFG", kConfig);
  std::string log;
  const DWORD status = RunWide(tree, L"\"node 1\\DOOR.SYS\" \"" + shared + L"\"", &log);
  EXPECT_EQ(status, 1u);
  EXPECT_NE(log.find("\\x00keldrix\" \"node 1\\DOOR.SYS\": cannot enter the directory: bad name"),
            std::string::npos)
      << log;
  EXPECT_EQ(Names(Root() + "/Akeldrix"), (std::vector<std::string>{"KELDRIX.CFG"}));
  std::vector<std::wstring> made;
  for (const auto& entry : fs::directory_iterator(fs::path(shared))) {
    made.push_back(entry.path().filename().wstring());
  }
  EXPECT_TRUE(made.empty());
}

// What Windows has instead of a FIFO: a device and a named pipe are refused at once, in Windows
// words; a directory, which Windows refuses to open as a file, is an access refused.
TEST_F(LogonTest, ADeviceOrANamedPipeAsTheDropFileIsRefusedInWindowsWords) {
  const std::wstring pipe_name =
      L"\\\\.\\pipe\\keldrix-drop-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const std::string pipe_path =
      "\\\\.\\pipe\\keldrix-drop-" + std::to_string(GetCurrentProcessId());
  struct Case {
    std::string Drop;
    std::string Outcome;
  };
  const Case cases[] = {
      {"NUL", "the drop file is not a regular file (a device or a named pipe)"},
      {pipe_path, "the drop file is not a regular file (a device or a named pipe)"},
      {"node 1", "cannot read the drop file: access refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Drop);
    const RunResult run = Logon({}, {}, c.Drop);
    EXPECT_EQ(run.ExitStatus, 1);
    ExpectLogLine(run, kSharedDir, c.Drop, c.Outcome);  // a backslash stays one there
  }
  CloseHandle(pipe);
  EXPECT_EQ(Names(Shared()), std::vector<std::string>{"KELDRIX.CFG"});
}

TEST_F(LogonTest, FilesHeldForAMomentWithoutSharingAreWaitedFor) {
  const RunResult first = Logon({"-t"});  // the screens to hold
  ASSERT_EQ(first.ExitStatus, 0);
  struct Case {
    std::string held;
    int ms;
    bool share_all;
  };
  const Case kCases[] = {
      {Shared("KELDRIX.ANS"), 1000, false},  // another node shows the screens
      {Shared("KELDRIX.ASC"), 1000, false}, {Node("DOOR.SYS"), 1000, false},  // the BBS's drop file
      {Shared("Door.Sys"), 1000, false},  // a leftover copy that the new one replaces
      {Shared("Door.Sys"), 5000, true},   // a leftover copy that a reader keeps open throughout
      {Shared("Keldrix.lck"), 1000, false},
  };
  int callers = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.held + (c.share_all ? ", shared" : ""));
    // Only the rename of Windows 10 with POSIX semantics replaces a file that a reader holds;
    // wine lacks it and refuses the rename, as Windows before 10 does.
    if (c.share_all && keldrix::testing::UnderWine()) continue;
    if (c.held == Shared("Door.Sys")) WriteFileBytes(c.held, "left behind");
    const std::string name = "Caller " + std::to_string(++callers);
    WriteDrop(name, "2400", "Springfield", "10");
    HoldOpen(c.held, c.ms, c.share_all);
    const RunResult run = Logon({"-t"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
    EXPECT_EQ(Record(10), StoredRecord(name, "2400", "Springfield"));
    EXPECT_NE(ReadFileBytes(Shared("KELDRIX.ASC")).find(name), std::string::npos);
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
  }
}

}  // namespace
}  // namespace keldrix::logon::testing
