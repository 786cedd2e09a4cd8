// Runs of the real program against configuration files, skip lists and drop files: which of the
// three ends each run takes, and exactly what it leaves in the directory and on standard output.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/run_ends.h"
#include "testing/test_util.h"

namespace keldrix {
namespace {

namespace fs = std::filesystem;
using ::keldrix::testing::AsNobody;
using ::keldrix::testing::Bytes;
using ::keldrix::testing::CopyForNobody;
using ::keldrix::testing::CrLfLines;
using ::keldrix::testing::DropFile;
using ::keldrix::testing::End;
using ::keldrix::testing::ExpectedEnd;
using ::keldrix::testing::ExpectEnd;
using ::keldrix::testing::Files;
using ::keldrix::testing::FirstHistory;
using ::keldrix::testing::kCallerBps;
using ::keldrix::testing::kCallerConfig;
using ::keldrix::testing::kCallerFrom;
using ::keldrix::testing::kCallerName;
using ::keldrix::testing::kCallerRecord;
using ::keldrix::testing::kDefaultConfig;
using ::keldrix::testing::KeldrixBinary;
using ::keldrix::testing::LayOut;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::Report;
using ::keldrix::testing::RunAndExpectEnd;
using ::keldrix::testing::RunCommand;
using ::keldrix::testing::RunKeldrix;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::StoredRecord;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WhyNotAsNobody;
using ::keldrix::testing::WriteFileBytes;

// ---------------------------------------------------------------------------------------------
// The configuration file and its skip list.

struct ConfigCase {
  const char* name;
  std::string config;  // KELDRIX.CFG
  std::string level;   // line 15 of Door.Sys
  End end;
  std::string address = {};  // failures carry "Input past end of file"
  std::string bbs_name = "My BBS";
  std::string scene = "scene.rip";
};

TEST(ConfigEndToEndTest, SkipListDecidesHowTheRunEnds) {
  const std::vector<ConfigCase> cases = {
      {"entry equal to the level", "My BBS\r\nscene.rip\r\n999\r\n", "999", End::kSkipped},
      {"matching entry among others", "My BBS\r\nscene.rip\r\n100\r\n999\r\n200\r\n", "999",
       End::kSkipped},
      {"leading space in the entry", "My BBS\r\nscene.rip\r\n 999\r\n", "999", End::kRecorded},
      {"trailing space in the entry", "My BBS\r\nscene.rip\r\n999 \r\n", "999", End::kRecorded},
      {"letter case differs", "My BBS\r\nscene.rip\r\nabc\r\n", "ABC", End::kRecorded},
      {"letter case equal", "My BBS\r\nscene.rip\r\nabc\r\n", "abc", End::kSkipped},
      {"NUL inside the entry is dropped",
       Bytes("My BBS\r\nscene.rip\r\n9\0"
             "99\r\n"),
       "999", End::kSkipped},
      {"empty entry matches an empty level", "My BBS\r\nscene.rip\r\n\r\n", "", End::kSkipped},
      {"empty entry does not match 999", "My BBS\r\nscene.rip\r\n\r\n", "999", End::kRecorded},
      {"empty level matches no non-empty entry", "My BBS\r\nscene.rip\r\n999\r\n", "",
       End::kRecorded},
      {"empty level and an empty skip list", "My BBS\r\nscene.rip\r\n", "", End::kRecorded},
      {"last line without CR LF is compared", "My BBS\r\nscene.rip\r\n100\r\n999", "999",
       End::kSkipped},
      {"a lone CR ends the entry", "My BBS\r\nscene.rip\r\n100\r999\r\n", "999", End::kSkipped},
      {"an LF stays inside the entry", "My BBS\r\nscene.rip\r\n100\n\r\n999\r\n", "999",
       End::kRecorded},
      {"entries after a byte 26 are never compared",
       "My BBS\r\nscene.rip\r\n100\r\n\x1a"
       "999\r\n",
       "999", End::kRecorded},
      {"byte 26 right after line 2", "My BBS\r\nscene.rip\r\n\x1a\r\n", "", End::kRecorded},
      {"byte 26 ends the last entry", "My BBS\r\nscene.rip\r\n999\x1a\r\n", "999", End::kSkipped},
      {"line 1 equal to the level", "999\r\nscene.rip\r\n100\r\n", "999", End::kRecorded, "",
       "999"},
      {"line 2 equal to the level", "My BBS\r\n999\r\n100\r\n", "999", End::kRecorded, "", "My BBS",
       "999"},
      {"exactly two lines: empty skip list", "My BBS\r\nscene.rip\r\n", "999", End::kRecorded},
      {"two lines, the second without CR LF", "My BBS\r\nscene.rip", "999", End::kRecorded},
      {"0999 is not 999", "My BBS\r\nscene.rip\r\n0999\r\n", "999", End::kRecorded},
      {"level with a leading space", "My BBS\r\nscene.rip\r\n110\r\n", " 110", End::kRecorded},
      {"level and entry with a leading space", "My BBS\r\nscene.rip\r\n 110\r\n", " 110",
       End::kSkipped},
      {"LF-only lines read as one line", "My BBS\nscene.rip\n999\n", "999", End::kFailure,
       "0003:0012"},
      {"one line", "My BBS\r\n", "999", End::kFailure, "0003:0012"},
      {"one line without CR LF", "My BBS", "999", End::kFailure, "0003:0012"},
      {"byte 26 where line 2 would begin", "My BBS\r\n\x1ascene.rip\r\n", "999", End::kFailure,
       "0003:0012"},
      {"empty file", "", "999", End::kFailure, "0003:0011"},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.File("KELDRIX.CFG"), c.config);
    WriteFileBytes(dir.File("Door.Sys"), DropFile(kCallerName, kCallerBps, kCallerFrom, c.level));
    ExpectedEnd want;
    want.end = c.end;
    want.message = std::string(c.end == End::kFailure ? "Input past end of file" : "");
    want.address = c.address;
    want.bbs_name = c.bbs_name;
    want.scene = c.scene;
    RunAndExpectEnd(dir.Path(), want);
  }
}

// ---------------------------------------------------------------------------------------------
// The configuration trap.

TEST(ConfigTrapEndToEndTest, MissingConfigIsCreatedAndLevel999IsSkipped) {
  // No KELDRIX.CFG is laid out: the run makes the default file, opens it again and finds level 999
  // in its third line, so it ends without recording anyone.
  TempDir dir;
  WriteFileBytes(dir.File("Door.Sys"), DropFile(kCallerName, kCallerBps, kCallerFrom, "999"));
  Files before = Snapshot(dir.Path());
  RunResult result = RunKeldrix(dir.Path());

  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Stderr, "");
  EXPECT_EQ(result.Stdout, "");
  Files expected = before;
  expected["KELDRIX.CFG"] = std::string(kDefaultConfig);
  EXPECT_EQ(Snapshot(dir.Path()), expected);
  // The three default lines have 17, 25 and 3 bytes and each adds CR LF: 45 + 6 = 51. The number
  // is checked apart from kDefaultConfig, so a wrong length in that constant shows too.
  EXPECT_EQ(ReadFileBytes(dir.File("KELDRIX.CFG")).size(), 51u);
}

