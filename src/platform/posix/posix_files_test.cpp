// The POSIX file layer as the program meets it: paths in MS-DOS form resolved on a POSIX tree
// (drive letters dropped, backslashes as separators, each component that is missing in the
// spelling given found ignoring ASCII letter case, the first in byte order), the program's own
// files found whatever their letter case, and refusals reported with the program's messages.
// The Windows file layer has its own tests in src/platform/windows/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "failure/run_failure.h"
#include "history/caller_record.h"
#include "scene/rip_scene.h"
#include "testing/fixtures.h"
#include "testing/run_ends.h"
#include "testing/test_util.h"

namespace keldrix {
namespace {

using ::keldrix::testing::BlankSlots;
using ::keldrix::testing::DropFile;
using ::keldrix::testing::End;
using ::keldrix::testing::ExpectedEnd;
using ::keldrix::testing::ExpectSceneFile;
using ::keldrix::testing::Files;
using ::keldrix::testing::kCallerBps;
using ::keldrix::testing::kCallerConfig;
using ::keldrix::testing::kCallerFrom;
using ::keldrix::testing::kCallerName;
using ::keldrix::testing::kCallerRecord;
using ::keldrix::testing::LayOut;
using ::keldrix::testing::Names;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::RunAndExpectEnd;
using ::keldrix::testing::RunKeldrix;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::ScopedChdir;
using ::keldrix::testing::Shown;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::StoredRecord;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WriteFileBytes;

// ---------------------------------------------------------------------------------------------
// The scene path, which WriteRipScene opens through FileOpen.

// Every entry under `root`, relative to it; directories end in '/'.
std::set<std::string> Tree(const std::string& root) { return Names(Snapshot(root)); }

TEST(WriteRipSceneTest, ScenePathIsResolvedOrRefused) {
  struct Case {
    std::vector<std::string> before;  // made first: "x/" a directory, "x" a file holding "old"
    std::string path;          // '@' stands for the scratch directory written with backslashes,
                               // '%' for the scratch directory as it is
    std::string written;       // the file that then holds the scene, or "" on a failure
    std::string_view message;  // the failure, or "" when the scene is written
  };
  const Case kCases[] = {
      // An existing file is found through any spelling and written in place.
      {{"sub/", "sub/scene.rip"}, "C:@\\SUB\\SCENE.RIP", "sub/scene.rip", ""},
      {{"sub/"}, "sub\\New.Rip", "sub/New.Rip", ""},
      {{}, "@\\abs.rip", "abs.rip", ""},
      {{"sub/"}, "d:sub\\drv.rip", "sub/drv.rip", ""},
      {{"sub/"}, "sub/native.rip", "sub/native.rip", ""},
      {{}, "%/native.rip", "native.rip", ""},
      {{"sub/", "sub/deep/"}, "sub/deep\\mixed.rip", "sub/deep/mixed.rip", ""},
      {{"Display/", "Display/Deep/"}, "dISPLAY\\DEEP\\Keldrix.Rip", "Display/Deep/Keldrix.Rip", ""},
      // Without an exact match the first match in byte order is taken.
      {{"abc/", "ABC/"}, "Abc\\x.rip", "ABC/x.rip", ""},
      {{"abc/", "ABC/"}, "abc\\x.rip", "abc/x.rip", ""},
      {{"SCENE.RIP", "scene.rip"}, "Scene.Rip", "SCENE.RIP", ""},
      {{"SCENE.RIP", "scene.rip"}, "scene.rip", "scene.rip", ""},

      {{}, "", "", kBadFileNameOrNumber},
      {{}, "a*b.rip", "", kBadFileName},
      {{}, "a?.rip", "", kBadFileName},
      {{}, "a<b", "", kBadFileName},
      {{}, "a>b", "", kBadFileName},
      {{}, "a|b", "", kBadFileName},
      {{}, "a\"b", "", kBadFileName},
      {{},
       "a\x01"
       "b",
       "",
       kBadFileName},
      {{}, "a\x1f", "", kBadFileName},
      {{"sub/"}, "sub\\x\ty.rip", "", kBadFileName},
      {{}, "nodir\\x.rip", "", kPathNotFound},
      {{"sub/"}, "C:SUB\\NODIR\\x.rip", "", kPathNotFound},
      {{}, "%", "", kAccessError},
      {{"sub/"}, "SUB", "", kAccessError},
      // Trailing spaces and dots of every part are dropped, as MS-DOS and Windows drop them.
      {{}, "LASTTEN.RIP ", "LASTTEN.RIP", ""},
      {{}, "LASTTEN.RIP. .", "LASTTEN.RIP", ""},
      {{"sub/"}, "SUB. \\scene.rip", "sub/scene.rip", ""},
      {{"sub/", "sub/x.rip"}, "sub\\.\\..\\sub\\X.RIP.", "sub/x.rip", ""},
      {{"sub/"}, "sub\\  ", "", kAccessError},  // the last part is gone: the path is sub
      // Only a regular file is a scene file.
      {{}, "/dev/full", "", kAccessError},
      {{}, "/dev/null", "", kAccessError},
      {{}, std::string(kLongestPath + 1, 'a'), "", kBadFileName},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("path \"" + Shown(c.path) + "\"");
    TempDir dir;
    for (const std::string& entry : c.before) {
      if (entry.ends_with('/')) {
        std::filesystem::create_directory(dir.File(entry));
      } else {
        WriteFileBytes(dir.File(entry), "old");
      }
    }
    std::string path;
    for (char ch : c.path) {
      if (ch == '@') {
        std::string backslashed = dir.Path();
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        path += backslashed;
      } else if (ch == '%') {
        path += dir.Path();
      } else {
        path += ch;
      }
    }
    std::set<std::string> expected_tree = Tree(dir.Path());
    if (!c.written.empty()) expected_tree.insert(c.written);

    ScopedChdir in_dir(dir.Path());
    try {
      WriteRipScene(BlankSlots(), {.BbsName = "", .ScenePath = path});
      EXPECT_EQ(c.message, "") << "no failure";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.Message, c.message);
    }
    EXPECT_EQ(Tree(dir.Path()), expected_tree);
    if (!c.written.empty()) ExpectSceneFile(dir.File(c.written), "all_empty.rip");
    for (const std::string& entry : c.before) {
      if (!entry.ends_with('/') && entry != c.written) {
        EXPECT_EQ(ReadFileBytes(dir.File(entry)), "old") << entry;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The program's own files, found whatever their letter case.

struct LookupCase {
  const char* name;
  Files files;  // the directory before the run
  End end;
  std::string caller;  // recorded: the caller's name in the new history
  std::string bbs_name = "My BBS";
};

TEST(FileLookupEndToEndTest, FilesAreFoundIgnoringLetterCase) {
  const std::string upper = DropFile("Upper Case", kCallerBps, kCallerFrom, "100");
  const std::string lower = DropFile("Lower Case", kCallerBps, kCallerFrom, "100");
  const std::string exact = DropFile("Exact Case", kCallerBps, kCallerFrom, "100");
  const std::string drop = DropFile(kCallerName, kCallerBps, kCallerFrom, "100");
  const std::vector<LookupCase> cases = {
      {"DOOR.SYS",
       {{"KELDRIX.CFG", kCallerConfig}, {"DOOR.SYS", upper}},
       End::kRecorded,
       "Upper Case"},
      {"door.sys",
       {{"KELDRIX.CFG", kCallerConfig}, {"door.sys", lower}},
       End::kRecorded,
       "Lower Case"},
      {"DOOR.SYS before door.sys",
       {{"KELDRIX.CFG", kCallerConfig}, {"door.sys", lower}, {"DOOR.SYS", upper}},
       End::kRecorded,
       "Upper Case"},
      {"exact Door.Sys before DOOR.SYS",
       {{"KELDRIX.CFG", kCallerConfig},
        {"DOOR.SYS", upper},
        {"Door.Sys", exact},
        {"door.sys", lower}},
       End::kRecorded,
       "Exact Case"},
      {"keldrix.cfg is read, no default created",
       {{"keldrix.cfg", "Lower BBS\r\nscene.rip\r\n999\r\n"}, {"Door.Sys", drop}},
       End::kRecorded,
       std::string(kCallerName),
       "Lower BBS"},
      {"keldrix.cfg holds the skip list",
       {{"keldrix.cfg", "Lower BBS\r\nscene.rip\r\n100\r\n"}, {"Door.Sys", drop}},
       End::kSkipped,
       ""},
      {"Keldrix.Cfg before keldrix.cfg",
       {{"keldrix.cfg", "Lower BBS\r\nscene.rip\r\n"},
        {"Keldrix.Cfg", "Mixed BBS\r\nscene.rip\r\n"},
        {"Door.Sys", drop}},
       End::kRecorded,
       std::string(kCallerName),
       "Mixed BBS"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LayOut(dir.Path(), c.files);
    ExpectedEnd want;
    want.end = c.end;
    want.record = StoredRecord(c.caller, kCallerBps, kCallerFrom);
    want.bbs_name = c.bbs_name;
    RunAndExpectEnd(dir.Path(), want);  // a recorded run must create exactly "Keldrix.dat"
  }
}

TEST(FileLookupEndToEndTest, HistoryWrittenAsKELDRIXDATIsRotatedInPlace) {
  TempDir dir;
  std::string history;
  for (int k = 1; k <= 10; ++k) {
    history += StoredRecord("Caller " + std::to_string(k), "9600", "Town " + std::to_string(k));
  }
  LayOut(dir.Path(), {{"KELDRIX.CFG", kCallerConfig},
                      {"Door.Sys", DropFile(kCallerName, kCallerBps, kCallerFrom, "100")},
                      {"KELDRIX.DAT", history}});
  Files before = Snapshot(dir.Path());
  RunResult result = RunKeldrix(dir.Path());

  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Stderr, "");
  EXPECT_EQ(result.Stdout, "");
  Files after = Snapshot(dir.Path());
  ASSERT_EQ(after.count("scene.rip"), 1u);
  after.erase("scene.rip");
  Files expected = before;
  expected["KELDRIX.DAT"] = history.substr(46) + kCallerRecord;
  EXPECT_EQ(after, expected) << "the existing KELDRIX.DAT must be used, no Keldrix.dat created";
}

}  // namespace
}  // namespace keldrix
