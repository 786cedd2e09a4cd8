// Runs of the Windows program that replace the scene while others use it: a caller on another
// node reading it, what a killed run left beside it, a new file that another run holds, a scene
// with a second name, and the access list the sysop gave it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "platform/windows/windows_platform.h"
#include "testing/test_util.h"

// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

namespace keldrix {
namespace {

namespace fs = std::filesystem;
using ::keldrix::testing::DropFile;
using ::keldrix::testing::Files;
using ::keldrix::testing::LayOut;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::Report;
using ::keldrix::testing::RunKeldrix;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::SceneFixture;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::StoredRecord;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WriteFileBytes;

constexpr std::string_view kSceneConfig = "This Spitfire BBS\r\nscene.rip\r\n";
constexpr std::string_view kFirstLine = "!|w0000271610|v0000HR9P|*|1K|w0011271610\r\n";
constexpr std::string_view kLastLine = "!|1U6E6OBE781X00<>< ENTER ><>^M|#|#|#\r\n";

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  EXPECT_TRUE(windows::WidePath(path, &wide)) << path;
  return wide;
}

// A scene as a reader may take it: all 17 lines, from the first to the last.
bool IsWholeScene(const std::string& bytes) {
  std::size_t line_ends = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2)) {
    ++line_ends;
  }
  return line_ends == 17 && bytes.starts_with(kFirstLine) && bytes.ends_with(kLastLine);
}

// The file that `path` names, as the file system tells files apart: a file written in place
// keeps it, a file replaced gets the new file's.
ULONGLONG FileIndex(const std::string& path) {
  HANDLE handle = CreateFileW(Wide(path).c_str(), 0, windows::kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
  BY_HANDLE_FILE_INFORMATION info = {};
  EXPECT_TRUE(GetFileInformationByHandle(handle, &info)) << GetLastError();
  CloseHandle(handle);
  return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// The access list of the file at `path` as SDDL, with its protection ("D:P(...)").
std::string DaclOf(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "unreadable";
  }
  LPSTR sddl = nullptr;
  std::string text = "unconvertible";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
    text = sddl;
    LocalFree(sddl);
  }
  LocalFree(descriptor);
  return text;
}

// A caller on another node reads the scene over and over (as the BBS shows it, sharing
// everything) while the runs of many callers replace it: every read finds the whole of some
// scene, never an empty, partial or missing one. The reader lets a millisecond pass between its
// reads, as any reader does: where a file open by another program cannot be replaced (wine, and
// Windows without POSIX renames), a reader that never let go would leave the run no moment to
// rename in, and it would write in place.
TEST(WindowsSceneReplaceTest, AReaderBesideManyRunsOnlyEverSeesAWholeScene) {
  TempDir dir;
  LayOut(dir.Path(), {{"KELDRIX.CFG", std::string(kSceneConfig)},
                      {"Door.Sys", DropFile("First Caller", "2400", "Here", "10")}});
  ASSERT_EQ(RunKeldrix(dir.Path()).Stdout, "");
  const std::string scene = dir.File("scene.rip");
  ASSERT_TRUE(IsWholeScene(ReadFileBytes(scene)));
  const std::wstring wide_scene = Wide(scene);

  std::atomic<bool> stop{false};
  long reads = 0, missing = 0, short_reads = 0;
  std::thread reader([&] {
    std::string bytes;
    char buffer[4096];
    while (!stop.load()) {
      HANDLE handle = CreateFileW(wide_scene.c_str(), GENERIC_READ, windows::kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        ++missing;
        continue;
      }
      bytes.clear();
      DWORD got = 0;
      while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
      }
      CloseHandle(handle);
      ++reads;
      if (!IsWholeScene(bytes)) ++short_reads;
      Sleep(1);
    }
  });
  constexpr int kRuns = 100;
  int failed_runs = 0;
  int replaced = 0;
  for (int run = 1; run <= kRuns; ++run) {
    // Names of changing length, so that scenes of different sizes follow each other.
    WriteFileBytes(dir.File("Door.Sys"),
                   DropFile("Caller " + std::string(run % 13, '#'), "2400", "Here", "10"));
    const ULONGLONG before = FileIndex(scene);
    if (RunKeldrix(dir.Path()).Stdout != "") ++failed_runs;
    if (FileIndex(scene) != before) ++replaced;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(failed_runs, 0);
  EXPECT_EQ(replaced, kRuns) << "runs that wrote the scene in place";
  EXPECT_GT(reads, kRuns) << "the reader hardly ran: the check shows nothing";
  EXPECT_EQ(missing, 0) << "of " << reads << " reads";
  EXPECT_EQ(short_reads, 0) << "of " << reads << " reads";
  EXPECT_EQ(fs::exists(dir.File("scene.rip.keldrix.tmp")), false);
}

