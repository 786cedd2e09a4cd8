// Runs of the Windows program in scratch directories: the same bytes in every file and on the
// standard output as on Linux, and what Windows sharing brings: a file held for a moment is
// waited for, one held throughout fails the run as on DOS.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "failure/run_failure.h"
#include "platform/signals.h"
#include "platform/windows/windows_platform.h"
#include "testing/test_util.h"

namespace keldrix {
namespace {

namespace fs = std::filesystem;
using ::keldrix::testing::DropFile;
using ::keldrix::testing::Files;
using ::keldrix::testing::HoldOpen;
using ::keldrix::testing::kDefaultConfig;
using ::keldrix::testing::LayOut;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::Report;
using ::keldrix::testing::RunKeldrix;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::SceneFixture;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::StoredRecord;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::UnderWine;
using ::keldrix::testing::WriteFileBytes;

constexpr std::string_view kSceneConfig = "This Spitfire BBS\r\nscene.rip\r\n";

void ExpectCleanExit(const RunResult& result) {
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Stderr, "");
}

TEST(WindowsProgramTest, AFirstRunWritesTheSameHistoryAndSceneBytesAsOnLinux) {
  TempDir dir;
  const std::string door = DropFile("John Doe", "2400", "Springfield", "10");
  LayOut(dir.Path(), {{"KELDRIX.CFG", std::string(kSceneConfig)}, {"Door.Sys", door}});
  const RunResult result = RunKeldrix(dir.Path());
  ExpectCleanExit(result);
  EXPECT_EQ(result.Stdout, "");
  const Files want = {
      {"Door.Sys", door},
      {"KELDRIX.CFG", std::string(kSceneConfig)},
      {"Keldrix.dat", std::string(9 * 46, '\0') + StoredRecord("John Doe", "2400", "Springfield")},
      {"scene.rip", SceneFixture("first_run.rip")},
  };
  EXPECT_EQ(Snapshot(dir.Path()), want);
}

TEST(WindowsProgramTest, AFullHistoryIsRotatedAndTheSceneListsTheLastTen) {
  const std::vector<std::string> stored = {
      StoredRecord("Ann Able", "300", "Albany"),    StoredRecord("Bob Baker", "1200", "Boston"),
      StoredRecord("Cy Chase", "2400", "Chicago"),  StoredRecord("Di Dunn", "4800", "Denver"),
      StoredRecord("Ed Evans", "9600", "El Paso"),  StoredRecord("Flo Fox", "14400", "Fresno"),
      StoredRecord("Gus Grant", "19200", "Gary"),   StoredRecord("Hal Hart", "28800", "Houston"),
      StoredRecord("Ida Irwin", "33600", "Irvine"), StoredRecord("Jo Jones", "57600", "Juneau")};
  std::string history;
  for (const std::string& record : stored) history += record;
  TempDir dir;
  const std::string door = DropFile("Zed Zane", "38400", "Zanesville", "10");
  LayOut(
      dir.Path(),
      {{"KELDRIX.CFG", std::string(kSceneConfig)}, {"Door.Sys", door}, {"Keldrix.dat", history}});
  const RunResult result = RunKeldrix(dir.Path());
  ExpectCleanExit(result);
  EXPECT_EQ(result.Stdout, "");
  const Files want = {
      {"Door.Sys", door},
      {"KELDRIX.CFG", std::string(kSceneConfig)},
      {"Keldrix.dat", history.substr(46) + StoredRecord("Zed Zane", "38400", "Zanesville")},
      {"scene.rip", SceneFixture("steady_state.rip")},
  };
  EXPECT_EQ(Snapshot(dir.Path()), want);
}

TEST(WindowsProgramTest, AMissingConfigurationIsWrittenWithCrLfAndItsScenePathIsTaken) {
  TempDir dir;
  const std::string door = DropFile("John Doe", "2400", "Springfield", "10");
  LayOut(dir.Path(), {{"Door.Sys", door}});
  const RunResult result = RunKeldrix(dir.Path());
  ExpectCleanExit(result);
  // C:\SF\DISPLAY does not exist on the test machine.
  ASSERT_FALSE(fs::exists("C:\\SF\\DISPLAY")) << "this machine has C:\\SF\\DISPLAY";
  EXPECT_EQ(result.Stdout, Report("Path not found", "0008:0002"));
  const Files want = {
      {"Door.Sys", door},
      {"KELDRIX.CFG", std::string(kDefaultConfig)},
      {"Keldrix.dat", std::string(9 * 46, '\0') + StoredRecord("John Doe", "2400", "Springfield")},
  };
  EXPECT_EQ(Snapshot(dir.Path()), want);
}

TEST(WindowsProgramTest, AFileAnotherProgramHoldsWithoutSharingEndsTheRunAsOnDos) {
  struct Case {
    std::string held;  // the file another program has open, sharing nothing
    std::string message;
    std::string address;
  };
  const Case kCases[] = {
      {"KELDRIX.CFG", "Permission denied", "0003:0022"},  // unreadable, so it is made anew
      {"Door.Sys", "Permission denied", "0004:0001"},
      {"Keldrix.dat", "Path/File access error", "0006:0001"},
      {"scene.rip", "Permission denied", "0008:0002"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("held: " + c.held);
    TempDir dir;
    LayOut(dir.Path(), {{"KELDRIX.CFG", std::string(kSceneConfig)},
                        {"Door.Sys", DropFile("John Doe", "2400", "Springfield", "10")},
                        {"Keldrix.dat", std::string(460, 'h')},
                        {"scene.rip", "old scene"}});
    const std::string before = ReadFileBytes(dir.File(c.held));
    std::wstring path;
    ASSERT_TRUE(windows::WidePath(dir.File(c.held), &path));
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    const RunResult result = RunKeldrix(dir.Path());
    CloseHandle(held);
    ExpectCleanExit(result);
    EXPECT_EQ(result.Stdout, Report(c.message, c.address));
    EXPECT_EQ(ReadFileBytes(dir.File(c.held)), before);
    EXPECT_FALSE(fs::exists(dir.File("scene.rip.keldrix.tmp")));
  }
}

// A virus scanner or another node holds a file for a moment: the run waits for it and records
// the caller as if nothing had held it. KELDRIX.CFG held must not be taken for a missing one
// (the default lines would be added to the sysop's file).
TEST(WindowsProgramTest, AFileHeldForAMomentWithoutSharingIsWaitedFor) {
  const std::string door = DropFile("John Doe", "2400", "Springfield", "10");
  for (const std::string held : {"KELDRIX.CFG", "Door.Sys", "Keldrix.dat", "scene.rip"}) {
    SCOPED_TRACE("held: " + held);
    TempDir dir;
    LayOut(dir.Path(), {{"KELDRIX.CFG", std::string(kSceneConfig)},
                        {"Door.Sys", door},
                        {"Keldrix.dat", std::string(10 * 46, '\0')},
                        {"scene.rip", "old scene"}});
    HoldOpen(dir.File(held), 1000);
    const RunResult result = RunKeldrix(dir.Path());
    ExpectCleanExit(result);
    EXPECT_EQ(result.Stdout, "");
    const Files want = {
        {"Door.Sys", door},
        {"KELDRIX.CFG", std::string(kSceneConfig)},
        {"Keldrix.dat",
         std::string(9 * 46, '\0') + StoredRecord("John Doe", "2400", "Springfield")},
        {"scene.rip", SceneFixture("first_run.rip")},
    };
    EXPECT_EQ(Snapshot(dir.Path()), want);
  }
}

// Whether the read-only attribute stops writing here: wine lets root write such a file.
bool ReadOnlyAttributeRefusesWriting(const TempDir& dir) {
  const std::string probe = dir.File("probe");
  WriteFileBytes(probe, "x");
  std::wstring path;
  windows::WidePath(probe, &path);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool refused = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
  return refused;
}

TEST(WindowsProgramTest, ADirectoryOrAReadOnlyFileIsAPathFileAccessError) {
  struct Case {
    std::string name;
    std::string scene_path;  // the second line of KELDRIX.CFG
    std::string read_only;   // a file given the read-only attribute, if any
    std::size_t records;     // how many records Keldrix.dat holds before the run
    std::string address;
  };
  const Case kCases[] = {
      {"a directory as the scene", "sub", "", 0, "0008:0002"},
      {"a read-only scene", "scene.rip", "scene.rip", 0, "0008:0002"},
      {"a read-only history of three records", "scene.rip", "Keldrix.dat", 3, "0006:0003"},
      {"a read-only history of ten records", "scene.rip", "Keldrix.dat", 10, "0007:00C1"},
  };
  std::string skipped;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.read_only.empty() && !ReadOnlyAttributeRefusesWriting(dir)) {
      skipped += "\n  " + c.name;
      continue;
    }
    fs::create_directory(dir.File("sub"));
    std::string history;
    for (std::size_t k = 1; k <= c.records; ++k) {
      history += StoredRecord("Caller " + std::to_string(k), "2400", "Town");
    }
    LayOut(dir.Path(), {{"KELDRIX.CFG", "My BBS\r\n" + c.scene_path + "\r\n"},
                        {"Door.Sys", DropFile("John Doe", "2400", "Springfield", "10")}});
    if (c.records > 0) WriteFileBytes(dir.File("Keldrix.dat"), history);
    if (!c.read_only.empty()) {
      if (c.read_only == "scene.rip") WriteFileBytes(dir.File("scene.rip"), "old scene");
      std::wstring path;
      ASSERT_TRUE(windows::WidePath(dir.File(c.read_only), &path));
      ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const std::string before = c.read_only.empty() ? "" : ReadFileBytes(dir.File(c.read_only));
    const RunResult result = RunKeldrix(dir.Path());
    ExpectCleanExit(result);
    EXPECT_EQ(result.Stdout, Report("Path/File access error", c.address));
    EXPECT_FALSE(fs::exists(dir.File("scene.rip.keldrix.tmp")));
    if (!c.read_only.empty()) {
      EXPECT_EQ(ReadFileBytes(dir.File(c.read_only)), before);
      std::wstring path;
      windows::WidePath(dir.File(c.read_only), &path);
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that it can be removed
    }
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << "a file with the read-only attribute can be written here (wine run by root); "
                    "only Windows, or wine run by another user, refuses it. Not run:"
                 << skipped;
  }
}

TEST(WindowsProgramTest, AFullDiskEndsTheRunWhenTheSceneIsWrittenOut) {
  // A device that is always full (wine's Z:\dev\full) is no file: a disk is needed.
  const char* full_disk = std::getenv("KELDRIX_FULL_DISK");
  if (full_disk == nullptr || *full_disk == '\0') {
    GTEST_SKIP() << "no full disk: KELDRIX_FULL_DISK names a directory on one "
                    "(scripts/run-windows-tests.sh mounts one when run as root)";
  }
  TempDir dir;
  LayOut(dir.Path(), {{"KELDRIX.CFG", "My BBS\r\n" + std::string(full_disk) + "\\scene.rip\r\n"},
                      {"Door.Sys", DropFile("John Doe", "2400", "Springfield", "10")}});
  const RunResult result = RunKeldrix(dir.Path());
  ExpectCleanExit(result);
  // A first scene is made only whole: with no room for it, it is not made at all.
  EXPECT_EQ(result.Stdout, Report("Disk full", "0008:0004"));
  EXPECT_FALSE(fs::exists(std::string(full_disk) + "\\scene.rip.keldrix.tmp"));
  EXPECT_FALSE(fs::exists(std::string(full_disk) + "\\scene.rip"));
}

// Only a file on a disk is a file: a device or a named pipe is refused as a file that may not
// be written or read, with the same report and the same files as that.
TEST(WindowsProgramTest, ADeviceAsTheSceneIsAPathFileAccessError) {
  const std::string pipe = "\\\\.\\pipe\\keldrix-scene-" + std::to_string(GetCurrentProcessId());
  std::vector<std::string> devices = {"NUL", pipe};
  if (UnderWine()) devices.push_back("Z:\\dev\\null");
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    HANDLE server = INVALID_HANDLE_VALUE;
    if (device == pipe) {
      std::wstring name;
      ASSERT_TRUE(windows::WidePath(pipe, &name));
      server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
      ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    }
    TempDir dir;
    const std::string config = "My BBS\r\n" + device + "\r\n";
    const std::string door = DropFile("John Doe", "2400", "Springfield", "10");
    LayOut(dir.Path(), {{"KELDRIX.CFG", config}, {"Door.Sys", door}});
    const RunResult result = RunKeldrix(dir.Path());
    if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
    ExpectCleanExit(result);
    EXPECT_EQ(result.Stdout, Report("Path/File access error", "0008:0002"));
    const Files want = {
        {"Door.Sys", door},
        {"KELDRIX.CFG", config},
        {"Keldrix.dat",
         std::string(9 * 46, '\0') + StoredRecord("John Doe", "2400", "Springfield")},
    };
    EXPECT_EQ(Snapshot(dir.Path()), want);
  }
}

