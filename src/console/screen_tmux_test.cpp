// The real program on a real terminal: what the console shows, the key prompt and the breaks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_util.h"
#include "testing/tmux_screen.h"

namespace keldrix::testing {
namespace {

using std::chrono::seconds;

constexpr int kLightGrey = 7;
constexpr int kLightGreen = 10;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

// A text as painted on the console: row and column counted from 1, foreground on black.
struct Painted {
  int Row;
  int Column;
  int Colour;
  std::string Text;
};

const std::vector<Painted>& Banner() {
  static const std::vector<Painted> kBanner = {
      {12, 20, kLightRed, "----->"},
      {12, 27, kYellow, "Zantrelo v1.0"},
      {12, 57, kLightRed, "<-----"},
      {13, 30, kLightGrey, "Records the last ten callers for the RIP screen"},
      {14, 19, kLightGrey, "Free software: use it, share it and change it as you like"},
      {17, 20, kWhite, "Adding New Caller and Ajusting Data File!"},
      {17, 62, kLightGreen, "."},
      {17, 63, kYellow, "."},
      {17, 64, kLightMagenta, "."},
      {19, 31, kLightRed, "Whissssh!"},
      {19, 43, kYellow, "All Done"},
      {19, 51, kLightGreen, "!"},
      {19, 52, kYellow, "."},
      {19, 53, kLightMagenta, "."},
  };
  return kBanner;
}

const std::vector<Painted>& ConfigMissing() {
  static const std::vector<Painted> kMessages = {
      {19, 30, kYellow, "KELDRIX.CFG NOT found!"},
      {21, 28, kYellow, "Creating Default KELDRIX.CFG"},
  };
  return kMessages;
}

const char kPrompt[] = "Hit any key to return to system";

// What the whole screen must show: the painted texts on a blank black screen.
class ExpectedScreen {
 public:
  explicit ExpectedScreen(std::initializer_list<std::vector<Painted>> layers) {
    for (const std::vector<Painted>& layer : layers) {
      for (const Painted& text : layer) Paint(text);
    }
  }

  void Paint(const Painted& text) {
    for (std::size_t k = 0; k < text.Text.size(); ++k) {
      Cell& cell = cells_[text.Row - 1][text.Column - 1 + static_cast<int>(k)];
      cell.Char = text.Text[k];
      cell.Foreground = text.Colour;
    }
  }

  // Every cell that differs, in console rows and columns; empty when the screen matches.
  // A blank cell must be a space on black (where tmux reports its colours); its foreground
  // cannot be seen and is not compared.
  std::string Differences(const ScreenGrab& grab) const {
    std::ostringstream out;
    int reported = 0;
    for (int row = 0; row < ScreenGrab::kRows; ++row) {
      std::string want;
      for (const Cell& cell : cells_[row]) want += cell.Char;
      if (want != grab.RowText(row)) {
        out << "row " << row + 1 << " reads\n  |" << grab.RowText(row) << "|\nwanted\n  |" << want
            << "|\n";
        continue;
      }
      for (int column = 0; column < ScreenGrab::kColumns && reported < 20; ++column) {
        const Cell& cell = cells_[row][column];
        const ScreenCell& got = grab.Cells[row][column];
        bool colour_ok = cell.Foreground == kAnyColour
                             ? !got.Captured || got.Background == 0
                             : got.Foreground == cell.Foreground && got.Background == 0;
        if (!colour_ok) {
          ++reported;
          out << "row " << row + 1 << " column " << column + 1 << " '" << got.Char << "': colour "
              << got.Foreground << (got.Bold ? " (bold)" : "") << " on " << got.Background
              << ", wanted " << cell.Foreground << " on 0\n";
        }
      }
    }
    return out.str();
  }