// What stands beside the scene or at its name decides whether it is replaced or written in
// place; either way the run records the caller and the scene gets exactly its bytes.
TEST(WindowsSceneReplaceTest, LeftoversHeldNewFilesAndSecondNamesAreHandledAsOnLinux) {
  const std::string door = DropFile("John Doe", "2400", "Springfield", "10");
  const std::string scene = SceneFixture("first_run.rip");
  const std::string history =
      std::string(9 * 46, '\0') + StoredRecord("John Doe", "2400", "Springfield");
  struct Case {
    std::string name;
    std::string leftover;     // "scene.rip.keldrix.tmp" before the run, if not empty
    bool leftover_held;       // held by another run throughout
    bool second_name;         // "other.rip" is a hard link to the scene
    bool replaced;            // the scene is a new file after the run
    bool no_scene = false;    // there is no scene before the run
    std::string report = "";  // what the run reports, "" for a normal end
  };
  const Case kCases[] = {
      {"an old scene", "", false, false, true},
      // A run killed while it wrote the new file left it: this run takes it over.
      {"a killed run's new file", "!|half a scene", false, false, true},
      // Another run is writing its new file: it is left to that run, the scene written in place.
      {"another run's new file", "!|half a scene", true, false, false},
      // Its other name may be any file of the BBS user's: neither replaced nor written in place.
      {"a scene with a second name", "", false, true, false, false,
       Report("Path/File access error", "0008:0002")},
      // With no scene to take its owner and access list from, a leftover (anyone's) is removed.
      {"a killed run's new file and no scene", "!|half a scene", false, false, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LayOut(dir.Path(), {{"KELDRIX.CFG", std::string(kSceneConfig)},
                        {"Door.Sys", door},
                        {"Keldrix.dat", std::string(10 * 46, '\0')},
                        {"scene.rip", "old scene"}});
    if (c.no_scene) fs::remove(dir.File("scene.rip"));
    Files want = {{"Door.Sys", door},
                  {"KELDRIX.CFG", std::string(kSceneConfig)},
                  {"Keldrix.dat", history},
                  {"scene.rip", scene}};
    const std::string temporary = dir.File("scene.rip.keldrix.tmp");
    HANDLE held = INVALID_HANDLE_VALUE;
    if (!c.leftover.empty()) {
      WriteFileBytes(temporary, c.leftover);
      if (c.leftover_held) {
        held = CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
        want["scene.rip.keldrix.tmp"] = c.leftover;
      }
    }
    if (c.second_name) {
      ASSERT_TRUE(CreateHardLinkW(Wide(dir.File("other.rip")).c_str(),
                                  Wide(dir.File("scene.rip")).c_str(), nullptr))
          << GetLastError();
      want["scene.rip"] = "old scene";
      want["other.rip"] = "old scene";
    }
    const ULONGLONG before = c.no_scene ? 0 : FileIndex(dir.File("scene.rip"));
    const RunResult result = RunKeldrix(dir.Path());
    const bool replaced = !c.no_scene && FileIndex(dir.File("scene.rip")) != before;
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Stdout, c.report);
    EXPECT_EQ(Snapshot(dir.Path()), want);
    EXPECT_EQ(replaced, c.replaced);
  }
}

// The scene's access list is the sysop's choice (the BBS's user may write it, callers' other
// doors only read it): the new scene has exactly the old one's, protected or inherited.
TEST(WindowsSceneReplaceTest, TheScenesAccessListIsKept) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  char buffer[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  LPSTR user = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &user));
  // The user may do anything, everyone else (the world SID) only read.
  const std::string sddl = std::string("D:P(A;;FA;;;") + user + ")(A;;FR;;;WD)";
  LocalFree(user);
  TempDir dir;
  LayOut(dir.Path(), {{"KELDRIX.CFG", std::string(kSceneConfig)},
                      {"Door.Sys", DropFile("John Doe", "2400", "Springfield", "10")},
                      {"scene.rip", "old scene"}});
  const std::string scene = dir.File("scene.rip");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  PACL dacl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  std::wstring wide_scene = Wide(scene);
  const bool set =
      SetNamedSecurityInfoW(wide_scene.data(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  const std::string before = DaclOf(scene);
  if (!set || before != sddl) {
    GTEST_SKIP() << "no access list can be kept on a file here (wine keeps one only where the "
                    "file system takes extended attributes): "
                 << before;
  }
  const ULONGLONG index = FileIndex(scene);
  EXPECT_EQ(RunKeldrix(dir.Path()).Stdout, "");
  EXPECT_EQ(ReadFileBytes(scene), SceneFixture("first_run.rip"));
  EXPECT_NE(FileIndex(scene), index) << "written in place";
  EXPECT_EQ(DaclOf(scene), before);
}

}  // namespace
}  // namespace keldrix
