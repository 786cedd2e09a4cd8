// keldrix-logon end to end: the command line, the exit statuses and the log line of each
// outcome, the lookup of keldrix and the lock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "log_line.h"
#include "platform/lock.h"
#include "testing/logon_fixture.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keldrix::logon::testing {
namespace {

namespace fs = std::filesystem;

// The line end follows the system because tests compare this with the raw bytes of the standard
// error. The -l test below also expects it as the tail of a logged usage error, so one constant
// pins both forms.
const std::string kUsageLine =
    std::string(
        "usage: keldrix-logon [-w SECONDS] [-l LOGFILE] [-j CALLFILE] [-W WEBDIR] [-s LEVEL] "
        "[-u] [-t] [-c] DROPFILE DIRECTORY") +
    (OnWindows() ? "\r\n" : "\n");

// Each command line has to be refused before the program goes near the shared directory. That is
// why the last check finds KELDRIX.CFG alone there: no lock file, no Door.Sys and no history.
TEST_F(LogonTest, AUsageErrorGivesTheUsageAndStatus2) {
  // The less obvious entries: -1 is the one negative wait accepted, so "-2" fails. "-ux" joins a
  // known flag to an unknown one. After "--" the "-t" counts as an operand, which makes three
  // operands where two are needed. An empty operand or option value is as wrong as a missing one.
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
      {"-j", "", "drop", "dir"},
      {"-W", "", "drop", "dir"},
      {"drop", "dir", "-W"},
      {"-s", "9x", "drop", "dir"},
      {"-s", "-1", "drop", "dir"},
      {"-p", "keldrix", "drop", "dir"},
      {"--help", "drop", "dir"},
      {"--version", "--help"},
      {"-x", "drop", "dir"},
      {"-ux", "drop", "dir"},
      {"--", "-t", "drop", "dir"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    // Brackets keep empty arguments visible in a failure message: {"", "dir"} shows as [][dir].
    std::string shown;
    for (const std::string& a : arguments) shown += "[" + a + "]";
    const RunResult run = RunCompanion(arguments, Root());
    EXPECT_EQ(run.ExitStatus, 2) << shown;
    EXPECT_EQ(run.Stderr, kUsageLine) << shown;
    EXPECT_EQ(run.Stdout, "") << shown;
  }
  // Checked once after the loop, since a file left by any of the runs would still be here.
  EXPECT_EQ(Names(Shared()), std::vector<std::string>{"KELDRIX.CFG"});
}

// Where the standard streams are the caller's terminal (ENiGMA's io: stdio), a command line
// that went wrong must reach the sysop's log, not the caller: once -l has been read, the usage
// error is a log line there and nothing reaches the standard streams.
TEST_F(LogonTest, WithMinusLAUsageErrorGoesToTheLogFileOnly) {
  // An absolute path, and part of the expected text as well, because the logged usage error quotes
  // the arguments back as they were given.
  const std::string log = Root() + "/keldrix.log";
  struct Case {
    std::vector<std::string> Arguments;
    std::string Said;  // after the time; empty: the usage on the standard error instead
  };
  // Options are read from left to right, so -l counts only when it stands before the mistake. In
  // "-tl" the joined l takes the next argument as its file. "{dropFilePath}" stands for a
  // placeholder that the BBS did not fill in; it arrives as a third operand.
  const std::vector<Case> cases = {
      {{"-l", log, "-t", "-x", "drop", "dir"},
       R"( keldrix-logon: usage error: unknown option "-x"; the arguments were "-l" ")" + log +
           R"(" "-t" "-x" "drop" "dir"; )"},
      {{"-tl", log, "drop", "dir", "{dropFilePath}"},
       " keldrix-logon: usage error: DROPFILE and DIRECTORY are needed, and nothing after them "
       R"((3 operands); the arguments were "-tl" ")" +
           log + R"(" "drop" "dir" "{dropFilePath}"; )"},
      {{"-l", log, "-w", "5s", "drop", "dir"},
       R"( keldrix-logon: usage error: -w "5s" is neither seconds nor -1; the arguments were "-l" ")" +
           log + R"(" "-w" "5s" "drop" "dir"; )"},
      {{"-l", log, "-s"},
       R"( keldrix-logon: usage error: -s needs a value; the arguments were "-l" ")" + log +
           R"(" "-s"; )"},
      {{"-l", log, "-W", "", "drop", "dir"},
       R"( keldrix-logon: usage error: -W names no directory; the arguments were "-l" ")" + log +
           R"(" "-W" "" "drop" "dir"; )"},
      // The error comes before -l is read, or -l names a file that cannot be opened.
      {{"-x", "-l", log, "drop", "dir"}, ""},
      {{"-l", Root() + "/no/such/dir/log", "-x", "drop", "dir"}, ""},
  };
  // The trace below reads the first two arguments, so a case added here needs at least two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments[0] + " " + c.Arguments[1]);
    // The log is appended to, so a line left by the case before would shift the offsets checked
    // below. It would also make the check that no log exists fail.
    fs::remove(log);
    const RunResult run = RunCompanion(c.Arguments, Root());
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Stdout, "");
    // With no usable log the error falls back to the standard error, in the same form as without
    // -l, and no log file may appear.
    if (c.Said.empty()) {
      EXPECT_EQ(run.Stderr, kUsageLine);
      EXPECT_FALSE(fs::exists(log));
      continue;
    }
    EXPECT_EQ(run.Stderr, "");
    const std::string line = ReadFileBytes(log);
    // The time takes 25 characters: 19 of date and time, then 6 of offset such as +05:30. The
    // assertion comes first because substr(25) throws on a shorter line, which would hide what was
    // really written.
    ASSERT_GT(line.size(), 25u);
    EXPECT_TRUE(IsLocalTime(std::string_view(line).substr(0, 25))) << line;
    EXPECT_EQ(line.substr(25), c.Said + kUsageLine);
  }
}

