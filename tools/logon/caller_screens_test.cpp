// The ANSI and plain-text screens of -t, byte for byte, as keldrix-logon writes them beside the
// scene after a recorded run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/directory.h"
#include "testing/logon_fixture.h"

namespace keldrix::logon::testing {
namespace {

namespace fs = std::filesystem;

const std::string kEnd = "\r\n";
const std::string kMargin(4, ' ');
const std::string kDashes(72, '-');
const std::string kLines(72, '\xC4');  // code page 437's horizontal line

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// A caller row of the plain-text screen: name and location in 20 columns, the speed right-aligned
// in 6.
std::string AsciiRow(std::string_view name, std::string_view from, std::string_view bps) {
  return kMargin + std::string(name) + Spaces(20 - name.size()) + "  Calling From  " +
         std::string(from) + Spaces(20 - from.size()) + "  At  " + Spaces(6 - bps.size()) +
         std::string(bps) + " Bps" + kEnd;
}

std::string AnsiRow(std::string_view name, std::string_view from, std::string_view bps) {
  return kMargin + "\x1b[1;37m" + std::string(name) + Spaces(20 - name.size()) +
         "\x1b[1;32m  Calling From  \x1b[1;31m" + std::string(from) + Spaces(20 - from.size()) +
         "\x1b[1;37m  At  \x1b[1;33m" + Spaces(6 - bps.size()) + std::string(bps) +
         "\x1b[1;36m Bps" + kEnd;
}

struct Row {
  std::string Name;
  std::string From;
  std::string Bps;
};

std::string Ascii(std::size_t lead, std::string_view title, const std::vector<Row>& rows) {
  std::string out = Spaces(lead) + std::string(title) + kEnd + kMargin + kDashes + kEnd;
  for (const Row& r : rows) out += AsciiRow(r.Name, r.From, r.Bps);
  return out + kMargin + kDashes + kEnd;
}

std::string Ansi(std::size_t lead, std::string_view title, const std::vector<Row>& rows) {
  std::string out = "\x1b[0m" + Spaces(lead) + "\x1b[1;33m" + std::string(title) + kEnd + kMargin +
                    "\x1b[1;31m" + kLines + kEnd;
  for (const Row& r : rows) out += AnsiRow(r.Name, r.From, r.Bps);
  return out + kMargin + "\x1b[1;31m" + kLines + "\x1b[0m" + kEnd;
}

// The outcome of -t, the paths absolute, in the log line's quotes (Windows paths as they are,
// so that they can be pasted back).
std::string Screens(const std::string& ans, const std::string& asc) {
  const auto quoted = [](const std::string& path) {
    return fs::absolute(path).make_preferred().string();
  };
  return "recorded; screens \"" + quoted(ans) + "\" and \"" + quoted(asc) + "\" written";
}

TEST_F(LogonTest, AFirstRunWritesTheCallerAndNineBlankRows) {
  const RunResult run = Logon({"-t"});
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, kSharedDir, kDropPath, Screens(Shared("KELDRIX.ANS"), Shared("KELDRIX.ASC")));
  // Spelled out whole once: the title centred over the rows, then the rows, between rules.
  const std::string blank_ascii =
      Spaces(26) + "Calling From" + Spaces(24) + "At" + Spaces(9) + "Bps\r\n";
  std::string ascii =
      "                        The Last Ten Callers To Test BBS\r\n"
      "    ------------------------------------------------------------------------\r\n"
      "    Ann Lee               Calling From  Springfield           At    2400 Bps\r\n";
  for (int i = 0; i < 9; ++i) ascii += blank_ascii;
  ascii += "    ------------------------------------------------------------------------\r\n";
  EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ASC")), ascii);
  const std::string blank_ansi =
      "    \x1b[1;37m                    \x1b[1;32m  Calling From  \x1b[1;31m                    "
      "\x1b[1;37m  At  \x1b[1;33m      \x1b[1;36m Bps\r\n";
  std::string ansi =
      "\x1b[0m                        \x1b[1;33mThe Last Ten Callers To Test BBS\r\n"
      "    \x1b[1;31m" +
      kLines +
      "\r\n"
      "    \x1b[1;37mAnn Lee             \x1b[1;32m  Calling From  \x1b[1;31mSpringfield         "
      "\x1b[1;37m  At  \x1b[1;33m  2400\x1b[1;36m Bps\r\n";
  for (int i = 0; i < 9; ++i) ansi += blank_ansi;
  ansi += "    \x1b[1;31m" + kLines + "\x1b[0m\r\n";
  EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ANS")), ansi);
  EXPECT_EQ(Names(Shared()),
            (std::vector<std::string>{"KELDRIX.ANS", "KELDRIX.ASC", "KELDRIX.CFG", "KELDRIX.RIP",
                                      "Keldrix.dat", "Keldrix.lck"}));
  // A BBS that sends a display file as a C string stops at its first zero byte: the files it
  // shows hold none, while the history keeps the zero bytes of its nine empty records.
  const std::string scene = ReadFileBytes(Shared("KELDRIX.RIP"));
  EXPECT_EQ(scene.size(), 1327u);
  EXPECT_EQ(scene.find('\0'), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Shared("Keldrix.dat")),
            std::string(9 * 46, '\0') + StoredRecord("Ann Lee", "2400", "Springfield"));
}

