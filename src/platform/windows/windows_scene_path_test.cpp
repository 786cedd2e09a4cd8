// The scene path on Windows: a drive letter, backslashes and any letter case are the file
// system's to resolve, and each failure gives the same message as on Linux.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "failure/run_failure.h"
#include "history/caller_record.h"
#include "platform/directory.h"
#include "platform/windows/windows_platform.h"
#include "scene/rip_scene.h"
#include "testing/test_util.h"

namespace keldrix {
namespace {

namespace fs = std::filesystem;
using ::keldrix::testing::Names;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::SceneFixture;
using ::keldrix::testing::ScopedChdir;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WriteFileBytes;

// Every entry under `root`, relative to it, with '/' between components; directories end in
// '/'. Names are as the directory holds them.
std::set<std::string> Tree(const std::string& root) { return Names(Snapshot(root)); }

// A drive letter that no drive has.
std::string UnusedDrive() {
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) return std::string(1, letter) + ":";
  }
  return "";
}

TEST(WindowsScenePathTest, ScenePathIsUsedAsWindowsGivesIt) {
  struct Case {
    std::vector<std::string> before;  // made first: "x/" a directory, "x" a file holding "old"
    std::string path;          // '@' stands for the scratch directory (with its drive letter), '$'
                               // for its drive letter and colon alone, '#' for an unused drive
    std::string written;       // the file that then holds the scene, or "" on a failure
    std::string_view message;  // the failure, or "" when the scene is written
  };
  const Case kCases[] = {
      // An existing file is found through any spelling and written in place.
      {{"sub/", "sub/scene.rip"}, "@\\SUB\\SCENE.RIP", "sub/scene.rip", ""},
      {{"Display/", "Display/Keldrix.Rip"}, "display\\keldrix.rip", "Display/Keldrix.Rip", ""},
      // A new file gets the spelling given.
      {{"sub/"}, "sub\\New.Rip", "sub/New.Rip", ""},
      {{}, "@\\abs.rip", "abs.rip", ""},
      {{"sub/"}, "$sub\\drive.rip", "sub/drive.rip", ""},  // relative to the drive's directory
      {{"sub/"}, "sub/slash.rip", "sub/slash.rip", ""},
      {{"sub/", "sub/deep/"}, "@/sub/deep\\mixed.rip", "sub/deep/mixed.rip", ""},

      {{}, "", "", kBadFileNameOrNumber},
      {{}, "a*b.rip", "", kBadFileName},
      {{}, "a|b", "", kBadFileName},
      {{}, "nodir\\x.rip", "", kPathNotFound},
      {{"sub/"}, "SUB\\NODIR\\x.rip", "", kPathNotFound},
      {{}, "#\\x.rip", "", kPathNotFound},
      {{}, "@", "", kAccessError},
      {{"sub/"}, "SUB", "", kAccessError},
  };
  const std::string unused_drive = UnusedDrive();
  ASSERT_FALSE(unused_drive.empty()) << "every drive letter from Q to Y is in use";
  for (const Case& c : kCases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    TempDir dir;
    for (const std::string& entry : c.before) {
      if (entry.ends_with('/')) {
        fs::create_directory(dir.File(entry));
      } else {
        WriteFileBytes(dir.File(entry), "old");
      }
    }
    std::string path;
    for (char ch : c.path) {
      if (ch == '@') {
        path += dir.Path();
      } else if (ch == '$') {
        path += dir.Path().substr(0, 2);
      } else if (ch == '#') {
        path += unused_drive;
      } else {
        path += ch;
      }
    }
    std::set<std::string> expected_tree = Tree(dir.Path());
    if (!c.written.empty()) expected_tree.insert(c.written);

    ScopedChdir in_dir(dir.Path());
    HistorySlots slots;
    slots.fill(MakeCallerRecord({}));
    try {
      WriteRipScene(slots, {.BbsName = "", .ScenePath = path});
      EXPECT_EQ(c.message, "") << "no failure";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.Message, c.message);
    }
    EXPECT_EQ(Tree(dir.Path()), expected_tree);
    if (!c.written.empty()) {
      EXPECT_EQ(ReadFileBytes(dir.File(c.written)), SceneFixture("all_empty.rip"));
    }
    for (const std::string& entry : c.before) {
      if (!entry.ends_with('/') && entry != c.written) {
        EXPECT_EQ(ReadFileBytes(dir.File(entry)), "old") << entry;
      }
    }
  }
}

// Every name in `dir` as the file system stores it, in UTF-16.
std::vector<std::wstring> StoredNames(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (std::wstring_view(found.cFileName) != L"." && std::wstring_view(found.cFileName) != L"..") {
      names.emplace_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// A name typed in an MS-DOS editor is in the OEM code page: in code pages 437 and 850 byte
// 0x82 is e acute (U+00E9) and 0x81 u diaeresis (U+00FC), where the ANSI code page 1252 has a
// low quotation mark and nothing. Paths that the system gives back (an absolute path made from
// the current directory) come in the same code page.
TEST(WindowsScenePathTest, PathBytesAreCharactersOfTheOemCodePageBothWays) {
  const UINT oem = GetOEMCP();
  if (oem != 437 && oem != 850) {
    GTEST_SKIP() << "the OEM code page here is " << oem << ", not 437 or 850";
  }
  TempDir dir;
  std::wstring wide_dir;
  ASSERT_TRUE(windows::WidePath(dir.Path(), &wide_dir));
  ASSERT_TRUE(CreateDirectoryW((wide_dir + L"\\Caf\u00e9").c_str(), nullptr)) << GetLastError();
  ScopedChdir in_dir(dir.Path());
  HistorySlots slots;
  slots.fill(MakeCallerRecord({}));
  WriteRipScene(slots, {.BbsName = "", .ScenePath = "CAF\x82\\M\x81nchen.rip"});
  EXPECT_EQ(StoredNames(wide_dir), std::vector<std::wstring>{L"Caf\u00e9"});
  EXPECT_EQ(StoredNames(wide_dir + L"\\Caf\u00e9"), std::vector<std::wstring>{L"M\u00fcnchen.rip"});

  bool too_long = false;
  ASSERT_EQ(EnterDirectory("Caf\x82", &too_long), FileErrorKind::kNone);  // ScopedChdir comes back
  const std::string absolute = AbsolutePath("M\x81nchen.rip");
  const std::string tail = "\\Caf\x82\\M\x81nchen.rip";
  ASSERT_GE(absolute.size(), tail.size()) << absolute;
  EXPECT_EQ(absolute.substr(absolute.size() - tail.size()), tail) << absolute;
}

}  // namespace
}  // namespace keldrix