// Any entry of the root directory spelt "sf" in any letter case.
bool RootHasSf() {
  for (const fs::directory_entry& entry : fs::directory_iterator("/")) {
    if (strcasecmp(entry.path().filename().c_str(), "sf") == 0) return true;
  }
  return false;
}

// Level 100 is not in the default skip list, so the caller is in the history before the scene file
// fails to open. That record stays, although the run ends with a report.
TEST(ConfigTrapEndToEndTest, DefaultScenePathIsTriedAfterTheCallerIsRecorded) {
  if (RootHasSf()) GTEST_SKIP() << "/sf exists here, so the default scene path may be writable";
  TempDir dir;
  WriteFileBytes(dir.File("Door.Sys"), DropFile(kCallerName, kCallerBps, kCallerFrom, "100"));
  Files before = Snapshot(dir.Path());
  RunResult result = RunKeldrix(dir.Path());

  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Stderr, "");
  // C:\SF\DISPLAY\KELDRIX.RIP is /sf/display/KELDRIX.RIP, whose directory does not exist.
  EXPECT_EQ(result.Stdout, Report("Path not found", "0008:0002"));
  Files expected = before;
  expected["KELDRIX.CFG"] = std::string(kDefaultConfig);
  expected["Keldrix.dat"] = FirstHistory(kCallerRecord);
  EXPECT_EQ(Snapshot(dir.Path()), expected);
  // Together with the check at the start, this shows that the run did not make the missing
  // directory itself.
  EXPECT_FALSE(RootHasSf()) << "the run created a directory at the root";
}

