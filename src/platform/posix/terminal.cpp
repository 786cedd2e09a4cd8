#include "platform/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/signals.h"

namespace keldrix {
namespace {

int g_fd = -1;
std::string g_pending;

// SGR foreground codes for the PC text colours 0-15; a background is the code plus 10.
constexpr int kSgrColour[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// Writes `text` to the terminal; a terminal that has gone away takes nothing more.
void WriteToTerminal(std::string_view text) {
  while (g_fd >= 0 && !text.empty()) {
    ssize_t wrote = write(g_fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR && PendingBreak() == BreakKind::kNone) continue;
    if (wrote <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace

bool TerminalOpen() {
  if (g_fd >= 0) return true;
  if (isatty(1) == 1) {
    g_fd = 1;
  } else {
    g_fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  if (g_fd < 0) return false;
  g_pending = "\x1b[0;37;40m";  // the starting colours, light grey on black
  return true;
}

void TerminalClear() {
  if (g_fd < 0) return;
  g_pending += "\x1b[2J\x1b[1;1H";
}

void TerminalSetColour(int foreground, int background) {
  if (g_fd < 0) return;
  g_pending += "\x1b[0;" + std::to_string(kSgrColour[foreground & 15]) + ";" +
               std::to_string(kSgrColour[background & 7] + 10) + "m";
}

void TerminalMoveCursor(int row, int column) {
  if (g_fd < 0) return;
  g_pending += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void TerminalWrite(std::string_view text) {
  if (g_fd < 0) return;
  g_pending += text;
}

void TerminalFlush() {
  WriteToTerminal(g_pending);
  g_pending.clear();
}

// SGR 0: the terminal's own colours and no attributes, as before the run.
void TerminalRestore() { WriteToTerminal("\x1b[0m"); }

}  // namespace keldrix
