// The web page of -W, as keldrix-logon writes it after a recorded call: its files, what they
// show and never show, the picture beside it, and a page that cannot be written.
#include "screens/web_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/directory.h"
#include "testing/logon_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace keldrix::logon::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWebDir = "web page";  // where the tests start, beside the others

// `path` made absolute, in the log line's quotes (Windows paths as they are).
std::string QuotedAbsolute(const std::string& path) {
  return "\"" + fs::absolute(path).make_preferred().string() + "\"";
}

// The JSON of a history whose records 10 down to 1 are `rows` and then empty records.
std::string Json(const std::vector<std::string>& rows) {
  std::string out = "[\n";
  for (int number = 10; number >= 1; --number) {
    const std::size_t row = static_cast<std::size_t>(10 - number);
    out += "  {\"record\": " + std::to_string(number) + ", " +
           (row < rows.size()
                ? rows[row]
                : "\"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"") +
           (number > 1 ? "},\n" : "}\n");
  }
  return out + "]\n";
}

class LogonWebPageTest : public LogonTest {
 protected:
  LogonWebPageTest() { fs::create_directories(Web()); }

  std::string Web(std::string_view name = {}) const {
    return Root() + "/" + std::string(kWebDir) + (name.empty() ? "" : "/" + std::string(name));
  }
};

TEST_F(LogonWebPageTest, AfterARecordedCallThePageAndItsJsonAreInTheWebDirectory) {
  // Names that runs killed while writing left, as the screens' are: a live process's and names
  // of another form stay.
  const std::string dead = "99999998";
  const std::string live = std::to_string(ThisProcessId());
  WriteFileBytes(Web("index.html." + dead + "-1.tmp"), "half");
  WriteFileBytes(Web("lastten.json." + dead + "-2.tmp"), "half");
  WriteFileBytes(Web("index.html." + live + "-1.tmp"), "kept");
  // -W is relative to where the program starts, as -l is.
  RunResult run = Logon({"-W", std::string(kWebDir)});
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, kSharedDir, kDropPath, "recorded");
  EXPECT_EQ(Names(Web()), (std::vector<std::string>{"index.html", "index.html." + live + "-1.tmp",
                                                    "lastten.json"}));
  EXPECT_EQ(ReadFileBytes(Web("lastten.json")),
            Json({"\"empty\": false, \"name\": \"Ann Lee\", \"location\": \"Springfield\", "
                  "\"speed\": \"2400\""}));
  const std::string page = ReadFileBytes(Web("index.html"));
  EXPECT_EQ(page, BuildWebPage(ReadFileBytes(Shared("Keldrix.dat")), "Test BBS", false));
  EXPECT_NE(page.find("<h1>The Last Ten Callers To Test BBS</h1>\n"), std::string::npos);
  EXPECT_NE(page.find("<tbody>\n<tr><td>Ann Lee</td><td>Springfield</td><td>2400</td></tr>\n"
                      "<tr><td></td><td></td><td></td></tr>\n"),
            std::string::npos);
  // Given absolute, with a separator at its end, it is the same directory.
  WriteDrop("Bo Dee", "9600", "Oslo", "10");
  run = Logon({"-W", Web() + "/"});
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, kSharedDir, kDropPath, "recorded");
  EXPECT_EQ(ReadFileBytes(Web("lastten.json")),
            Json({"\"empty\": false, \"name\": \"Bo Dee\", \"location\": \"Oslo\", \"speed\": "
                  "\"9600\"",
                  "\"empty\": false, \"name\": \"Ann Lee\", \"location\": \"Springfield\", "
                  "\"speed\": \"2400\""}));
  EXPECT_EQ(ReadFileBytes(Web("index.html")),
            BuildWebPage(ReadFileBytes(Shared("Keldrix.dat")), "Test BBS", false));
}

