// keldrix-logon end to end: the command line, the exit statuses and the log line of each
// outcome, the lookup of keldrix and the lock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/lock.h"
#include "testing/logon_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace keldrix::logon::testing {
namespace {

namespace fs = std::filesystem;

const std::string kUsageLine =
    std::string(
        "usage: keldrix-logon [-w SECONDS] [-l LOGFILE] [-u] [-t] [-c] DROPFILE "
        "DIRECTORY") +
    (OnWindows() ? "\r\n" : "\n");

TEST_F(LogonTest, AUsageErrorGivesTheUsageAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"drop"},
      {"drop", "dir", "extra"},
      {"", "dir"},
      {"drop", ""},
      {"-w"},
      {"-w", "x", "drop", "dir"},
      {"-w", "1.5s", "drop", "dir"},
      {"-w", "-2", "drop", "dir"},
      {"-w", ".", "drop", "dir"},
      {"-l", "", "drop", "dir"},
      {"-p", "keldrix", "drop", "dir"},
      {"--help", "drop", "dir"},
      {"--version", "--help"},
      {"-x", "drop", "dir"},
      {"-ux", "drop", "dir"},
      {"--", "-t", "drop", "dir"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::string shown;
    for (const std::string& a : arguments) shown += "[" + a + "]";
    const RunResult run = RunCompanion(arguments, Root());
    EXPECT_EQ(run.ExitStatus, 2) << shown;
    EXPECT_EQ(run.Stderr, kUsageLine) << shown;
    EXPECT_EQ(run.Stdout, "") << shown;
  }
  EXPECT_EQ(Names(Shared()), std::vector<std::string>{"KELDRIX.CFG"});
}

// A file a case puts into the scratch tree beyond the common ones (or in place of one):
// its path relative to the tree, and its bytes.
struct ExtraFile {
  std::string Path;
  std::string Bytes;
};

struct OutcomeCase {
  const char* What;
  std::vector<ExtraFile> Files;
  std::vector<std::string> Options;
  std::string DropFile;  // as given
  std::string Directory;
  int Status;
  std::string Outcome;
  bool Recorded;  // the caller is record 10 afterwards
};

TEST_F(LogonTest, EachOutcomeHasItsStatusAndLogLine) {
  const std::string dir(kSharedDir);
  const std::string drop(kDropPath);
  const std::vector<OutcomeCase> cases = {
      {"a recorded caller", {}, {}, drop, dir, 0, "recorded", true},
      {"a skip-listed caller",
       {{drop, DropFile("Ann Lee", "2400", "Springfield", "255")}},
       {},
       drop,
       dir,
       0,
       "skipped: security level \"255\" is on the skip list",
       false},
      {"a drop file of three lines",
       {{drop, "a\nb\nc\n"}},
       {},
       drop,
       dir,
       3,
       "keldrix failed: Input past end of file at 0004:0014",
       false},
      {"the scene's directory is missing",
       {{dir + "/KELDRIX.CFG", CrLfLines({"Test BBS", "missing/KELDRIX.RIP"})}},
       {},
       drop,
       dir,
       3,
       "keldrix failed: Path not found at 0008:0002",
       true},
      {"no drop file", {}, {}, "node 1/door.sys.missing", dir, 1, "no drop file", false},
      {"no directory", {}, {}, drop, "no such dir", 1, "no directory", false},
      {"the directory is a file",
       {{"node 1/a file", "x"}},
       {},
       drop,
       "node 1/a file",
       1,
       "no directory",
       false},
      {"the drop file is the directory's Door.Sys",
       {{dir + "/Door.Sys", DropFile("Ann Lee", "2400", "Springfield", "10")}},
       {},
       dir + "/Door.Sys",
       dir,
       1,
       "the drop file is Door.Sys in the directory itself: keep the BBS's drop file out of the "
       "directory",
       false},
      {"options grouped and joined", {}, {"-uw5", "--"}, drop, dir, 0, "recorded", true},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.What);
    FreshTree();
    for (const ExtraFile& file : c.Files) WriteFileBytes(Root() + "/" + file.Path, file.Bytes);
    const std::vector<std::string>& options = c.Options;
    const std::string before =
        PathExists(Shared("Door.Sys")) ? ReadFileBytes(Shared("Door.Sys")) : "";
    const RunResult run = Logon(options, {}, c.DropFile, c.Directory);
    EXPECT_EQ(run.ExitStatus, c.Status);
    EXPECT_EQ(run.Stdout, "");
    ExpectLogLine(run, c.Directory, c.DropFile, c.Outcome);
    if (c.Recorded) {
      EXPECT_EQ(Record(10), StoredRecord("Ann Lee", "2400", "Springfield"));
    } else {
      EXPECT_FALSE(PathExists(Shared("Keldrix.dat")));
    }
    if (before.empty()) {
      EXPECT_FALSE(PathExists(Shared("Door.Sys")));
    } else {
      EXPECT_EQ(ReadFileBytes(Shared("Door.Sys")), before);  // the BBS's file is untouched
    }
  }
}