// A KELDRIX.CFG saved with LF line ends, as editors on Linux and some on Windows save it: the
// log line says how to mend it in the system's own way, never a Linux command on Windows.
TEST_F(LogonTest, AnLfOnlyKeldrixCfgIsToldTheWayToMendItOnItsOwnSystem) {
  WriteFileBytes(Shared("KELDRIX.CFG"), "Test BBS\nKELDRIX.RIP\n");
  const RunResult run = Logon({});
  // Status 3, not 1: the lock and the copy succeeded and it was one of keldrix's own steps that
  // failed.
  EXPECT_EQ(run.ExitStatus, 3);
  ExpectLogLine(
      run, kSharedDir, kDropPath,
      std::string("keldrix failed: Input past end of file at 0003:0012: KELDRIX.CFG has no line "
                  "2: when its lines end in LF alone, convert them to CR LF (") +
          (OnWindows() ? "in PowerShell: (Get-Content -Encoding Oem KELDRIX.CFG) | Set-Content "
                         "-Encoding Oem KELDRIX.CFG"
                       : "unix2dos KELDRIX.CFG") +
          "); else write the scene path on line 2");
}

// Files of the shared directory that the run cannot use (here a directory where each file goes,
// which every system refuses to every user): the log line says what to do in the system's own
// words, and on Windows never a run as root, an owner to give the file to or a file-size limit.
TEST_F(LogonTest, AFileTheRunCannotUseIsToldTheWayToMendItOnItsOwnSystem) {
  struct Case {
    const char* Directory;  // made where the file goes
    std::string Linux;      // the outcome on Linux
    std::string Windows;    // and on Windows
  };
  // The three names are met at different steps of the run, hence the three different addresses in
  // the messages. A name added here needs both texts, since only the one for the running system is
  // compared.
  const Case cases[] = {
      {"KELDRIX.CFG",
       "keldrix failed: Path/File access error at 0003:0022: KELDRIX.CFG can be neither read nor "
       "written by the user the BBS runs as, and is left as it is: let that user read it (a "
       "KELDRIX.CFG made by root or another user is the usual cause), or for a new one write the "
       "shared directory",
       "keldrix failed: Path/File access error at 0003:0022: KELDRIX.CFG can be neither read nor "
       "written by the user the BBS runs as, and is left as it is: let that user read it (in the "
       "Security tab of its Properties: a file moved there from another account's folder keeps "
       "that folder's access list), or for a new one write the shared directory"},
      {"Keldrix.dat",
       "keldrix failed: Path/File access error at 0006:0001: Keldrix.dat cannot be opened for "
       "writing by the user the BBS runs as: give it and the shared directory to that user (a run "
       "as root leaves Keldrix.dat root's)",
       "keldrix failed: Path/File access error at 0006:0001: Keldrix.dat cannot be opened for "
       "writing by the user the BBS runs as: clear its read-only attribute (attrib -r "
       "Keldrix.dat), and let that user modify it and the shared directory (in the Security tab "
       "of their Properties)"},
      {"KELDRIX.RIP",
       "keldrix failed: Path/File access error at 0008:0002: the scene file at the path of line 2 "
       "of KELDRIX.CFG cannot be written by the user the BBS runs as, or the path names a "
       "directory or device: give the file and its directory to that user, or correct line 2",
       "keldrix failed: Path/File access error at 0008:0002: the scene file at the path of line 2 "
       "of KELDRIX.CFG cannot be written by the user the BBS runs as, or the path names a "
       "directory or device: clear a read-only scene's attribute (attrib -r), let that user "
       "modify the file and its directory (in the Security tab of their Properties), or correct "
       "line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Directory);
    // A directory left by the case before would stop the run at an earlier step than the one this
    // case is about.
    FreshTree();
    // The fresh tree already holds KELDRIX.CFG as a plain file, and create_directories fails where
    // a file has the name. The other two names do not exist yet.
    if (std::string_view(c.Directory) == "KELDRIX.CFG") fs::remove(Shared("KELDRIX.CFG"));
    fs::create_directories(Shared(c.Directory));
    const RunResult run = Logon({});
    EXPECT_EQ(run.ExitStatus, 3);
    ExpectLogLine(run, kSharedDir, kDropPath, OnWindows() ? c.Windows : c.Linux);
  }
}

TEST_F(LogonTest, HelpAndVersionAreWrittenOnTheStandardOutput) {
  // LF on both systems, unlike kUsageLine, whose end on the standard error is CR LF on Windows.
  const std::string line_end = "\n";
  RunResult run = RunCompanion({"--version"}, Root());
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stdout, "keldrix-logon " KELDRIX_VERSION + line_end);
  EXPECT_EQ(run.Stderr, "");
  run = RunCompanion({"--help"}, Root());
  // Only the first line and the start of the -w entry are compared, so the rest of the help can be
  // reworded without touching this test.
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(
      run.Stdout.substr(0, run.Stdout.find('\n') + 1),
      "usage: keldrix-logon [-w SECONDS] [-l LOGFILE] [-j CALLFILE] [-W WEBDIR] [-s LEVEL] [-u] "
      "[-t] [-c] DROPFILE DIRECTORY\n");
  // The default of 30 named here is the one that
  // WithoutMinusWANodeWaits30SecondsForAHeldLockAndSaysSo measures by the clock.
  EXPECT_NE(run.Stdout.find("\n  -w SECONDS  wait at most SECONDS for another node (default 30"),
            std::string::npos);
  EXPECT_EQ(run.Stderr, "");
  EXPECT_EQ(Names(Shared()), std::vector<std::string>{"KELDRIX.CFG"});
}