// Everything in the web directory is public: the recorded callers as the scene shows them, and
// nothing of a skipped caller, of the node, the levels, the paths or the outcomes, which the
// call log beside keeps.
TEST_F(LogonWebPageTest, ThePageShowsTheRecordedCallersOnly) {
  const std::vector<std::string> options = {"-W", std::string(kWebDir),   "-s", "90",
                                            "-j", Root() + "/calls.jsonl"};
  EXPECT_EQ(Logon(options).ExitStatus, 0);
  WriteDrop("<svg onload=alert()>", "14400", "\"><img src=x>", "10");
  EXPECT_EQ(Logon(options).ExitStatus, 0);
  const std::string page = ReadFileBytes(Web("index.html"));
  const std::string json = ReadFileBytes(Web("lastten.json"));
  WriteFileBytes(Web("index.html"), "as the second call left it");
  WriteFileBytes(Web("lastten.json"), "as the second call left it");
  WriteDrop("Sysop Sam", "38400", "Sysop Town", "99");
  const RunResult run = Logon(options);
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, kSharedDir, kDropPath, "skipped: security level \"99\" is at least -s 90");
  // The skipped call wrote nothing there.
  EXPECT_EQ(ReadFileBytes(Web("index.html")), "as the second call left it");
  EXPECT_EQ(ReadFileBytes(Web("lastten.json")), "as the second call left it");
  EXPECT_EQ(Names(Web()), (std::vector<std::string>{"index.html", "lastten.json"}));
  EXPECT_NE(page.find("<tbody>\n"
                      "<tr><td>&lt;svg onload=alert()&gt;</td><td>&quot;&gt;&lt;img src=x&gt;</td>"
                      "<td>14400</td></tr>\n"
                      "<tr><td>Ann Lee</td><td>Springfield</td><td>2400</td></tr>\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(json,
            Json({"\"empty\": false, \"name\": \"\\u003csvg onload=alert()\\u003e\", "
                  "\"location\": \"\\\"\\u003e\\u003cimg src=x\\u003e\", \"speed\": \"14400\"",
                  "\"empty\": false, \"name\": \"Ann Lee\", \"location\": \"Springfield\", "
                  "\"speed\": \"2400\""}));
  // The call log holds the sysop and all the rest; the page and its JSON none of it.
  const std::string calls = ReadFileBytes(Root() + "/calls.jsonl");
  ASSERT_NE(calls.find("Sysop Sam"), std::string::npos);
  for (const std::string& file : {page, json}) {
    for (const std::string& kept_out :
         {std::string("Sysop"), std::string("\"level\""), std::string("\"node\""),
          std::string("skipped"), std::string("recorded"), std::string("DOOR.SYS"),
          std::string(kNodeDir), std::string(kSharedDir), Root()}) {
      EXPECT_EQ(file.find(kept_out), std::string::npos) << kept_out;
    }
  }
}