// Door.Sys as a symbolic link to NUL: a name in a directory that stands for a device.
TEST(WindowsProgramTest, ADeviceAsTheDropFileIsAPathFileAccessError) {
  TempDir dir;
  std::wstring link;
  ASSERT_TRUE(windows::WidePath(dir.File("Door.Sys"), &link));
  CreateSymbolicLinkW(link.c_str(), L"\\\\.\\NUL", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  HANDLE opened = CreateFileW(link.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  const bool is_device = opened != INVALID_HANDLE_VALUE && GetFileType(opened) != FILE_TYPE_DISK;
  if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
  if (!is_device) {
    GTEST_SKIP() << "no symbolic link to NUL could be made here (wine makes none; Windows needs "
                    "the right to make symbolic links, or developer mode)";
  }
  LayOut(dir.Path(), {{"KELDRIX.CFG", std::string(kSceneConfig)}});
  const RunResult result = RunKeldrix(dir.Path());
  ExpectCleanExit(result);
  EXPECT_EQ(result.Stdout, Report("Path/File access error", "0004:0001"));
  EXPECT_FALSE(fs::exists(dir.File("Keldrix.dat")));
  EXPECT_FALSE(fs::exists(dir.File("scene.rip")));
  RemoveDirectoryW(link.c_str());
  DeleteFileW(link.c_str());
}

// The console control handler is called as Windows calls it; each case runs in a child
// process, since a break stays pending for the rest of the process.
TEST(WindowsBreakTest, CtrlBreakAndCtrlCEndTheRunAtTheNextActionNotInsideTheRotation) {
  for (DWORD event : {static_cast<DWORD>(CTRL_BREAK_EVENT), static_cast<DWORD>(CTRL_C_EVENT)}) {
    SCOPED_TRACE("event " + std::to_string(event));
    EXPECT_EXIT(
        {
          if (PendingBreak() != BreakKind::kNone) std::_Exit(10);
          if (!windows::OnConsoleControl(event)) std::_Exit(11);  // not handled: process killed
          if (PendingBreak() != BreakKind::kInterrupt || BreakSignalCount() != 1) std::_Exit(12);
          for (int record = 1; record <= 10; ++record) {
            MarkAction(WriteRotatedRecord(record));  // the ten writes go on
          }
          try {
            BeginAction(kCloseAfterRotation);
          } catch (const RunBreak& run_break) {
            std::_Exit(run_break.Kind == BreakKind::kInterrupt ? 0 : 13);
          }
          std::_Exit(14);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The error mode is inherited from the BBS, which may have chosen more than the program needs
// (no crash box, say): the program adds to it.
TEST(WindowsBreakTest, TheErrorModeThatTheBbsChoseIsKept) {
  EXPECT_EXIT(
      {
        SetErrorMode(SEM_NOGPFAULTERRORBOX);
        InstallBreakHandlers();
        const UINT want = SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
        std::_Exit(GetErrorMode() == want ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A logoff event reaches only services, whichever user logs off: a sysop leaving the desktop is
// no hang-up of the caller whose run a service started. It is handled (nothing ends the
// process) at once, and is no break.
TEST(WindowsBreakTest, ALogoffIsNoBreak) {
  EXPECT_EXIT(
      {
        const ULONGLONG start = GetTickCount64();
        if (!windows::OnConsoleControl(CTRL_LOGOFF_EVENT)) std::_Exit(30);
        if (GetTickCount64() - start > 1000) std::_Exit(31);
        if (PendingBreak() != BreakKind::kNone || BreakSignalCount() != 0) std::_Exit(32);
        try {
          BeginAction(kCheckScenePath);
        } catch (const RunBreak&) {
          std::_Exit(33);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WindowsBreakTest, ClosingTheConsoleEndsTheRunSilently) {
  EXPECT_EXIT(
      {
        // The handler holds its thread until the run has ended, as Windows ends the process
        // when it returns.
        std::thread closing([] { windows::OnConsoleControl(CTRL_CLOSE_EVENT); });
        closing.detach();
        for (int polls = 0; polls < 500 && PendingBreak() == BreakKind::kNone; ++polls) Sleep(10);
        if (PendingBreak() != BreakKind::kTerminate) std::_Exit(20);
        try {
          BeginAction(kCheckScenePath);
        } catch (const RunBreak& run_break) {
          std::_Exit(run_break.Kind == BreakKind::kTerminate ? 0 : 21);
        }
        std::_Exit(22);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace keldrix
