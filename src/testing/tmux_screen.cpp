/*
 * Runs a program in an 80x25 pane of a private tmux server and reads back what a user would see.
 * Start launches a shell script in the pane, and that script reports the program's pid, exit
 * status and terminal settings through files in a state directory. Capture turns tmux's text and
 * escape sequences into coloured cells, while State reads the files and asks tmux about the pane.
 * The waiting methods poll these two. Start must succeed before keys are sent or the screen is
 * read, and the destructor stops the server before it removes the state directory.
 */
#include "testing/tmux_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace keldrix::testing {
namespace {

constexpr const char* kSession = "keldrix";

// Runs the program as a foreground job of its own (so Ctrl-C reaches it alone), records its
// pid before the exec and its status after it, with the terminal settings on both sides, and
// then holds the pane open without writing to it, echo off so that a key sent after the end
// does not show. The INT trap keeps this shell alive when the
// job dies of SIGINT, and resets to the default in the job itself.
constexpr const char* kRunner =
    "state=$1 dir=$2 command=$3\n"
    "cd \"$dir\" || exit 126\n"
    "stty -g > \"$state/stty-before\" 2>/dev/null\n"
    "trap : INT\n"
    "set -m\n"
    "sh -c 'echo $$ > \"$1/pid.new\" && mv \"$1/pid.new\" \"$1/pid\" && eval \"exec $2\"' "
    "sh \"$state\" \"$command\"\n"
    "status=$?\n"
    "stty -g > \"$state/stty-after\" 2>/dev/null\n"
    "stty -echo 2>/dev/null\n"
    "echo $status > \"$state/status.new\" && mv \"$state/status.new\" \"$state/status\"\n"
    "exec sleep 1000000\n";

std::string ReadIfThere(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file is no failure here: State polls for files that the runner has yet to write.
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string TrimLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string MakeStateDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "keldrix-tmux-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return {};
  }
  return pattern;
}

// The SGR state while walking a capture.
struct Pen {
  int Foreground = kDefaultColour;
  int Background = kDefaultColour;
  bool Bold = false;
};

// An extended colour (38/48/58) starting at params[i]; moves i past its arguments.
int ExtendedColour(const std::vector<std::vector<int>>& params, std::size_t* i) {
  const std::vector<int>& head = params[*i];
  // This form is a single parameter with sub-parameters, so `i` stays where it is and the caller's
  // loop goes on to the next one.
  if (head.size() > 1) {  // colon form: 38:5:n or 38:2:[id:]r:g:b
    if (head[1] == 5 && head.size() > 2) {
      return head[2] < 16 ? PcColourOfAnsi(head[2]) : kOtherColour;
    }
    return kOtherColour;
  }
  if (*i + 1 >= params.size()) return kOtherColour;
  int kind = params[*i + 1].empty() ? -1 : params[*i + 1][0];
  // Here the arguments are parameters of their own. For 38;5;4 `i` moves from the 38 to the 4 and
  // the result is PcColourOfAnsi(4), which is 1. Left in place, the 5 and the 4 would be read as
  // codes in their own right.
  if (kind == 5 && *i + 2 < params.size()) {
    int n = params[*i + 2].empty() ? 0 : params[*i + 2][0];
    *i += 2;
    return n < 16 ? PcColourOfAnsi(n) : kOtherColour;
  }
  // The kind and three components follow, so `i` ends on the last component, or on the last
  // parameter when the sequence is cut short.
  if (kind == 2) {
    *i = std::min(*i + 4, params.size() - 1);
    return kOtherColour;
  }
  *i += 1;
  return kOtherColour;
}