TEST_F(LogonTest, ControlBytesBecomeSpacesAndFieldsFillTheirColumns) {
  // Ten stored callers, record 10 the newest; the run drops record 1.
  std::string history;
  const std::vector<Row> stored = {
      {"Dropped Caller", "Gone", "300"},
      {Bytes("Esc\x1b[2J Bel\x07"), "Cr\rLf\nTab\t", "1200"},
      {"Back\\slash|bar!",
       "Del\x7f"
       "FF\xff"
       "Hi\x81",
       "2400"},
      {"Twenty Characters Ok", "Exactly Twenty Chars", "115200"},
      {"  Lead Spaces", "Trail   ", " 9600 "},
      {"Caller Six", "Town Six", "14400"},
      {"Caller Seven", "Town Seven", "28800"},
      {"Caller Eight", "Town Eight", "33600"},
      {"Caller Nine", "Town Nine", "56000"},
      {"Caller Ten", "Town Ten", "57600"},
  };
  for (const Row& r : stored) history += StoredRecord(r.Name, r.Bps, r.From);
  WriteFileBytes(Shared("Keldrix.dat"), history);
  WriteDrop("A Name Of Twenty-Five Bytes", "38400", "Far Away", "10");
  const RunResult run = Logon({"-t"});
  EXPECT_EQ(run.ExitStatus, 0);
  const std::vector<Row> rows = {
      {"A Name Of Twenty-Fiv", "Far Away", "38400"},
      {"Caller Ten", "Town Ten", "57600"},
      {"Caller Nine", "Town Nine", "56000"},
      {"Caller Eight", "Town Eight", "33600"},
      {"Caller Seven", "Town Seven", "28800"},
      {"Caller Six", "Town Six", "14400"},
      {"  Lead Spaces", "Trail", "  9600"},
      {"Twenty Characters Ok", "Exactly Twenty Chars", "115200"},
      {"Back\\slash\xB3"
       "bar!",
       "Del FF Hi\x81", "2400"},
      {"Esc [2J Bel", "Cr Lf Tab", "1200"},
  };
  EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ASC")),
            Ascii(24, "The Last Ten Callers To Test BBS", rows));
  EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ANS")),
            Ansi(24, "The Last Ten Callers To Test BBS", rows));
}