 private:
  static constexpr int kAnyColour = -100;
  struct Cell {
    char Char = ' ';
    int Foreground = kAnyColour;
  };
  Cell cells_[ScreenGrab::kRows][ScreenGrab::kColumns];
};

// Console rows and columns of where the cursor is.
std::string CursorAt(const ScreenGrab& grab) {
  return "row " + std::to_string(grab.CursorRow + 1) + " column " +
         std::to_string(grab.CursorColumn + 1);
}

bool RowHolds(const ScreenGrab& grab, int row, int column, std::string_view text) {
  return grab.RowText(row - 1).substr(static_cast<std::size_t>(column - 1), text.size()) == text;
}

// Whether the process has `name` open: one of its descriptors links to a path ending in it.
bool HasOpen(int pid, const std::string& name) {
  if (pid <= 0) return false;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (!unreadable && target.ends_with("/" + name)) return true;
  }
  return false;
}

// A Door.Sys whose first line never ends within any time a test takes to read it: a sparse
// file of a terabyte of zero bytes, which the line reader skips one by one.
void WriteEndlessDoorSys(const TempDir& dir) {
  const int fd = open(dir.File("Door.Sys").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(0, ftruncate(fd, off_t{1} << 40));
  close(fd);
}

void WriteConfig(const TempDir& dir) {
  WriteFileBytes(dir.File("KELDRIX.CFG"), CrLfLines({"Test BBS", "scene.rip", "999"}));
}

// Starts the program in `dir` with the redirections given (sh syntax).
bool StartKeldrix(TmuxScreen& tmux, const TempDir& dir, const std::string& redirections = "") {
  return tmux.Start(dir.Path(), ShellQuote(KeldrixBinary()) + redirections);
}

// Waits for the program to end by itself, with status 0 and the terminal as it found it.
::testing::AssertionResult EndsWithStatusZero(TmuxScreen& tmux) {
  bool ended = tmux.WaitForEnd();
  ProgramState state = tmux.State();
  if (!ended || !state.Ended) {
    return ::testing::AssertionFailure() << "the program did not end\n" << tmux.Capture().Dump();
  }
  if (state.ExitStatus != 0) {
    return ::testing::AssertionFailure() << "exit status " << state.ExitStatus;
  }
  if (state.TerminalBefore != state.TerminalAfter) {
    return ::testing::AssertionFailure()
           << "the terminal settings were not restored: before " << state.TerminalBefore
           << ", after " << state.TerminalAfter;
  }
  return ::testing::AssertionSuccess();
}

// Sends a key every second until the program ends (within the usual deadline): on a busy
// machine the prompt's pause can end later than expected and swallow a key.
::testing::AssertionResult EndsAfterKeys(TmuxScreen& tmux) {
  for (int sent = 0; sent < 10 && !tmux.State().Ended; ++sent) {
    if (!tmux.SendKeys({"k"})) return ::testing::AssertionFailure() << "send-keys failed";
    TmuxScreen::WaitUntil([&] { return tmux.State().Ended; }, seconds(1));
  }
  return EndsWithStatusZero(tmux);
}

// Checks that the program waits for a key, then sends one and checks that it ends.
::testing::AssertionResult WaitsForKeyThenEnds(TmuxScreen& tmux) {
  // The prompt pauses briefly and discards what was typed; the key is sent after a second.
  if (TmuxScreen::WaitUntil([&] { return tmux.State().Ended; }, seconds(1))) {
    return ::testing::AssertionFailure() << "the program ended without waiting for a key";
  }
  return EndsAfterKeys(tmux);
}

// Waits for the key prompt to show at `row`, column 1.
::testing::AssertionResult PromptShown(TmuxScreen& tmux, int row) {
  bool shown = false;
  ScreenGrab grab =
      tmux.WaitForScreen([&](const ScreenGrab& g) { return RowHolds(g, row, 1, kPrompt); }, &shown);
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no key prompt on row " << row << "\n" << grab.Dump();
}

// Waits until the program has painted the banner and is blocked opening Door.Sys, a FIFO
// with no writer: the open that follows the reading of KELDRIX.CFG.
::testing::AssertionResult ReadingDoorSys(TmuxScreen& tmux) {
  bool reading = TmuxScreen::WaitUntil([&] {
    return RowHolds(tmux.Capture(), 19, 43, "All Done") && HasOpen(tmux.State().Pid, "Door.Sys");
  });
  if (reading) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the program never began reading Door.Sys\n"
                                       << tmux.Capture().Dump();
}

class ScreenTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why = TmuxScreen::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
  }

  TempDir dir_;
  TmuxScreen tmux_;
};