TEST(LogLineTest, QuotedEscapesControlsC1BytesBackslashAndTheQuote) {
  // Bytes 0x80 to 0x9F are escaped one by one, even as the second half of a UTF-8 character: C2 9B
  // keeps its C2. From 0xA0 on they stay. A backslash is escaped only before x or X, where it
  // could be read as the start of an escape, so ordinary Windows paths stay readable. The explicit
  // length 5 is needed because a NUL would otherwise end the literal.
  const struct {
    std::string In;
    std::string Out;
  } cases[] = {
      {"plain /path", "\"plain /path\""},
      {std::string("a\0b\x1F\x7F", 5), "\"a\\x00b\\x1F\\x7F\""},
      {"csi \xC2\x9B and \x9B, \x80 and \x9F", "\"csi \xC2\\x9B and \\x9B, \\x80 and \\x9F\""},
      {"\xA0\xC3\xBC stay", "\"\xA0\xC3\xBC stay\""},
      {"C:\\BBS \\x22 \"q\"", "\"C:\\BBS \\x5Cx22 \\x22q\\x22\""},
      {"\\\\server\\share\\Xfer\\", "\"\\\\server\\share\\x5CXfer\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.In), c.Out) << c.In;
}

// The program is run twice on one log, once with a relative name and once with an absolute one.
// Both lines must land in the same file, after what was there.
TEST_F(LogonTest, WithMinusLTheLineGoesToTheLogFileAndNothingToTheStreams) {
  const std::string log = Root() + "/logs/keldrix.log";
  std::filesystem::create_directories(Root() + "/logs");
  // These 16 bytes must survive: they show that the log is opened for appending and not emptied.
  WriteFileBytes(log, "an earlier line\n");
  // The relative name counts from the starting directory. Were the log opened after the shared
  // directory is entered, "logs/keldrix.log" would be looked for in there.
  for (const std::string& given : {std::string("logs/keldrix.log"), log}) {
    SCOPED_TRACE(given);
    const RunResult run = Logon({"-l", given});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stdout, "");
    EXPECT_EQ(run.Stderr, "");
  }
  const std::string text = ReadFileBytes(log);
  const std::string line_end = OnWindows() ? "\r\n" : "\n";
  const std::string rest =
      " keldrix-logon: \"shared dir\" \"node 1/DOOR.SYS\": recorded" + line_end;
  // The earlier line is 16 bytes, and each run adds a time of 25 characters and then `rest`.
  // Asserting the total first keeps the substr offsets below inside the text and rules out
  // anything extra.
  ASSERT_EQ(text.size(), 16 + 2 * (25 + rest.size()));
  EXPECT_EQ(text.substr(0, 16), "an earlier line\n");
  EXPECT_EQ(text.substr(16 + 25, rest.size()), rest);
  EXPECT_EQ(text.substr(16 + 25 + rest.size() + 25), rest);
  // The newest caller is record 10 and moves the one before it up to 9. Finding the caller in
  // record 9 therefore shows that both runs were recorded.
  EXPECT_EQ(Record(9), StoredRecord("Ann Lee", "2400", "Springfield"));
}

TEST_F(LogonTest, ALogFileThatCannotBeOpenedLosesNoCallerAndTheLineSaysSo) {
  // A directory stands where the log file should be. Windows reports that as refused access and
  // Linux as something other than a regular file, hence the two expected texts.
  std::filesystem::create_directories(Root() + "/a dir");
  const RunResult run = Logon({"-l", "a dir"});
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stdout, "");
  // The note about the log follows the outcome on the same line. With no log open, that line goes
  // to the standard error, where this check reads it.
  ExpectLogLine(run, kSharedDir, kDropPath,
                std::string("recorded; the log file \"a dir\" cannot be opened: ") +
                    (OnWindows() ? "access refused" : "not a regular file"));
  EXPECT_EQ(Record(10), StoredRecord("Ann Lee", "2400", "Springfield"));
}

