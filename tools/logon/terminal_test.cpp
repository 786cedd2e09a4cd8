// The companion on a terminal that stands for the caller's (ENiGMA½ runs its program on the
// caller's pty, Synchronet and WWIV with their standard I/O options): no status screen, no key
// prompt, and with -l not one byte. And the run is one process: one exec, no fork or clone.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/logon_fixture.h"
#include "testing/tmux_screen.h"

namespace keldrix::logon::testing {
namespace {

using keldrix::testing::ScreenGrab;
using keldrix::testing::TmuxScreen;

// The command line run in the scratch tree, its paths quoted for sh.
std::string Command(const std::vector<std::string>& options) {
  std::string command = "'" + LogonBinary() + "'";
  for (const std::string& option : options) command += " '" + option + "'";
  return command + " 'node 1/DOOR.SYS' 'shared dir'";
}

std::string ScreenText(const ScreenGrab& screen) {
  std::string text;
  for (int row = 0; row < ScreenGrab::kRows; ++row) text += screen.RowText(row) + "\n";
  return text;
}

TEST_F(LogonTest, OnTheCallersTerminalNoScreenNoKeyPromptAndWithMinusLNotOneByte) {
  const std::string why_not = TmuxScreen::Unavailable();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const std::string blank_row(80, ' ');
  struct Case {
    const char* What;
    std::vector<std::string> Options;
    std::string ConfigLine2;  // a scene path in a missing directory makes the run fail
    bool LogLineShown;
  };
  const Case cases[] = {
      {"a recorded caller", {}, "KELDRIX.RIP", true},
      {"a failed run, after which keldrix alone waits for a key", {}, "missing/KELDRIX.RIP", true},
      {"with -l", {"-l", "keldrix.log"}, "KELDRIX.RIP", false},
      {"with -l, failed", {"-l", "keldrix.log"}, "missing/KELDRIX.RIP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FreshTree();
    WriteFileBytes(Shared("KELDRIX.CFG"), CrLfLines({"Test BBS", c.ConfigLine2}));
    TmuxScreen terminal;
    ASSERT_TRUE(terminal.Start(Root(), Command(c.Options)));
    ASSERT_TRUE(terminal.WaitForEnd());  // no key was pressed
    const ScreenGrab screen = terminal.Capture();
    if (c.LogLineShown) {
      // The log line alone, from the first cell on (a failure's advice wraps it over the
      // next rows).
      EXPECT_NE(screen.RowText(0).find(" keldrix-logon: \"shared dir\" \"node 1/DOOR.SYS\": "),
                std::string::npos)
          << screen.Dump();
      for (int row = 3; row < ScreenGrab::kRows; ++row) {
        EXPECT_EQ(screen.RowText(row), blank_row) << screen.Dump();
      }
      EXPECT_EQ(ScreenText(screen).find("Hit any key"), std::string::npos) << screen.Dump();
    } else {
      std::string blank;
      for (int row = 0; row < ScreenGrab::kRows; ++row) blank += blank_row + "\n";
      EXPECT_EQ(ScreenText(screen), blank) << screen.Dump();
      EXPECT_EQ(screen.CursorRow, 0);
      EXPECT_EQ(screen.CursorColumn, 0);
      EXPECT_TRUE(PathExists(Root() + "/keldrix.log"));
    }
  }
}

TEST_F(LogonTest, TheRunIsOneProcessOneExecNoForkOrClone) {
#ifdef KELDRIX_EMULATED
  GTEST_SKIP() << "under an emulator the program is started through a script";
#endif
  const std::string strace = "/usr/bin/strace";
  if (!PathExists(strace)) GTEST_SKIP() << "no " << strace << " here";
  const std::string trace = Root() + "/trace";
  RunningChild run;
  keldrix::testing::StartChild(&run, strace,
                               {"-f", "-qq", "-o", trace, "-e", "trace=process", LogonBinary(),
                                std::string(kDropPath), std::string(kSharedDir)},
                               Root(),
                               // A sanitized build's leak checker starts a thread of its own at
                               // the end, and cannot work under a tracer.
                               {"ASAN_OPTIONS=detect_leaks=0"});
  const RunResult done = FinishChild(&run);
  EXPECT_EQ(done.ExitStatus, 0);
  ExpectLogLine(done, kSharedDir, kDropPath, "recorded");
  std::ifstream in(trace);
  int execs = 0;
  std::string children;
  for (std::string line; std::getline(in, line);) {
    if (line.find("execve(") != std::string::npos) ++execs;
    for (const char* call : {"fork(", "vfork(", "clone(", "clone3("}) {
      if (line.find(call) != std::string::npos) children += line + "\n";
    }
  }
  EXPECT_EQ(execs, 1);
  EXPECT_EQ(children, "");
}

}  // namespace
}  // namespace keldrix::logon::testing