// The helper itself: SGR colours come back as PC colour numbers.
TEST_F(ScreenTmuxTest, HelperReadsPcColoursBack) {
  ASSERT_TRUE(tmux_.Start(dir_.Path(),
                          R"(printf '\033[2J\033[3;5H\033[95;40mA\033[31mB\033[39;104mC)"
                          R"(\033[0mD\033[1;33mE\033[22;38;5;9mF\033[49m')"));
  ASSERT_TRUE(tmux_.WaitForEnd());
  ScreenGrab grab = tmux_.Capture();
  struct Want {
    char Char;
    int Foreground;
    int Background;
    bool Bold;
  };
  const Want kWant[] = {{'A', 13, 0, false},
                        {'B', 4, 0, false},
                        {'C', kDefaultColour, 9, false},
                        {'D', kDefaultColour, kDefaultColour, false},
                        {'E', 6, kDefaultColour, true},
                        {'F', 12, kDefaultColour, false}};
  for (int k = 0; k < 6; ++k) {
    const ScreenCell& cell = grab.Cells[2][4 + k];
    SCOPED_TRACE(kWant[k].Char);
    EXPECT_EQ(kWant[k].Char, cell.Char);
    EXPECT_EQ(kWant[k].Foreground, cell.Foreground);
    EXPECT_EQ(kWant[k].Background, cell.Background);
    EXPECT_EQ(kWant[k].Bold, cell.Bold);
  }
  EXPECT_EQ("row 3 column 11", CursorAt(grab));
}

TEST_F(ScreenTmuxTest, NormalRunPaintsTheBannerAndEnds) {
  WriteConfig(dir_);
  WriteDoorSys(dir_);
  ASSERT_TRUE(StartKeldrix(tmux_, dir_));
  ASSERT_TRUE(EndsWithStatusZero(tmux_));  // no key wait
  ScreenGrab grab = tmux_.Capture();

  EXPECT_EQ("", ExpectedScreen({Banner()}).Differences(grab)) << grab.Dump();
  // The gaps that separate the texts.
  for (auto [row, column] : {std::pair{12, 26}, {17, 61}}) {
    EXPECT_EQ(' ', grab.Cells[row - 1][column - 1].Char) << "row " << row << " column " << column;
  }
  EXPECT_EQ(std::string(17, ' '), grab.RowText(11).substr(39, 17)) << "row 12, columns 40-56";
  EXPECT_EQ("row 20 column 1", CursorAt(grab));
  EXPECT_EQ(460u, ReadFileBytes(dir_.File("Keldrix.dat")).size());
  EXPECT_TRUE(PathExists(dir_.File("scene.rip")));
}

