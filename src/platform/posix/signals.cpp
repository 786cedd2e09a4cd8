#include "platform/signals.h"

#include <signal.h>

#include <cerrno>

#include "platform/posix/break_signals.h"

namespace keldrix {
namespace {

volatile sig_atomic_t g_interrupted = 0;
volatile sig_atomic_t g_terminated = 0;
volatile sig_atomic_t g_count = 0;
volatile sig_atomic_t g_child = 0;  // the process a break is sent on to, or 0

void OnBreakSignal(int signal_number) {
  const int saved = errno;
  if (signal_number == SIGINT) {
    g_interrupted = 1;
  } else {
    g_terminated = 1;
  }
  g_count = g_count + 1;
  const pid_t child = g_child;
  if (child > 0) kill(child, signal_number);
  errno = saved;
}

}  // namespace

namespace posix {

void CatchBreakSignal(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key, a lock or a blocked open sees the break
  sigaction(signal_number, &action, nullptr);
}

void PassBreaksTo(pid_t child) { g_child = child; }

}  // namespace posix

void InstallBreakHandlers() {
  posix::CatchBreakSignal(SIGINT);
  posix::CatchBreakSignal(SIGTERM);
  posix::CatchBreakSignal(SIGHUP);
  posix::CatchBreakSignal(SIGQUIT);  // Ctrl-\ at the console: ends the run like SIGTERM

  // A terminal or pipe that went away must not stop or kill the program: writes then fail
  // quietly, and a run in a background process group is never stopped by its terminal. A write
  // past the file-size limit fails (as a full disk) instead of killing the run.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGTTIN, &ignore, nullptr);
  sigaction(SIGTTOU, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

BreakKind PendingBreak() {
  if (g_terminated) return BreakKind::kTerminate;
  if (g_interrupted) return BreakKind::kInterrupt;
  return BreakKind::kNone;
}

unsigned BreakSignalCount() { return static_cast<unsigned>(g_count); }

}  // namespace keldrix