TEST_F(LogonTest, ADropFileLongerThan64KibBeforeLine15EndsIsRefused) {
  const std::string long_line(64 * 1024, 'x');
  struct Case {
    const char* What;
    std::string Bytes;
    int Status;
    std::string Outcome;
  };
  const Case cases[] = {
      {"a line 15 past the limit", "1\n2\n3\n4\n5\n6\n7\n8\n9\nAnn\nTown\n\n\n\n" + long_line, 1,
       "the drop file is longer than 64 KiB before its line 15 ends: no DOOR.SYS is"},
      {"a long tail after line 15",
       DropFile("Ann Lee", "2400", "Springfield", "10") + std::string(100 * 1024, 'y'), 0,
       "recorded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FreshTree();
    WriteFileBytes(Node("DOOR.SYS"), c.Bytes);
    const RunResult run = Logon();
    EXPECT_EQ(run.ExitStatus, c.Status);
    ExpectLogLine(run, kSharedDir, kDropPath, c.Outcome);
    // Holds for both outcomes: the refused copy leaves nothing under the name, and the recorded
    // run removes its copy at the end.
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
  }
}

#ifndef _WIN32
// -t reads only the ten records of the history, however long the file: a 2 GiB sparse one.
TEST_F(LogonTest, MinusTBesideAHugeHistoryReadsOnlyItsTenRecords) {
  const int fd = open(Shared("Keldrix.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate extends the file with zeros that take up no disk blocks. The off_t matters: 2 << 30
  // is 2147483648, one more than a 32-bit int can hold.
  ASSERT_EQ(ftruncate(fd, off_t{2} << 30), 0);
  close(fd);
  const std::string peak = Root() + "/peak";
  RunningChild running;
  // time writes the peak memory, in KiB, to the file `peak`. timeout ends a run that takes more
  // than 10 seconds, and its own exit status then fails the check for 0 below.
  keldrix::testing::StartChild(&running, "/usr/bin/time",
                               {"-f", "%M", "-o", peak, "/usr/bin/timeout", "10", LogonBinary(),
                                "-t", std::string(kDropPath), std::string(kSharedDir)},
                               Root());
  const RunResult run = FinishChild(&running);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_NE(run.Stderr.find(": recorded; screens "), std::string::npos) << run.Stderr;
#if !defined(__SANITIZE_ADDRESS__) && !defined(KELDRIX_EMULATED)
  // The leading "0" turns an empty file into the number 0, which fails the next check, where
  // std::stol alone would throw. Under the address sanitizer or an emulator the figure would not
  // be the program's own, so it is not judged there.
  const long peak_kib = std::stol("0" + ReadFileBytes(peak));
  EXPECT_GT(peak_kib, 0);
  // 16 MiB is far above what ten records need and far below the 2 GiB of the file, so reading the
  // history whole cannot pass.
  EXPECT_LT(peak_kib, 16 * 1024) << "KiB at the peak of the run";
#endif
}

// Opening a FIFO that has no writer can block for good, and /dev/zero never ends. The kind of file
// must therefore be settled before anything is read, also when a link leads to it.
TEST_F(LogonTest, ADropFileThatIsNotARegularFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((Root() + "/fifo").c_str(), 0666), 0);
  std::filesystem::create_directories(Root() + "/dir");
  std::filesystem::create_symlink("/dev/zero", Root() + "/zero link");
  for (const std::string drop : {"fifo", "/dev/zero", "dir", "zero link"}) {
    SCOPED_TRACE(drop);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = Logon({}, {}, drop);
    // The time limit is what catches a blocking open; the message alone would not tell a quick
    // refusal from a slow one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(run.ExitStatus, 1);
    ExpectLogLine(run, kSharedDir, drop,
                  "the drop file is not a regular file (a device, a FIFO or a directory)");
  }
  // The drop file is opened before the shared directory is entered, so a refusal here leaves not
  // even a lock file.
  EXPECT_EQ(Names(Shared()), std::vector<std::string>{"KELDRIX.CFG"});
}
#endif

TEST_F(LogonTest, MinusSSkipsByLevelAndMinusJWritesACallLogWithoutThePhonesOrPassword) {
  const std::string calls = Root() + "/calls.jsonl";
  struct Case {
    const char* What;
    std::vector<std::string> Options;
    std::string Level;
    std::string Outcome;
    bool Recorded;
  };
  // Levels are compared as digits without leading zeros, first by length and then by text. "0090"
  // becomes "90", which equals 90 and is skipped; -s 090 is likewise shown as 90. With -s 300,
  // "255" is lower and goes on to the steps, whose own skip list then stops it. "95a" is not a
  // number, so -s leaves it alone.
  const Case cases[] = {
      {"a sysop at 95",
       {"-s", "90"},
       "95",
       "skipped: security level \"95\" is at least -s 90",
       false},
      {"a caller at 10", {"-s", "90"}, "10", "recorded", true},
      {"leading zeros",
       {"-s", "090"},
       "0090",
       "skipped: security level \"0090\" is at least -s 90",
       false},
      {"not a whole number", {"-s", "90"}, "95a", "recorded", true},
      {"the skip list still applies",
       {"-s", "300"},
       "255",
       "skipped: security level \"255\" is on the skip list",
       false},
  };
  // The call log grows by one line in each case, as it is not removed between them; this count
  // finds the newest line.
  int line_count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // With the old history gone, whether the file exists after the run tells if this case recorded
    // its caller.
    std::filesystem::remove(Shared("Keldrix.dat"));
    // The quotes, angle brackets and ampersand exercise the JSON escapes. 0x81 is u with diaeresis
    // in code page 437 and must come out as the UTF-8 pair C3 BC.
    WriteDrop("Ann \"Q\" <Lee> & Co", "2400", "Z\x81rich", c.Level);
    std::vector<std::string> options = c.Options;
    options.insert(options.end(), {"-j", calls});
    const RunResult run = Logon(options);
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectLogLine(run, kSharedDir, kDropPath, c.Outcome);
    EXPECT_EQ(PathExists(Shared("Keldrix.dat")), c.Recorded);
    ++line_count;
    const std::string text = ReadFileBytes(calls);
    const std::string line_end = OnWindows() ? "\r\n" : "\n";
    std::size_t start = 0;
    // Steps over the lines of the earlier cases: in the third case line_count is 3, so two line
    // ends are passed. Taking everything after that also shows that this run wrote just one line.
    for (int k = 1; k < line_count; ++k) start = text.find(line_end, start) + line_end.size();
    const std::string line = text.substr(start);
    // {"time":"<25 characters>","node":...}
    ASSERT_GT(line.size(), 36u);
    // {"time":" is 9 characters and the time itself 25, so the comparison below starts at 9 + 25 =
    // 34, on the quote that closes the time.
    EXPECT_EQ(line.substr(0, 9), "{\"time\":\"");
    // Quotes are the one thing in these outcomes that JSON escapes. A case whose outcome held a
    // backslash, an angle bracket or a control character would need more here.
    std::string outcome_json;
    for (const char ch : c.Outcome) {
      if (ch == '"') outcome_json += '\\';
      outcome_json += ch;
    }
    // Line 4 is "line 4", no node number, and "95a" is no level: neither is shown.
    EXPECT_EQ(line.substr(34),
              "\",\"node\":\"\",\"name\":\"Ann \\\"Q\\\" \\u003cLee\\u003e \\u0026 "
              "Co\",\"location\":\"Z\xC3\xBCrich\","
              "\"speed\":\"2400\",\"level\":\"" +
                  (c.Level == "95a" ? "" : c.Level) + "\",\"status\":0,\"outcome\":\"" +
                  outcome_json + "\"}" + line_end);
    for (const char* secret : {"line 12", "line 13", "line 14"}) {  // phones, password
      EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
  }
}

// A CR or LF inside a line of the drop file moves no line to another's place: the password
// (line 14) never becomes the security level, and nothing of lines 12 to 14 reaches the call
// log, the log line, the history or the screens. The call log shows the node and the level only
// when they are the short whole numbers they should be.
TEST_F(LogonTest, ACrOrLfInsideALineMovesNoLineAndThePasswordReachesNoOutput) {
  struct Case {
    const char* What;
    std::string Drop;
    std::string Node, Name, Level;  // as the call log shows them
  };
  // Lines 1 to 15 of a drop file with the given line end, line 10 and line 15.
  auto drop = [](std::string_view end, std::string_view name, std::string_view node,
                 std::string_view level) {
    std::string text = "COM1:" + std::string(end) + "2400" + std::string(end) + "8" +
                       std::string(end) + std::string(node) + std::string(end);
    for (int k = 5; k <= 9; ++k) text += "Y" + std::string(end);
    text += std::string(name) + std::string(end) + "Springfield" + std::string(end) + "555-0142" +
            std::string(end) + "555-0199" + std::string(end) + "SECRETPW" + std::string(end) +
            std::string(level) + std::string(end);
    // A line after the level keeps the file from ending exactly where the reading of it should
    // stop.
    return text + "line 16" + std::string(end);
  };
  const Case cases[] = {
      {"a CR alone in the name, CR LF lines", drop("\r\n", "Ann\rLee", "1", "10"), "1", "Ann Lee",
       "10"},
      {"an LF alone in the name, CR LF lines", drop("\r\n", "Ann\nLee", "2", "10"), "2", "Ann Lee",
       "10"},
      {"a CR in the name, LF lines", drop("\n", "Ann\rLee", "3", "10"), "3", "Ann Lee", "10"},
      {"CRs in the node and in the password, CR LF lines",
       [&] {
         // The password is split in place, so this case tries a stray CR in the very line that
         // must not leak.
         std::string text = drop("\r\n", "Ann Lee", "4\r2", "10");
         return text.replace(text.find("SECRETPW"), 8, "SECR\rETPW");
       }(),
       "", "Ann Lee", "10"},
      {"a node and a level that are no short numbers", drop("\r\n", "Ann Lee", "node 1", "123456"),
       "", "Ann Lee", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FreshTree();
    const std::string calls = Root() + "/calls.jsonl";
    const std::string log = Root() + "/keldrix.log";
    WriteFileBytes(Node("DOOR.SYS"), c.Drop);
    // -t, -l and -j together make the run write every kind of output that is searched below.
    const RunResult run = Logon({"-t", "-l", log, "-j", calls});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(Record(10), StoredRecord(c.Name, "2400", "Springfield"));
    const std::string line = ReadFileBytes(calls);
    ASSERT_GT(line.size(), 36u);
    // Cuts from the quote that closes the time up to the status, so the fields between are
    // compared as a whole and an extra one would show.
    EXPECT_EQ(line.substr(34, line.find(",\"status\"") - 34),
              "\",\"node\":\"" + c.Node + "\",\"name\":\"" + c.Name +
                  "\",\"location\":\"Springfield\",\"speed\":\"2400\",\"level\":\"" + c.Level +
                  "\"");
    for (const std::string& output :
         {line, ReadFileBytes(log), ReadFileBytes(Shared("Keldrix.dat")),
          ReadFileBytes(Shared("KELDRIX.RIP")), ReadFileBytes(Shared("KELDRIX.ANS")),
          ReadFileBytes(Shared("KELDRIX.ASC"))}) {
      // The two halves of the password are searched for apart, so they match whether it was kept
      // whole or split by the CR. "555-01" begins both phone numbers.
      for (const char* secret : {"SECR", "ETPW", "555-01"}) {
        EXPECT_EQ(output.find(secret), std::string::npos) << secret << " in " << output;
      }
    }
  }
}

// A file a case puts into the scratch tree beyond the common ones (or in place of one):
// its path relative to the tree, and its bytes.
struct ExtraFile {
  std::string Path;
  std::string Bytes;
};

// One run and what it must leave behind: the exit status, the log line and whether the history
// gained the caller.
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
  // A missing scene directory gives status 3 and yet a recorded caller, since the history is
  // written before the scene. A plain file given as the directory counts as no directory. In
  // "-uw5" the u stands alone and w takes the 5, and "--" ends the options.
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
       "keldrix failed: Input past end of file at 0004:0014: Door.Sys has fewer than 15 lines: "
       "have the BBS write the full DOOR.SYS, and run keldrix through keldrix-logon where its "
       "lines end in LF alone",
       false},
      {"the scene's directory is missing",
       {{dir + "/KELDRIX.CFG", CrLfLines({"Test BBS", "missing/KELDRIX.RIP"})}},
       {},
       drop,
       dir,
       3,
       "keldrix failed: Path not found at 0008:0002: a directory of the scene path, line 2 of "
       "KELDRIX.CFG, does not exist: correct line 2 or create the directory",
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
    // Written after the fresh tree, so a file with the same path as a common one replaces it.
    for (const ExtraFile& file : c.Files) WriteFileBytes(Root() + "/" + file.Path, file.Bytes);
    const std::vector<std::string>& options = c.Options;
    // Non-empty only in the case that puts a Door.Sys there itself. That file belongs to the BBS
    // and must outlive the refusal, whereas in the other cases no file of that name may be left.
    const std::string before =
        PathExists(Shared("Door.Sys")) ? ReadFileBytes(Shared("Door.Sys")) : "";
    const RunResult run = Logon(options, {}, c.DropFile, c.Directory);
    EXPECT_EQ(run.ExitStatus, c.Status);
    EXPECT_EQ(run.Stdout, "");
    ExpectLogLine(run, c.Directory, c.DropFile, c.Outcome);
    if (c.Recorded) {
      EXPECT_EQ(Record(10), StoredRecord("Ann Lee", "2400", "Springfield"));
    } else {
      // These cases stop before the history is written, so in a fresh tree the file must not even
      // exist.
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
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the program starts.
  std::ofstream(node / "DOOR.SYS", std::ios::binary) << DropFile("Kim Lee", "2400", "Oslo", "10");
  // The literals are split because a hex escape takes in every hex digit that follows: "\x94de"
  // would be read as one escape and not as a byte followed by "de".
  const std::string drop = OnWindows() ? "n\x94"
                                         "de 1/DOOR.SYS"
                                       : "n\xc3\xb6"
                                         "de 1/DOOR.SYS";
  const RunResult run = Logon({}, {}, drop);
  EXPECT_EQ(run.ExitStatus, 0);
  // 0x94 is in the range that the log line escapes.
  ExpectLogLine(run, kSharedDir, OnWindows() ? "n\\x94de 1/DOOR.SYS" : drop, "recorded");
  EXPECT_EQ(Record(10), StoredRecord("Kim Lee", "2400", "Oslo"));
}

// To a shell's cd, "-" means the previous directory, and CDPATH can send a relative name
// elsewhere. Here the name must mean the directory called "-" under the starting directory, and
// the last check shows that the one CDPATH offers was not used.
TEST_F(LogonTest, ADirectoryNamedDashIsEnteredAsItStands) {
  fs::create_directories(Root() + "/-");
  WriteFileBytes(Root() + "/-/KELDRIX.CFG", kConfig);
  const RunResult run = Logon({}, {"CDPATH=" + Shared()}, kDropPath, "-");
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, "-", kDropPath, "recorded");
  // A record is 46 bytes, so the tenth starts at 9 * 46 = 414. Taking the rest of the file also
  // shows that nothing follows it.
  EXPECT_EQ(ReadFileBytes(Root() + "/-/Keldrix.dat").substr(9 * 46),
            StoredRecord("Ann Lee", "2400", "Springfield"));
  EXPECT_FALSE(PathExists(Shared("Keldrix.dat")));
}

TEST_F(LogonTest, ANodeThatFindsTheLockHeldWaitsAsLongAsMinusWSays) {
  // The lock is held here, as another node's run would hold it.
  WriteFileBytes(Shared("Keldrix.lck"), "");
  // Taken by the test's own process, so the program started below meets it as it would meet
  // another node's.
  DirectoryLock held;
  FileErrorKind error = FileErrorKind::kNone;
  const std::string lock_file = Shared("Keldrix.lck");
  ASSERT_EQ(TakeDirectoryLock(lock_file, 0, &held, &error), LockResult::kTaken);
  // 0 gives up at the first refusal and 0.3 waits for part of a second. The message repeats the
  // value as it was typed, so it is kept as text and converted only for the comparison with the
  // clock.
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
    // The copy is made only under the lock, so a node that did not get it must leave no Door.Sys,
    // which could otherwise overwrite the copy of the node at work.
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
    EXPECT_FALSE(PathExists(Shared("Keldrix.dat")));
  }
  // Once the lock is let go, even a run that will not wait gets it. This shows that the refusals
  // above came from the held lock and from nothing else in the directory.
  ReleaseDirectoryLock(&held);
  const RunResult run = Logon({"-w", "0"});
  EXPECT_EQ(run.ExitStatus, 0);
}

// This test really takes half a minute, since it measures the default wait by the clock.
TEST_F(LogonTest, WithoutMinusWANodeWaits30SecondsForAHeldLockAndSaysSo) {
  DirectoryLock held;
  FileErrorKind error = FileErrorKind::kNone;
  ASSERT_EQ(TakeDirectoryLock(Shared("Keldrix.lck"), 0, &held, &error), LockResult::kTaken);
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = Logon();
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ReleaseDirectoryLock(&held);
  EXPECT_EQ(run.ExitStatus, 1);
  ExpectLogLine(run, kSharedDir, kDropPath,
                "the directory is in use by another node (waited 30 s)");
  EXPECT_GE(waited, 30.0);
  // The upper bound is loose on purpose, to allow for a slow machine, and still catches a wait
  // that starts over from the full 30 seconds.
  EXPECT_LT(waited, 60.0);
  EXPECT_FALSE(PathExists(Shared("Keldrix.dat")));
}

TEST_F(LogonTest, ADirectoryTheBbsUserCannotEnterOrWriteIsSaidSo) {
  if (OnWindows()) {
    GTEST_SKIP() << "wine lets root (as the tests run) into any directory";
  }
#ifndef _WIN32
  const std::string why_not = ::keldrix::testing::WhyNotAsNobody();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  // The other user needs search permission on each directory leading to the drop file and read
  // permission on the file itself. Otherwise the run would stop at the drop file and not at the
  // directory under test.
  chmod(Root().c_str(), 0755);
  chmod(Node().c_str(), 0755);
  chmod(Node("DOOR.SYS").c_str(), 0644);
  // The program as the BBS's user can reach it wherever the build is (under /root, say).
  const TempDir bin;
  const std::string logon = ::keldrix::testing::CopyForNobody(LogonBinary(), bin.Path());
  struct Case {
    mode_t Mode;  // of the shared directory
    std::string Outcome;
  };
  // Mode 0000 denies search, so the directory cannot be entered at all. Mode 0555 lets the run in
  // but not create a file, so it gets one step further and fails at the lock file.
  const Case cases[] = {
      {0000, "cannot enter the directory: access refused"},
      {0555, "cannot lock the directory: Keldrix.lck: access refused"},
  };
  for (const Case& c : cases) {
    // The mode is printed in decimal: 0555 appears in a failure message as 365.
    SCOPED_TRACE(c.Mode);
    chmod(Shared().c_str(), c.Mode);
    RunningChild running;
    // The helper may put another program in front, so the first element is what gets started and
    // the others become its arguments.
    const std::vector<std::string> argv =
        ::keldrix::testing::AsNobody({logon, std::string(kDropPath), std::string(kSharedDir)});
    keldrix::testing::StartChild(&running, argv[0], {argv.begin() + 1, argv.end()}, Root());
    const RunResult run = FinishChild(&running);
    // Restored before the checks, since listing the directory below needs access to it again.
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
  // A quote, a backslash and a tab. The backslash is not followed by an x in the name, so it stays
  // as it is, and the tab after it becomes \x09. That is why the expected text has two backslashes
  // in a row.
  const std::string odd = "odd \"dir\\\t";
  std::filesystem::create_directories(Root() + "/" + odd);
  WriteFileBytes(Root() + "/" + odd + "/KELDRIX.CFG", kConfig);
  // POSIX counts the offset in TZ westward, the opposite of the log line: XYZ-05:30 lies east of
  // UTC and gives +05:30, and ABC+03 gives -03:00. The half hour shows that the minutes are not
  // dropped.
  for (const auto& [zone, offset] : {std::pair<std::string, std::string>{"UTC0", "+00:00"},
                                     {"XYZ-05:30", "+05:30"},
                                     {"ABC+03", "-03:00"}}) {
    SCOPED_TRACE(zone);
    const RunResult run = Logon({}, {"TZ=" + zone}, kDropPath, odd);
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectLogLine(run, "odd \\x22dir\\\\x09", kDropPath, "recorded");
    // The date and time take the first 19 characters, and the sign, hours and minutes of the
    // offset the next 6.
    EXPECT_EQ(run.Stderr.substr(19, 6), offset);
  }
}

}  // namespace
}  // namespace keldrix::logon::testing