// A failure (no Door.Sys) with the standard streams the terminal or redirected.
TEST_F(ScreenTmuxTest, FailureReportAndKeyPrompt) {
  const std::string report_row = ReportRow("File not found", "0004:0001");
  struct Case {
    const char* Name;
    const char* Redirections;
    bool ReportOnScreen;
    bool Prompt;
    const char* CursorAtEnd;
  };
  const Case kCases[] = {
      {"both streams the terminal", "", true, true, "row 24 column 1"},
      {"standard input redirected", " < /dev/null", true, false, "row 22 column 1"},
      {"standard output redirected", " > out.txt", false, false, "row 20 column 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    WriteConfig(dir);
    TmuxScreen tmux;
    ASSERT_TRUE(StartKeldrix(tmux, dir, c.Redirections));

    // The report follows the painted text: the cursor was at row 20, column 1, and the report
    // starts with a line end. It keeps the colour the banner left, light magenta.
    ExpectedScreen want({Banner()});
    if (c.ReportOnScreen) want.Paint({21, 1, kLightMagenta, report_row});
    if (c.Prompt) {
      want.Paint({23, 1, kLightMagenta, kPrompt});
      ASSERT_TRUE(PromptShown(tmux, 23));
      EXPECT_TRUE(WaitsForKeyThenEnds(tmux));
    } else {
      EXPECT_TRUE(EndsWithStatusZero(tmux));  // on its own, without a key
    }

    ScreenGrab grab = tmux.Capture();
    EXPECT_EQ("", want.Differences(grab)) << grab.Dump();  // the key was not echoed either
    EXPECT_EQ(c.CursorAtEnd, CursorAt(grab));
    if (!c.ReportOnScreen) {
      EXPECT_EQ(Report("File not found", "0004:0001"), ReadFileBytes(dir.File("out.txt")));
    }
  }
}

// A key typed during the prompt's pause is discarded, and never shows on the screen.
TEST_F(ScreenTmuxTest, KeyTypedDuringThePauseIsNotShown) {
  WriteConfig(dir_);
  ASSERT_TRUE(StartKeldrix(tmux_, dir_));
  ASSERT_TRUE(PromptShown(tmux_, 23));
  // Sent at once, so it almost always arrives during the pause; should it come later it is
  // the key the prompt waits for. Either way it must not show.
  ASSERT_TRUE(tmux_.SendKeys({"x"}));
  if (!TmuxScreen::WaitUntil([&] { return tmux_.State().Ended; }, seconds(1))) {
    ASSERT_TRUE(EndsAfterKeys(tmux_));
  }
  ASSERT_TRUE(EndsWithStatusZero(tmux_));

  ScreenGrab grab = tmux_.Capture();
  ExpectedScreen want({Banner()});
  want.Paint({21, 1, kLightMagenta, ReportRow("File not found", "0004:0001")});
  want.Paint({23, 1, kLightMagenta, kPrompt});
  EXPECT_EQ("", want.Differences(grab)) << grab.Dump();
  EXPECT_EQ("row 24 column 1", CursorAt(grab));
}

TEST_F(ScreenTmuxTest, MissingConfigShowsTrapMessagesAndReportBelowThem) {
  // No KELDRIX.CFG and no Door.Sys: the trap creates the file, then Door.Sys is missing.
  ASSERT_TRUE(StartKeldrix(tmux_, dir_, " < /dev/null"));  // no key prompt, so nothing scrolls
  ASSERT_TRUE(EndsWithStatusZero(tmux_));
  ScreenGrab grab = tmux_.Capture();

  // Row 19 keeps the banner's last two dots, yellow and light magenta.
  ExpectedScreen want({Banner(), ConfigMissing()});
  want.Paint({23, 1, kYellow, ReportRow("File not found", "0004:0001")});
  EXPECT_EQ("", want.Differences(grab)) << grab.Dump();
  EXPECT_EQ("row 24 column 1", CursorAt(grab));
  // Spelt out here, not taken from the program: this is the one test of the default lines'
  // bytes themselves, which the other tests take from input/config_file.h.
  EXPECT_EQ(CrLfLines({"This Spitfire BBS", "C:\\SF\\DISPLAY\\KELDRIX.RIP", "999"}),
            ReadFileBytes(dir_.File("KELDRIX.CFG")));
}

// Ctrl-C is not echoed while the program runs, so "*Break*" stands at the cursor, column 1. It
// is acted on in the middle of a line however long the line is.
TEST_F(ScreenTmuxTest, CtrlCWhileReadingALongLineShowsBreakAndWaitsForKey) {
  WriteConfig(dir_);
  WriteEndlessDoorSys(dir_);
  ASSERT_TRUE(StartKeldrix(tmux_, dir_));
  ASSERT_TRUE(ReadingDoorSys(tmux_));
  ASSERT_TRUE(tmux_.SendKeys({"C-c"}));

  bool shown = false;
  ScreenGrab grab = tmux_.WaitForScreen(
      [&](const ScreenGrab& g) { return g.RowText(20).find(kPrompt) != std::string::npos; },
      &shown);
  ASSERT_TRUE(shown) << "no key prompt on row 21 after Ctrl-C\n" << grab.Dump();
  EXPECT_TRUE(WaitsForKeyThenEnds(tmux_));

  // "*Break*" at the cursor that the banner left, then the prompt on the next row.
  grab = tmux_.Capture();
  ExpectedScreen want({Banner()});
  want.Paint({20, 1, kLightMagenta, "*Break*"});
  want.Paint({21, 1, kLightMagenta, kPrompt});
  EXPECT_EQ("", want.Differences(grab)) << grab.Dump();
  EXPECT_EQ("row 22 column 1", CursorAt(grab));
  EXPECT_FALSE(PathExists(dir_.File("Keldrix.dat")));
}

TEST_F(ScreenTmuxTest, TerminateHangUpAndQuitEndQuietly) {
  struct Case {
    const char* Name;
    int Signal;
  };
  for (const Case& c :
       {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"SIGQUIT", SIGQUIT}}) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    WriteConfig(dir);
    WriteEndlessDoorSys(dir);
    TmuxScreen tmux;
    ASSERT_TRUE(StartKeldrix(tmux, dir));
    ASSERT_TRUE(ReadingDoorSys(tmux));
    ASSERT_EQ(0, kill(tmux.State().Pid, c.Signal));

    EXPECT_TRUE(EndsWithStatusZero(tmux));  // no key is sent
    ScreenGrab grab = tmux.Capture();
    EXPECT_EQ("", ExpectedScreen({Banner()}).Differences(grab)) << grab.Dump();
    EXPECT_EQ("row 20 column 1", CursorAt(grab));
    EXPECT_FALSE(PathExists(dir.File("Keldrix.dat")));
  }
}