// BBS packages expand codes in the display files they show: Mystic's, Renegade's and WWIV's pipe
// codes, Synchronet's @-codes (some run modules), PCBoard's @X colours and @-macros, ENiGMA½'s
// %XY codes. A caller named with one must not change what every later caller sees.
TEST_F(LogonTest, ACallerNamedWithADisplayCodeLeavesNoneInTheScreens) {
  const std::vector<Row> stored = {
      {"|07|UN|#1 Pipe", "|CL|PA Town", "2400"},
      {"@USER@ @EXEC:X@", "@X1F@CLS@", "@9600"},
      {"%UN %TL 100%", "|@%", "%%%%"},
      {"Caller 4", "Town 4", "1200"},
      {"Caller 5", "Town 5", "1200"},
      {"Caller 6", "Town 6", "1200"},
      {"Caller 7", "Town 7", "1200"},
      {"Caller 8", "Town 8", "1200"},
      {"Caller 9", "Town 9", "1200"},
      {"Caller 10", "Town 10", "1200"},
  };
  std::string history;
  for (const Row& r : stored) history += StoredRecord(r.Name, r.Bps, r.From);
  WriteFileBytes(Shared("Keldrix.dat"), history);
  WriteDrop("@BBS@ |UH %UN", "2400", "@X07Here", "10");
  const RunResult run = Logon({"-t"});
  EXPECT_EQ(run.ExitStatus, 0);
  const std::vector<Row> rows = {
      {"\xA6"
       "BBS\xA6 \xB3UH \xF6UN",
       "\xA6X07Here", "2400"},
      {"Caller 10", "Town 10", "1200"},
      {"Caller 9", "Town 9", "1200"},
      {"Caller 8", "Town 8", "1200"},
      {"Caller 7", "Town 7", "1200"},
      {"Caller 6", "Town 6", "1200"},
      {"Caller 5", "Town 5", "1200"},
      {"Caller 4", "Town 4", "1200"},
      {"\xF6UN \xF6TL 100\xF6", "\xB3\xA6\xF6", "\xF6\xF6\xF6\xF6"},
      {"\xA6USER\xA6 \xA6"
       "EXEC:X\xA6",
       "\xA6X1F\xA6"
       "CLS\xA6",
       "\xA6"
       "9600"},
  };
  const std::string ascii = ReadFileBytes(Shared("KELDRIX.ASC"));
  EXPECT_EQ(ascii, Ascii(24, "The Last Ten Callers To Test BBS", rows));
  EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ANS")),
            Ansi(24, "The Last Ten Callers To Test BBS", rows));
  EXPECT_EQ(ascii.find_first_of("|@%"), std::string::npos);
}

TEST_F(LogonTest, ALongBbsNameIsCutToFitAndItsControlBytesBecomeSpaces) {
  const std::string name = "The\tVery Long Name Of A Board That Goes On And On Past The Edge";
  WriteFileBytes(Shared("KELDRIX.CFG"), CrLfLines({name, "KELDRIX.RIP"}));
  const RunResult run = Logon({"-t"});
  EXPECT_EQ(run.ExitStatus, 0);
  // 24 bytes of "The Last Ten Callers To " and 48 of the name: all 72 columns of a row.
  const std::string screen = ReadFileBytes(Shared("KELDRIX.ASC"));
  EXPECT_EQ(screen.substr(0, screen.find(kEnd)),
            kMargin + "The Last Ten Callers To The Very Long Name Of A Board That Goes On And O");
  EXPECT_EQ(screen.find(kEnd), 76u);
}