// ---------------------------------------------------------------------------------------------
// The drop file.

// Lines 1 to 15 of a drop file: the speed on line 2, name and location on 10 and 11, the level
// on 15, "line N" elsewhere.
std::vector<std::string> DropLines(std::string_view name, std::string_view level) {
  std::vector<std::string> lines;
  // The filler differs on every line, so a text taken from the wrong line shows in the record or
  // the end of the run.
  for (int i = 1; i <= 15; ++i) lines.push_back("line " + std::to_string(i));
  lines[1] = kCallerBps;
  lines[9] = name;
  lines[10] = kCallerFrom;
  lines[14] = level;
  return lines;
}

// The lines joined by CR LF, with no CR LF after the last.
std::string WithoutLastCrLf(const std::vector<std::string>& lines) {
  std::string joined = CrLfLines(lines);
  // CrLfLines ends the last line too, so the final two bytes are its CR LF. The list must not be
  // empty, or the subtraction would wrap.
  joined.resize(joined.size() - 2);
  return joined;
}

struct DropCase {
  const char* name;
  std::optional<std::string> drop;  // Door.Sys; none when missing
  End end;
  std::string message = {};
  std::string address = {};
  // The expected history record; a row sets it only when its name differs from kCallerName. Rows
  // that do not fail leave message and address empty.
  std::string record = kCallerRecord;
};

TEST(DropFileEndToEndTest, DropFileDecidesHowTheRunEnds) {
  const std::vector<std::string> fifteen = DropLines(kCallerName, "100");
  const std::vector<std::string> fourteen(fifteen.begin(), fifteen.begin() + 14);
  std::vector<std::string> cut_at_line5 = fifteen;
  cut_at_line5[4] = "li\x1ane 5";
  std::string lf_only;
  for (const std::string& line : fifteen) lf_only += line + "\n";
  const std::string kPastEnd = "Input past end of file";

  const std::vector<DropCase> cases = {
      {"exactly 15 lines, no CR LF after the last", WithoutLastCrLf(fifteen), End::kRecorded},
      {"15 lines, level 999 read whole", WithoutLastCrLf(DropLines(kCallerName, "999")),
       End::kSkipped},
      {"NUL inside the level is dropped",
       CrLfLines(DropLines(kCallerName, Bytes("9\0"
                                              "99"))),
       End::kSkipped},
      {"14 lines", CrLfLines(fourteen), End::kFailure, kPastEnd, "0004:001F"},
      {"14 lines, no CR LF after the last", WithoutLastCrLf(fourteen), End::kFailure, kPastEnd,
       "0004:001F"},
      {"byte 26 where line 15 would begin", CrLfLines(fourteen) + "\x1a" + "100\r\n", End::kFailure,
       kPastEnd, "0004:001F"},
      {"byte 26 inside line 5", CrLfLines(cut_at_line5), End::kFailure, kPastEnd, "0004:0016"},
      {"LF-only lines read as one line", lf_only, End::kFailure, kPastEnd, "0004:0012"},
      {"missing Door.Sys", std::nullopt, End::kFailure, "File not found", "0004:0001"},
      {"byte 26 after line 15", CrLfLines(fifteen) + "\x1a" + "garbage\r\n", End::kRecorded},
      {"garbage after line 15",
       CrLfLines(fifteen) + Bytes("\n\n\r\0\xff\x1a\r\n") + std::string(70000, 'x'),
       End::kRecorded},
      {"25-byte name cut to 20 in the record",
       CrLfLines(DropLines("ABCDEFGHIJKLMNOPQRSTUVWXY", "100")), End::kRecorded, "", "",
       StoredRecord("ABCDEFGHIJKLMNOPQRST", kCallerBps, kCallerFrom)},
      {"empty name", CrLfLines(DropLines("", "100")), End::kRecorded, "", "",
       StoredRecord("", kCallerBps, kCallerFrom)},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.File("KELDRIX.CFG"), kCallerConfig);
    if (c.drop) WriteFileBytes(dir.File("Door.Sys"), *c.drop);
    ExpectedEnd want;
    want.end = c.end;
    want.message = c.message;
    want.address = c.address;
    want.record = c.record;
    RunAndExpectEnd(dir.Path(), want);
  }
}