// Parsing starts from one parameter of 0, so an empty body resets the pen as a plain 0 does. An
// omitted parameter also counts as 0.
void ApplySgr(std::string_view body, Pen* pen) {
  // Parameters separated by ';', each with sub-parameters separated by ':'.
  std::vector<std::vector<int>> params(1, std::vector<int>(1, 0));
  // "1;38:5:4" becomes {1} and {38, 5, 4}. Other bytes are ignored.
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      params.back().back() = params.back().back() * 10 + (c - '0');
    } else if (c == ';') {
      params.emplace_back(1, 0);
    } else if (c == ':') {
      params.back().push_back(0);
    }
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    int code = params[i][0];
    if (code == 0) {
      *pen = Pen{};
    } else if (code == 1) {
      pen->Bold = true;
    } else if (code == 22) {
      pen->Bold = false;
    } else if (code >= 30 && code <= 37) {
      pen->Foreground = PcColourOfAnsi(code - 30);
    } else if (code == 38) {
      pen->Foreground = ExtendedColour(params, &i);
    } else if (code == 39) {
      pen->Foreground = kDefaultColour;
    } else if (code >= 40 && code <= 47) {
      pen->Background = PcColourOfAnsi(code - 40);
    } else if (code == 48) {
      pen->Background = ExtendedColour(params, &i);
    } else if (code == 49) {
      pen->Background = kDefaultColour;
    } else if (code == 58) {
      // The call is made only to step over the arguments, which would otherwise change the pen.
      ExtendedColour(params, &i);  // underline colour: not shown in a cell's colours
    } else if (code >= 90 && code <= 97) {
      // The bright colours are ANSI 8 to 15: code 91 is ANSI 9, which is PC colour 12.
      pen->Foreground = PcColourOfAnsi(code - 90 + 8);
    } else if (code >= 100 && code <= 107) {
      pen->Background = PcColourOfAnsi(code - 100 + 8);
    }
  }
}

}  // namespace

int PcColourOfAnsi(int ansi) {
  // ANSI counts red as 1 and blue as 4, the PC the other way round, so the lowest and highest of
  // the three bits change places: ANSI 3 (binary 011) is PC 6 (110). The bright half follows the
  // same table with 8 added.
  static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi < 0 || ansi > 15) return kOtherColour;
  return ansi < 8 ? kPc[ansi] : 8 + kPc[ansi - 8];
}

std::string ScreenGrab::RowText(int row) const {
  std::string text;
  // `row` counts from 0 and must be below kRows; it is not checked.
  for (const ScreenCell& cell : Cells[static_cast<std::size_t>(row)]) text += cell.Char;
  return text;
}

// Rows and the cursor are numbered from 1 here, though they are stored from 0. Trailing spaces are
// cut to keep failure messages short.
std::string ScreenGrab::Dump() const {
  std::ostringstream out;
  for (int row = 0; row < kRows; ++row) {
    std::string text = RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << (row + 1 < 10 ? " " : "") << row + 1 << "|" << text << "\n";
  }
  out << "cursor at row " << CursorRow + 1 << ", column " << CursorColumn + 1 << "\n";
  return out.str();
}

ScreenGrab ParseCapture(std::string_view capture) {
  ScreenGrab grab;
  // The pen is not reset at a line end, since colours stay in force until a later sequence changes
  // them.
  Pen pen;
  int row = 0;
  int column = 0;
  std::size_t i = 0;
  while (i < capture.size() && row < ScreenGrab::kRows) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      ++row;
      column = 0;
      ++i;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      // A control sequence runs to its first byte from 0x40 to 0x7e. In ESC [1;31m the body handed
      // to ApplySgr is "1;31"; sequences that end in another letter are skipped whole. One that is
      // never ended puts `i` past the end, which stops the loop.
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) {
        ++end;
      }
      if (end < capture.size() && capture[end] == 'm') {
        ApplySgr(capture.substr(i + 2, end - i - 2), &pen);
      }
      i = end + 1;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == ']') {
      // An OSC string (such as a hyperlink), ended by BEL or ESC backslash.
      std::size_t end = i + 2;
      while (end < capture.size() && capture[end] != '\a' &&
             !(capture[end] == 0x1b && end + 1 < capture.size() && capture[end + 1] == '\\')) {
        ++end;
      }
      // BEL is one byte and ESC backslash two.
      i = end + (end < capture.size() && capture[end] == '\a' ? 1 : 2);
    } else if (c == 0x1b) {
      i += 2;
    } else {
      std::size_t length = 1;
      char shown = static_cast<char>(c);
      if (c >= 0x80) {  // one cell for each UTF-8 character
        // The lead byte gives the length: 0xC3 0xA9 is one character, so it fills one cell with
        // '?' and moves `i` by 2. A stray continuation byte counts as a character of its own.
        length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        shown = '?';
      }
      // Characters beyond the last column are read but not stored, so a long line cannot spill
      // into the next row.
      if (column < ScreenGrab::kColumns) {
        ScreenCell& cell =
            grab.Cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        cell.Char = shown;
        cell.Foreground = pen.Foreground;
        cell.Background = pen.Background;
        cell.Bold = pen.Bold;
        cell.Captured = true;
      }
      ++column;
      i += length;
    }
  }
  return grab;
}

