// Runs a command on an 80x25 terminal of a private tmux server and reads the screen back as
// cells in PC text colours.
#ifndef KELDRIX_TESTING_TMUX_SCREEN_H_
#define KELDRIX_TESTING_TMUX_SCREEN_H_

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace keldrix::testing {

inline constexpr int kDefaultColour = -1;  // SGR 39/49/0: the terminal's own colour
inline constexpr int kOtherColour = -2;    // a 256-colour or RGB colour outside the 16 PC ones

struct ScreenCell {
  char Char = ' ';                  // non-ASCII characters read as '?'
  int Foreground = kDefaultColour;  // PC colour 0-15, or one of the two values above
  int Background = kDefaultColour;
  bool Bold = false;  // kept apart: bold with 30-37 does not count as a bright colour
  // False for a cell past the last one tmux reports on its row. tmux leaves out the rest of a
  // row after its last written cell, even when a clear gave those cells a background colour, so
  // the colours of such a cell are unknown (they read as the defaults).
  bool Captured = false;
};

struct ScreenGrab {
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  std::array<std::array<ScreenCell, kColumns>, kRows> Cells{};
  int CursorRow = -1;     // counted from 0, as tmux's cursor_y
  int CursorColumn = -1;  // counted from 0, as tmux's cursor_x

  std::string RowText(int row) const;  // the 80 characters of a row (from 0)
  std::string Dump() const;            // rows with their numbers, for failure messages
};

// Parses `capture-pane -p -e -N` output: lines are rows, SGR sequences set the colours of the
// cells after them, and the colours carry across line ends.
ScreenGrab ParseCapture(std::string_view capture);

// The PC colour of an SGR colour index 0-15 (0 black, 1 red, ... 7 white, 8-15 bright).
int PcColourOfAnsi(int ansi);

struct ProgramState {
  int Pid = -1;                // the program's pid, once it has been started
  bool Ended = false;          // the program has ended (the terminal is kept as it left it)
  int ExitStatus = -1;         // as the shell reports it: 128 + n when signal n ended it
  std::string TerminalBefore;  // `stty -g` before the program started and after it ended
  std::string TerminalAfter;
  bool PaneDead = false;  // the pane itself ended: the runner failed
  int PaneDeadStatus = -1;
};

// One tmux server on its own socket, with one 80x25 pane. The program runs as a foreground job
// of a small shell runner, which records its pid and exit status and then keeps the pane open
// without touching the screen, so the screen and the cursor stay exactly as the program left
// them (a pane that dies gets a "Pane is dead" line that scrolls the screen).
class TmuxScreen {
 public:
  TmuxScreen();
  ~TmuxScreen();  // kills the server
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // Empty when tmux can be used here; otherwise why not (for GTEST_SKIP).
  static std::string Unavailable();

  // Runs `command` in `dir` as `exec command` in sh: one simple command, with redirections if
  // wanted. Its standard streams are the terminal unless redirected. Fails the test on error.
  bool Start(const std::string& dir, const std::string& command);

  bool SendKeys(const std::vector<std::string>& keys);  // tmux key names: "k", "C-c"
  ScreenGrab Capture();
  ProgramState State();

  // Polls `condition` until it holds or `limit` has passed; true when it held.
  static bool WaitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits for the screen to satisfy `condition`; returns the last screen read.
  ScreenGrab WaitForScreen(const std::function<bool(const ScreenGrab&)>& condition,
                           bool* held = nullptr,
                           std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  struct TmuxResult {
    int Status = -1;
    std::string Out;
    std::string Err;
  };
  TmuxResult Tmux(const std::vector<std::string>& args);

  std::string socket_;
  std::string socket_path_;
  std::string state_dir_;
  bool started_ = false;
};

// The argument quoted for sh.
std::string ShellQuote(std::string_view text);

}  // namespace keldrix::testing

#endif  // KELDRIX_TESTING_TMUX_SCREEN_H_