// ---------------------------------------------------------------------------------------------
// A configuration file or directory the program may not use. Root ignores file modes, so these
// runs switch to nobody with setpriv.

class AsNobodyEndToEndTest : public ::testing::Test {
 protected:
  // A skip in here keeps the test body from running, so the tests need no check of their own for
  // whether nobody can be used.
  void SetUp() override {
    const std::string why_not = WhyNotAsNobody();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    // The copy lies in bin_dir_ and not in dir_, so it appears in no snapshot of the directory
    // under test.
    binary_ = CopyForNobody(KeldrixBinary(), bin_dir_.Path());
    // Proof that nobody is refused a file of mode 000.
    WriteFileBytes(bin_dir_.File("probe"), "x");
    chmod(bin_dir_.File("probe").c_str(), 0);
    RunResult probe = RunCommand(bin_dir_.Path(), AsNobody({"/bin/cat", "probe"}));
    // Either sign means that file modes do not hold nobody back here, and the expected refusals
    // would not happen.
    if (probe.Stdout == "x" || probe.ExitStatus == 0) {
      GTEST_SKIP() << "nobody can still read a file of mode 000";
    }
  }

  RunResult RunProgramAsNobody() { return RunCommand(dir_.Path(), AsNobody({binary_})); }

  TempDir bin_dir_;
  TempDir dir_;
  std::string binary_;
};

// An open for reading that fails for whatever reason leads to CreateDefaultConfig, not just a
// missing file. Here its open for appending is refused as well, at action 0x22, so the run ends
// and the existing file keeps its bytes.
TEST_F(AsNobodyEndToEndTest, UnreadableConfigIsNotReplaced) {
  // Everyone may create files here, so only the mode of the configuration file itself can cause
  // the refusal.
  chmod(dir_.Path().c_str(), 0777);
  LayOut(dir_.Path(), {{"KELDRIX.CFG", kCallerConfig},
                       {"Door.Sys", DropFile(kCallerName, kCallerBps, kCallerFrom, "100")}});
  chmod(dir_.File("KELDRIX.CFG").c_str(), 0);
  chmod(dir_.File("Door.Sys").c_str(), 0644);
  Files before = Snapshot(dir_.Path());
  RunResult result = RunProgramAsNobody();
  // The trap runs, and its append open of the existing file is refused.
  ExpectedEnd want{End::kFailure, "Path/File access error", "0003:0022"};
  ExpectEnd(before, dir_.Path(), result, want);
  // The mode is checked apart from the bytes: if it is still 000, the run has not given the file
  // new rights.
  struct stat st;
  ASSERT_EQ(stat(dir_.File("KELDRIX.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
}

TEST_F(AsNobodyEndToEndTest, DefaultConfigThatCannotBeCreated) {
  WriteFileBytes(dir_.File("Door.Sys"), DropFile(kCallerName, kCallerBps, kCallerFrom, "100"));
  chmod(dir_.File("Door.Sys").c_str(), 0644);
  // Mode 0555 lets nobody enter and list the directory but not add a file to it.
  chmod(dir_.Path().c_str(), 0555);
  Files before = Snapshot(dir_.Path());
  RunResult result = RunProgramAsNobody();
  // The address is the same as for the unreadable file, because the open for appending is also
  // what creates a missing one.
  ExpectedEnd want{End::kFailure, "Path/File access error", "0003:0022"};
  ExpectEnd(before, dir_.Path(), result, want);
}

}  // namespace
}  // namespace keldrix