// A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
// added and the string opened again: it's becomes 'it'\''s'.
std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxScreen::TmuxScreen() {
  // The process id and the counter give each object its own socket and thus its own server, so
  // tests that run at the same time do not meet. The counter is atomic for objects made on several
  // threads.
  static std::atomic<int> counter{0};
  socket_ = "keldrix-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

TmuxScreen::~TmuxScreen() {
  // An object that was never started has no server to stop. The socket path is known only once
  // Start has asked tmux for it.
  if (started_) {
    Tmux({"kill-server"});
    if (!socket_path_.empty()) unlink(socket_path_.c_str());
  }
  if (!state_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(state_dir_, ignored);
  }
}

std::string TmuxScreen::Unavailable() {
  TmuxScreen probe;
  // Asking for the version needs no server, so the probe is never started and its destructor has
  // nothing to clean up. A missing tmux shows as status 127 from the child.
  TmuxResult version = probe.Tmux({"-V"});
  if (version.Status != 0) return "tmux is not installed (or does not run): " + version.Err;
  return {};
}

TmuxScreen::TmuxResult TmuxScreen::Tmux(const std::vector<std::string>& args) {
  TmuxResult result;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the programs started here or by another
  // thread, where an open write end would hold back the end of file. The copies that dup2 makes
  // stay open across the exec.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  // The private socket and the empty configuration keep the user's own tmux sessions and settings
  // out of the test.
  std::vector<std::string> argv_strings = {"tmux", "-L", socket_, "-f", "/dev/null"};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    // These variables tell tmux that it runs inside another session, so they are dropped for tests
    // started from a tmux window.
    if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=")) continue;
    env_strings.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The argument and environment arrays are built before the fork, so the child has no memory to
  // allocate in a process that may have other threads. Their pointers lead into the string
  // vectors, which must not change until then. If the fork fails, the reads below meet the end of
  // file at once and Status keeps its initial value.
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execvpe("tmux", argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends open, its reads would never reach the end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open_count = 2;
  while (open_count > 0) {
    // Both pipes are drained together, because a child blocked on a full error pipe would never
    // finish its output.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[8192];
      ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[k].fd);
        // poll ignores a negative descriptor, so a finished pipe keeps its place in the array.
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tmux killed by a signal gives -1, which the callers take as a failure like any other
    // nonzero status.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return result;
}

bool TmuxScreen::Start(const std::string& dir, const std::string& command) {
  state_dir_ = MakeStateDir();
  if (state_dir_.empty()) return false;
  const std::string runner = state_dir_ + "/runner.sh";
  {
    std::ofstream out(runner, std::ios::binary);
    out << kRunner;
  }
  // Set before the command runs, so that the destructor also stops a server left by a start that
  // failed halfway.
  started_ = true;
  // A lone ";" separates tmux commands within one call. The status line is turned off because it
  // would take one of the 25 rows, and remain-on-exit keeps a dead pane there for State to ask
  // about. The last three arguments reach the runner script as $1, $2 and $3.
  TmuxResult started = Tmux(
      {"set-option", "-g", "remain-on-exit", "on",   ";",        "set-option", "-g",   "status",
       "off",        ";",  "new-session",    "-d",   "-s",       kSession,     "-x",   "80",
       "-y",         "25", "/bin/sh",        runner, state_dir_, dir,          command});
  if (started.Status != 0) {
    ADD_FAILURE() << "tmux new-session failed: " << started.Err;
    return false;
  }
  TmuxResult info = Tmux(
      {"display-message", "-p", "-t", kSession, "#{socket_path} #{pane_width}x#{pane_height}"});
  std::istringstream fields(info.Out);
  std::string size;
  fields >> socket_path_ >> size;
  // The size is checked because the parser and the tests count on exactly these rows and columns.
  if (size != "80x25") {
    ADD_FAILURE() << "the tmux pane is " << size << ", not 80x25";
    return false;
  }
  return true;
}

// tmux reads each string as a key name, such as Enter or C-c, and sends it as plain characters
// when it is not one.
bool TmuxScreen::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", kSession};
  args.insert(args.end(), keys.begin(), keys.end());
  TmuxResult sent = Tmux(args);
  if (sent.Status != 0) ADD_FAILURE() << "tmux send-keys failed: " << sent.Err;
  return sent.Status == 0;
}

ScreenGrab TmuxScreen::Capture() {
  // The grid and the cursor in one request, so that both come from the same moment.
  TmuxResult shot = Tmux({"capture-pane", "-p", "-e", "-N", "-t", kSession, ";", "display-message",
                          "-p", "-t", kSession, "#{cursor_y} #{cursor_x}"});
  if (shot.Status != 0) {
    ADD_FAILURE() << "tmux capture-pane failed: " << shot.Err;
    return {};
  }
  // The cursor is the last line of the output and the screen is all before it: after the trim, a
  // last line "5 12" means row 5 and column 12, both from 0.
  std::string out = TrimLineEnd(shot.Out);
  std::size_t last = out.rfind('\n');
  std::string cursor = last == std::string::npos ? out : out.substr(last + 1);
  ScreenGrab grab =
      ParseCapture(std::string_view(out).substr(0, last == std::string::npos ? 0 : last + 1));
  std::istringstream(cursor) >> grab.CursorRow >> grab.CursorColumn;
  return grab;
}

ProgramState TmuxScreen::State() {
  ProgramState state;
  std::string pid = ReadIfThere(state_dir_ + "/pid");
  if (!pid.empty()) state.Pid = std::atoi(pid.c_str());
  // The status is read before the terminal settings on purpose. The runner writes stty-after first
  // and status last, so once the status is there the settings are complete.
  std::string status = ReadIfThere(state_dir_ + "/status");
  if (!status.empty()) {
    state.Ended = true;
    state.ExitStatus = std::atoi(status.c_str());
  }
  state.TerminalBefore = TrimLineEnd(ReadIfThere(state_dir_ + "/stty-before"));
  state.TerminalAfter = TrimLineEnd(ReadIfThere(state_dir_ + "/stty-after"));
  TmuxResult pane =
      Tmux({"display-message", "-p", "-t", kSession, "#{pane_dead} #{pane_dead_status}"});
  std::istringstream fields(pane.Out);
  int dead = 0;
  fields >> dead >> state.PaneDeadStatus;
  // A pane can die with no status file, as when the runner cannot enter the directory and exits
  // with 126.
  state.PaneDead = dead == 1;
  return state;
}

bool TmuxScreen::WaitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is tested before the clock, so it is tried at least once even with a limit of
    // zero, and once more after the last sleep.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ScreenGrab TmuxScreen::WaitForScreen(const std::function<bool(const ScreenGrab&)>& condition,
                                     bool* held, std::chrono::milliseconds limit) {
  ScreenGrab grab;
  bool ok = WaitUntil(
      [&] {
        grab = Capture();
        return condition(grab);
      },
      limit);
  // The last screen is returned whether or not the condition held, so a caller can show it in a
  // failure message; `held` may be null.
  if (held != nullptr) *held = ok;
  return grab;
}

bool TmuxScreen::WaitForEnd(std::chrono::milliseconds limit) {
  return WaitUntil(
      [&] {
        ProgramState state = State();
        // Waiting for the status alone would use up the whole limit when the runner itself dies
        // early.
        return state.Ended || state.PaneDead;
      },
      limit);
}

}  // namespace keldrix::testing