TEST_F(LogonTest, ScreensGoBesideTheSceneFoundAsKeldrixFindsIt) {
  fs::create_directories(Shared("display"));
  struct Case {
    const char* What;
    std::string ScenePath;  // line 2 of KELDRIX.CFG
    std::string Existing;   // a file there before, or empty
    std::string Ansi;       // where the screens go
    std::string Ascii;
  };
  const bool windows = OnWindows();
  const Case cases[] = {
      {"no extension", "display\\lastten", "", "display/lastten.ANS", "display/lastten.ASC"},
      {"found ignoring letter case", windows ? "display\\LASTTEN.RIP" : "DISPLAY\\LastTen.rip",
       "display/LASTTEN.RIP", "display/LASTTEN.ANS", "display/LASTTEN.ASC"},
      {"a dot in a directory's name only", "display\\v1.0\\last", "", "display/v1.0/last.ANS",
       "display/v1.0/last.ASC"},
      {"an extension in small letters", "display\\ten.rip", "", "display/ten.ans",
       "display/ten.asc"},
  };
  fs::create_directories(Shared("display/v1.0"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (!c.Existing.empty()) WriteFileBytes(Shared(c.Existing), "old");
    WriteFileBytes(Shared("KELDRIX.CFG"), CrLfLines({"Test BBS", c.ScenePath}));
    const RunResult run = Logon({"-t"});
    EXPECT_EQ(run.ExitStatus, 0);
    std::string ansi = c.Ansi;
    std::string ascii = c.Ascii;
    if (windows) {  // Windows keeps the spelling given, and any spelling finds the file
      std::replace(ansi.begin(), ansi.end(), '/', '\\');
      std::replace(ascii.begin(), ascii.end(), '/', '\\');
    }
    ExpectLogLine(run, kSharedDir, kDropPath, Screens(Shared(ansi), Shared(ascii)));
    EXPECT_EQ(ReadFileBytes(Shared(c.Ascii)).substr(0, 56),
              Spaces(24) + "The Last Ten Callers To Test BBS");
    EXPECT_TRUE(PathExists(Shared(c.Ansi)));
  }
}

// A run killed between writing a new file under its temporary name and renaming it leaves that
// name (where the system cannot make a file without one); a later run removes it, but never one
// of a live process, nor a name of another form.
TEST_F(LogonTest, ALaterRunRemovesTheTemporaryNamesOfKilledRuns) {
  const std::string dead = "99999998";  // above every system's largest process id
  const std::string live = std::to_string(ThisProcessId());
  const std::vector<std::string> left = {"Door.Sys." + dead + "-1.tmp",
                                         "KELDRIX.ANS." + dead + "-2.tmp",
                                         "KELDRIX.ASC." + dead + "-3.tmp"};
  const std::vector<std::string> kept = {"Door.Sys." + live + "-1.tmp",
                                         "KELDRIX.CFG." + dead + "-1.tmp",
                                         "Door.Sys." + dead + ".tmp", "Door.Sys.x-1.tmp"};
  for (const std::string& name : left) WriteFileBytes(Shared(name), "half");
  for (const std::string& name : kept) WriteFileBytes(Shared(name), "kept");
  const RunResult run = Logon({"-t"});
  EXPECT_EQ(run.ExitStatus, 0);
  std::vector<std::string> expected = kept;
  for (const char* name :
       {"KELDRIX.ANS", "KELDRIX.ASC", "KELDRIX.CFG", "KELDRIX.RIP", "Keldrix.dat", "Keldrix.lck"}) {
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(Shared()), expected);
}

TEST_F(LogonTest, NoScreensAfterARunThatRecordedNobody) {
  WriteFileBytes(Shared("KELDRIX.ANS"), "old ANSI");
  WriteFileBytes(Shared("KELDRIX.ASC"), "old text");
  WriteDrop("Sysop", "2400", "Here", "255");
  RunResult run = Logon({"-t"});
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, kSharedDir, kDropPath, "skipped: security level \"255\" is on the skip list");
  WriteFileBytes(Node("DOOR.SYS"), "short\n");
  run = Logon({"-t"});
  EXPECT_EQ(run.ExitStatus, 3);
  EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ANS")), "old ANSI");
  EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ASC")), "old text");
}

// The first calls of a board are often the sysop's, who is skipped: a BBS that shows the screen
// would find none (ENiGMA shows an empty step). A skipped call with -t writes them when they are
// missing, from the history as it stands, and leaves them alone when they are there.
TEST_F(LogonTest, ASkippedCallWritesTheScreensWhenThereAreNone) {
  const std::vector<Row> empty(10, Row{"", "", ""});
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"-t", "-s", "10"}, {"-t"}}) {
    SCOPED_TRACE(options.size() == 3 ? "skipped by -s" : "skipped by the skip list");
    FreshTree();
    if (options.size() == 1) WriteDrop("Sysop", "2400", "Here", "255");
    const RunResult run = Logon(options);
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectLogLine(run, kSharedDir, kDropPath,
                  (options.size() == 3 ? std::string("skipped: security level \"10\" is at least "
                                                     "-s 10; ")
                                       : std::string("skipped: security level \"255\" is on the "
                                                     "skip list; ")) +
                      Screens(Shared("KELDRIX.ANS"), Shared("KELDRIX.ASC")).substr(10) +
                      ", as there were none");
    EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ASC")),
              Ascii(24, "The Last Ten Callers To Test BBS", empty));
    EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ANS")),
              Ansi(24, "The Last Ten Callers To Test BBS", empty));
    EXPECT_FALSE(fs::exists(Shared("Keldrix.dat"))) << "a skipped call records nothing";
    EXPECT_FALSE(fs::exists(Shared("KELDRIX.RIP")));
  }
  // Once they are there, a skipped call leaves them as they are.
  WriteFileBytes(Shared("KELDRIX.ANS"), "kept ANSI");
  const RunResult again = Logon({"-t"});
  ExpectLogLine(again, kSharedDir, kDropPath,
                "skipped: security level \"255\" is on the skip list");
  EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.ANS")), "kept ANSI");
}