// A path on the command line may hold letters beyond ASCII. On Windows the command line is
// UTF-16, and the companion reads it in the OEM code page, as the programs read every path: the
// name "n\u00f6de 1" is spelt "n\x94de 1" there (code page 437).
TEST_F(LogonTest, ACommandLinePathBeyondAsciiNamesTheDirectoryItSpells) {
  const fs::path node = fs::path(Root()) / fs::path(u8"n\u00f6de 1");
  fs::create_directories(node);
  std::ofstream(node / "DOOR.SYS", std::ios::binary) << DropFile("Kim Lee", "2400", "Oslo", "10");
  const std::string drop = OnWindows() ? "n\x94"
                                         "de 1/DOOR.SYS"
                                       : "n\xc3\xb6"
                                         "de 1/DOOR.SYS";
  const RunResult run = Logon({}, {}, drop);
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, kSharedDir, drop, "recorded");
  EXPECT_EQ(Record(10), StoredRecord("Kim Lee", "2400", "Oslo"));
}

TEST_F(LogonTest, ADirectoryNamedDashIsEnteredAsItStands) {
  fs::create_directories(Root() + "/-");
  WriteFileBytes(Root() + "/-/KELDRIX.CFG", kConfig);
  const RunResult run = Logon({}, {"CDPATH=" + Shared()}, kDropPath, "-");
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, "-", kDropPath, "recorded");
  EXPECT_EQ(ReadFileBytes(Root() + "/-/Keldrix.dat").substr(9 * 46),
            StoredRecord("Ann Lee", "2400", "Springfield"));
  EXPECT_FALSE(PathExists(Shared("Keldrix.dat")));
}

TEST_F(LogonTest, ANodeThatFindsTheLockHeldWaitsAsLongAsMinusWSays) {
  // The lock is held here, as another node's run would hold it.
  WriteFileBytes(Shared("Keldrix.lck"), "");
  DirectoryLock held;
  FileErrorKind error = FileErrorKind::kNone;
  const std::string lock_file = Shared("Keldrix.lck");
  ASSERT_EQ(TakeDirectoryLock(lock_file, 0, &held, &error), LockResult::kTaken);
  for (const std::string wait : {"0", "0.3"}) {
    SCOPED_TRACE(wait);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = Logon({"-w", wait});
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.ExitStatus, 1);
    ExpectLogLine(run, kSharedDir, kDropPath,
                  "the directory is in use by another node (waited " + wait + " s)");
    EXPECT_GE(waited, std::stod(wait));
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
    EXPECT_FALSE(PathExists(Shared("Keldrix.dat")));
  }
  ReleaseDirectoryLock(&held);
  const RunResult run = Logon({"-w", "0"});
  EXPECT_EQ(run.ExitStatus, 0);
}

TEST_F(LogonTest, ADirectoryTheBbsUserCannotEnterOrWriteIsSaidSo) {
  if (OnWindows()) {
    GTEST_SKIP() << "wine lets root (as the tests run) into any directory";
  }
#ifndef _WIN32
  const std::string why_not = ::keldrix::testing::WhyNotAsNobody();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  chmod(Root().c_str(), 0755);
  chmod(Node().c_str(), 0755);
  chmod(Node("DOOR.SYS").c_str(), 0644);
  struct Case {
    mode_t Mode;  // of the shared directory
    std::string Outcome;
  };
  const Case cases[] = {
      {0000, "cannot enter the directory: access refused"},
      {0555, "cannot lock the directory: Keldrix.lck: access refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    chmod(Shared().c_str(), c.Mode);
    RunningChild running;
    const std::vector<std::string> argv = ::keldrix::testing::AsNobody(
        {LogonBinary(), std::string(kDropPath), std::string(kSharedDir)});
    keldrix::testing::StartChild(&running, argv[0], {argv.begin() + 1, argv.end()}, Root());
    const RunResult run = FinishChild(&running);
    chmod(Shared().c_str(), 0755);
    EXPECT_EQ(run.ExitStatus, 1);
    ExpectLogLine(run, kSharedDir, kDropPath, c.Outcome);
    EXPECT_EQ(Names(Shared()), std::vector<std::string>{"KELDRIX.CFG"});
  }
#endif
}

TEST_F(LogonTest, TheLogLineGivesTheLocalTimeWithItsOffsetAndEscapesWhatItQuotes) {
  if (OnWindows()) {
    GTEST_SKIP() << "the time zone of a Windows program comes from the system, not from TZ";
  }
  const std::string odd = "odd \"dir\\\t";
  std::filesystem::create_directories(Root() + "/" + odd);
  WriteFileBytes(Root() + "/" + odd + "/KELDRIX.CFG", kConfig);
  for (const auto& [zone, offset] : {std::pair<std::string, std::string>{"UTC0", "+00:00"},
                                     {"XYZ-05:30", "+05:30"},
                                     {"ABC+03", "-03:00"}}) {
    SCOPED_TRACE(zone);
    const RunResult run = Logon({}, {"TZ=" + zone}, kDropPath, odd);
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectLogLine(run, "odd \\x22dir\\x5C\\x09", kDropPath, "recorded");
    EXPECT_EQ(run.Stderr.substr(19, 6), offset);
  }
}

}  // namespace
}  // namespace keldrix::logon::testing