// The picture is keldrix-view's to draw: the page shows lastten.png when it is a file in the web
// directory, and never writes or removes it.
TEST_F(LogonWebPageTest, ThePageShowsThePictureWhenItIsThere) {
  const std::string img = "<img src=\"lastten.png\" width=\"640\" height=\"480\"";
  struct Case {
    const char* What;
    bool File;       // lastten.png is a file
    bool Directory;  // lastten.png is a directory
    bool Shown;
  };
  const Case kCases[] = {
      {"no picture", false, false, false},
      {"a picture", true, false, true},
      {"a directory of that name", false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(Web("lastten.png"));
    if (c.File) WriteFileBytes(Web("lastten.png"), "a picture");
    if (c.Directory) fs::create_directories(Web("lastten.png"));
    const RunResult run = Logon({"-W", std::string(kWebDir)});
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectLogLine(run, kSharedDir, kDropPath, "recorded");
    const std::string page = ReadFileBytes(Web("index.html"));
    EXPECT_EQ(page.find(img) != std::string::npos, c.Shown);
    EXPECT_EQ(page, BuildWebPage(ReadFileBytes(Shared("Keldrix.dat")), "Test BBS", c.Shown));
    if (c.File) {
      EXPECT_EQ(ReadFileBytes(Web("lastten.png")), "a picture");
    }
  }
}

// A page that cannot be written is said at the end of the log line; the call stands, its exit
// status and the call log's line are what the run made them.
TEST_F(LogonWebPageTest, APageThatCannotBeWrittenIsANoteAndTheCallStands) {
  fs::create_directories(Web("index.html"));  // a directory where the page goes
  const std::string no_dir = Root() + "/no such dir";
  struct Case {
    const char* What;
    std::string Given;  // -W
    std::string Note;
  };
  const Case kCases[] = {
      {"a missing directory", "no such dir",
       "; the web page was not written: cannot write " + QuotedAbsolute(no_dir + "/lastten.json") +
           ": no such directory"},
      // Windows refuses to put a file in place of a directory as it refuses any access.
      {"a directory at the page's name", std::string(kWebDir),
       "; the web page was not written: cannot write " + QuotedAbsolute(Web("index.html")) + ": " +
           (OnWindows() ? "access refused" : "not a regular file")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    fs::remove(Root() + "/calls.jsonl");
    const RunResult run = Logon({"-W", c.Given, "-j", Root() + "/calls.jsonl"});
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectLogLine(run, kSharedDir, kDropPath, "recorded" + c.Note);
    EXPECT_EQ(Record(10), StoredRecord("Ann Lee", "2400", "Springfield"));
    const std::string calls = ReadFileBytes(Root() + "/calls.jsonl");
    EXPECT_NE(calls.find(",\"status\":0,\"outcome\":\"recorded\"}"), std::string::npos) << calls;
  }
  EXPECT_FALSE(PathExists(no_dir));
  // The JSON, written first, is in place.
  EXPECT_EQ(ReadFileBytes(Web("lastten.json")).substr(0, 2), "[\n");
  EXPECT_EQ(Names(Web()), (std::vector<std::string>{"index.html", "lastten.json"}));
  // With -t the note follows the screens; a screen that fails still leaves the page written.
  fs::remove(Web("index.html"));
  fs::create_directories(Shared("KELDRIX.ASC"));
  const RunResult run = Logon({"-t", "-W", std::string(kWebDir)});
  EXPECT_EQ(run.ExitStatus, 3);
  ExpectLogLine(run, kSharedDir, kDropPath,
                std::string("recorded, but the screens were not written: cannot write "
                            "\"KELDRIX.ASC\": ") +
                    (OnWindows() ? "access refused" : "not a regular file"));
  EXPECT_NE(ReadFileBytes(Web("index.html")).find("<td>Ann Lee</td>"), std::string::npos);
}

#ifndef _WIN32
// The sysop's first try: the web server's own directory, which belongs to root.
TEST_F(LogonWebPageTest, AWebDirectoryTheBbsUserMayNotWriteIsANote) {
  const std::string why_not = ::keldrix::testing::WhyNotAsNobody();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  chmod(Root().c_str(), 0755);
  chmod(Node().c_str(), 0755);
  chmod(Node("DOOR.SYS").c_str(), 0644);
  chmod(Shared().c_str(), 0777);
  chmod(Shared("KELDRIX.CFG").c_str(), 0644);
  chmod(Web().c_str(), 0755);  // root's
  const TempDir bin;
  const std::string logon = ::keldrix::testing::CopyForNobody(LogonBinary(), bin.Path());
  const std::vector<std::string> argv = ::keldrix::testing::AsNobody(
      {logon, "-W", std::string(kWebDir), std::string(kDropPath), std::string(kSharedDir)});
  RunningChild running;
  keldrix::testing::StartChild(&running, argv[0], {argv.begin() + 1, argv.end()}, Root());
  const RunResult run = FinishChild(&running);
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, kSharedDir, kDropPath,
                "recorded; the web page was not written: cannot write " +
                    QuotedAbsolute(Web("lastten.json")) + ": access refused");
  EXPECT_EQ(Record(10), StoredRecord("Ann Lee", "2400", "Springfield"));
  EXPECT_TRUE(Names(Web()).empty());
}

// A break that comes once the caller is recorded, while the screens are written: the page is
// left as it was, and the log line says why.
TEST_F(LogonWebPageTest, ABreakAfterTheRunLeavesThePageAndSaysSo) {
  if (FaultShim().empty()) GTEST_SKIP() << "the fault library cannot enter this build";
  const std::vector<std::string> options = {"-t", "-W", std::string(kWebDir)};
  // The screens' last look at the scene's path, which the run wrote before, is the last
  // operation on it.
  const std::string log = Root() + "/operations";
  ASSERT_EQ(Logon(options, UnderFaultShim({"FAULT_LOG=" + log})).ExitStatus, 0);
  const std::string operations = ReadFileBytes(log);
  int on_scene = 0;
  for (std::size_t at = operations.find("KELDRIX.RIP"); at != std::string::npos;
       at = operations.find("KELDRIX.RIP", at + 1)) {
    ++on_scene;
  }
  FreshTree();
  fs::create_directories(Web());
  const std::string fired = Root() + "/fired";
  const RunResult run = Logon(
      options, UnderFaultShim({"FAULT_ONLY=KELDRIX.RIP", "FAULT_NTH=" + std::to_string(on_scene),
                               "FAULT_SIGNAL=15", "FAULT_FIRED=" + fired}));
  ASSERT_TRUE(PathExists(fired));
  EXPECT_EQ(run.ExitStatus, 0);
  ExpectLogLine(run, kSharedDir, kDropPath,
                "recorded; screens " + QuotedAbsolute(Shared("KELDRIX.ANS")) + " and " +
                    QuotedAbsolute(Shared("KELDRIX.ASC")) +
                    " written; the web page was not written: a break came");
  EXPECT_TRUE(Names(Web()).empty());
}
#endif

}  // namespace
}  // namespace keldrix::logon::testing