// A run that found no KELDRIX.CFG wrote the default lines, whose scene path is a DOS board's:
// the log line says so, besides what came of the run.
TEST_F(LogonTest, TheLogLineSaysWhenKeldrixCfgWasWritten) {
  fs::remove(Shared("KELDRIX.CFG"));
  WriteDrop("Ann Lee", "2400", "Springfield", "999");  // the default skip list's level
  const RunResult run = Logon({});
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, kSharedDir, kDropPath,
                "skipped: security level \"999\" is on the skip list; KELDRIX.CFG was missing "
                "and has been written with the default lines: edit line 2, the scene path");
  EXPECT_EQ(ReadFileBytes(Shared("KELDRIX.CFG")),
            "This Spitfire BBS\r\nC:\\SF\\DISPLAY\\KELDRIX.RIP\r\n999\r\n");
  // The next run finds it, and says nothing of it.
  const RunResult next = Logon({});
  ExpectLogLine(next, kSharedDir, kDropPath, "skipped: security level \"999\" is on the skip list");
}

TEST_F(LogonTest, AScreenThatCannotBeWrittenIsAFailure) {
  fs::create_directories(Shared("KELDRIX.ASC"));  // a directory where the screen goes
  const RunResult run = Logon({"-t"});
  EXPECT_EQ(run.ExitStatus, 3);
  // Windows refuses to put a file in place of a directory as it refuses any access.
  ExpectLogLine(run, kSharedDir, kDropPath,
                std::string("recorded, but the screens were not written: cannot write "
                            "\"KELDRIX.ASC\": ") +
                    (OnWindows() ? "access refused" : "not a regular file"));
  EXPECT_EQ(Record(10), StoredRecord("Ann Lee", "2400", "Springfield"));
  EXPECT_TRUE(PathExists(Shared("KELDRIX.ANS")));
  EXPECT_EQ(Names(Shared()),
            (std::vector<std::string>{"KELDRIX.ANS", "KELDRIX.ASC", "KELDRIX.CFG", "KELDRIX.RIP",
                                      "Keldrix.dat", "Keldrix.lck"}));
}

// A screen of two names (a hard link, which anyone who may write the directory can make to any
// file of the BBS's user's) is written neither way, and its other name keeps its bytes. On
// Windows the reason is said as the one rule there is: no other user's directory or link is
// looked for.
TEST_F(LogonTest, AScreenOfTwoNamesIsNotWrittenAndTheReasonIsTheSystemsOwn) {
  ASSERT_EQ(Logon({"-t"}).ExitStatus, 0);
  WriteFileBytes(Shared("other name"), "the BBS user's file");
  fs::remove(Shared("KELDRIX.ASC"));
  fs::create_hard_link(Shared("other name"), Shared("KELDRIX.ASC"));
  const RunResult run = Logon({"-t"});
  EXPECT_EQ(run.ExitStatus, 3);
  ExpectLogLine(run, kSharedDir, kDropPath,
                std::string("recorded, but the screens were not written: cannot write "
                            "\"KELDRIX.ASC\": ") +
                    (OnWindows() ? "it has another name (a hard link)"
                                 : "another user's directory, link or file is on its way, or it "
                                   "has another name"));
  EXPECT_EQ(ReadFileBytes(Shared("other name")), "the BBS user's file");
}

}  // namespace
}  // namespace keldrix::logon::testing
