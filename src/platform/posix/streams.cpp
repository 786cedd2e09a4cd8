#include "platform/streams.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace keldrix {
namespace {

// Sleeps up to `ms` milliseconds; returns early when a break signal arrives.
void Pause(int ms, unsigned signals_before) {
  timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (BreakSignalCount() != signals_before) return;
  }
}

termios g_saved_keyboard;
bool g_keyboard_quiet = false;

}  // namespace

void QuietKeyboard() {
  if (g_keyboard_quiet || isatty(0) != 1 || tcgetattr(0, &g_saved_keyboard) != 0) return;
  termios quiet = g_saved_keyboard;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  g_keyboard_quiet = tcsetattr(0, TCSANOW, &quiet) == 0;
}

void RestoreKeyboard() {
  if (!g_keyboard_quiet) return;
  tcsetattr(0, TCSANOW, &g_saved_keyboard);
  g_keyboard_quiet = false;
}

bool StandardStreamsAreConsole() { return isatty(0) == 1 && isatty(1) == 1; }

void WriteStandardOutput(std::string_view text) {
  while (!text.empty()) {
    ssize_t wrote = write(1, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // closed pipe, hung-up terminal, full disk: nothing more to do
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

void DiscardTypedKeys() {
  if (isatty(0) == 1) tcflush(0, TCIFLUSH);
}

void WaitForKey(int pause_ms) {
  if (PendingBreak() == BreakKind::kTerminate) return;
  const unsigned signals_before = BreakSignalCount();

  // Echo goes off before the pause, so that nothing typed from now on shows.
  termios saved;
  const bool have_settings = tcgetattr(0, &saved) == 0;
  if (have_settings) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  Pause(pause_ms, signals_before);
  tcflush(0, TCIFLUSH);
  while (BreakSignalCount() == signals_before) {
    pollfd input = {0, POLLIN, 0};
    int ready = poll(&input, 1, 250);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    if ((input.revents & POLLIN) == 0) break;  // the terminal has gone away
    char key;
    ssize_t got = read(0, &key, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;  // a key, the end of the input, or an error all end the wait
  }
  if (have_settings) tcsetattr(0, TCSANOW, &saved);
}

}  // namespace keldrix