// The one child process of `pid`, or -1.
int ChildOf(int pid) {
  const std::string children =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  if (pid <= 0 || !PathExists(children)) return -1;
  std::istringstream in(ReadFileBytes(children));
  int child = -1;
  in >> child;
  return child;
}

// What follows the run on the same terminal (the shell's prompt, the BBS's own output) is in
// the terminal's own colours, however the run ended; what the run painted keeps its colours.
TEST_F(ScreenTmuxTest, TextAfterTheRunHasTheTerminalsOwnColours) {
  struct Case {
    const char* Name;
    bool Config;
    const char* DropFileLevel;  // nullptr: no Door.Sys; "": one whose first line never ends
    const char* Redirections;
    int PromptRow;  // 0 when there is no key prompt
    bool CtrlC;     // Ctrl-C while the program reads Door.Sys
    int AfterRow;   // where "after" is written
  };
  const Case kCases[] = {
      {"a run to the end", true, "10", "", 0, false, 20},
      {"a caller on the skip list", true, "999", "", 0, false, 20},
      {"a failure and the key prompt", true, nullptr, "", 23, false, 24},
      {"the configuration made anew", false, nullptr, " < /dev/null", 0, false, 24},
      {"standard output redirected", true, nullptr, " > out.txt", 0, false, 20},
      {"Ctrl-C", true, "", "", 21, true, 22},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    if (c.Config) WriteConfig(dir);  // 999 is on its skip list
    if (c.DropFileLevel != nullptr && *c.DropFileLevel != '\0') {
      WriteFileBytes(dir.File("Door.Sys"),
                     DropFile("John Smith", "28800", "Springfield", c.DropFileLevel));
    } else if (c.DropFileLevel != nullptr) {
      WriteEndlessDoorSys(dir);
    }
    TmuxScreen tmux;
    // The shell outlives a Ctrl-C (the trap), and the program gets it as usual.
    ASSERT_TRUE(
        tmux.Start(dir.Path(), "sh -c " + ShellQuote("trap : INT; " + ShellQuote(KeldrixBinary()) +
                                                     c.Redirections + "; printf after")));
    if (c.CtrlC) {
      bool reading = TmuxScreen::WaitUntil([&] {
        return RowHolds(tmux.Capture(), 19, 43, "All Done") &&
               HasOpen(ChildOf(tmux.State().Pid), "Door.Sys");
      });
      ASSERT_TRUE(reading) << "the program never began reading Door.Sys\n" << tmux.Capture().Dump();
      ASSERT_TRUE(tmux.SendKeys({"C-c"}));
    }
    if (c.PromptRow != 0) {
      ASSERT_TRUE(PromptShown(tmux, c.PromptRow));
      EXPECT_TRUE(EndsAfterKeys(tmux));
    } else {
      EXPECT_TRUE(EndsWithStatusZero(tmux));
    }
    ScreenGrab grab = tmux.Capture();
    ASSERT_TRUE(RowHolds(grab, c.AfterRow, 1, "after")) << grab.Dump();
    for (int column = 0; column < 5; ++column) {
      const ScreenCell& cell = grab.Cells[c.AfterRow - 1][column];
      EXPECT_EQ(kDefaultColour, cell.Foreground) << "column " << column + 1;
      EXPECT_EQ(kDefaultColour, cell.Background) << "column " << column + 1;
      EXPECT_FALSE(cell.Bold) << "column " << column + 1;
    }
    // The banner's last dot, painted before, keeps its light magenta.
    EXPECT_EQ(kLightMagenta, grab.Cells[18][52].Foreground);
  }
}

// With no terminal at all nothing is painted and the run goes on as usual.
TEST(ScreenWithoutTerminalTest, RunsToTheEndWithNothingOnStandardOutput) {
  TempDir dir;
  WriteConfig(dir);
  WriteDoorSys(dir);
  RunResult run = RunKeldrix(dir.Path());
  EXPECT_EQ(0, run.ExitStatus);
  EXPECT_EQ("", run.Stdout);
  EXPECT_EQ("", run.Stderr);
  EXPECT_EQ(460u, ReadFileBytes(dir.File("Keldrix.dat")).size());
  EXPECT_TRUE(PathExists(dir.File("scene.rip")));
}

}  // namespace
}  // namespace keldrix::testing
