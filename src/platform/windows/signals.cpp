// Breaks on Windows come as console control events: Ctrl-C and Ctrl-Break are the caller's or
// sysop's break; closing the console window and shutting down end the session. Logging off
// reaches only services and is no business of a run.
#include "platform/signals.h"

#include <atomic>

#include "platform/windows/windows_platform.h"

namespace keldrix {
namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_terminated{false};
std::atomic<unsigned> g_count{0};

// A closing console, or a shutdown, ends the process when the handler returns, or else when
// Windows stops waiting for it: about five seconds after a close, and after the system's own
// timeout for a shutdown (WaitToKillServiceTimeout for a service). Until then the handler
// waits for the run to reach its next action, whose exit ends the process and this thread with
// it. Its own bound only counts where nothing else ends the process (wine, or a console host
// that enforces no timeout): the run then ends at the latest when it returns.
constexpr DWORD kCloseWaitMs = 10000;

}  // namespace

namespace windows {

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_interrupted = true;
      ++g_count;
      return TRUE;
    case CTRL_LOGOFF_EVENT:
      // Only services get it, whoever logs off: a sysop leaving the desktop of a board that runs
      // as a service is no hang-up of the caller. Handled, so that nothing ends the process.
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_terminated = true;
      ++g_count;
      Sleep(kCloseWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace windows

void InstallBreakHandlers() {
  // A parent that started the program in a new process group, or ignoring Ctrl-C, passes that
  // on: Ctrl-C is a break here all the same.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(windows::OnConsoleControl, TRUE);
  // A drive that is not ready must fail the open, never wait for someone to answer a box. The
  // modes that the BBS chose (no crash box, say) are kept.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

BreakKind PendingBreak() {
  if (g_terminated) return BreakKind::kTerminate;
  if (g_interrupted) return BreakKind::kInterrupt;
  return BreakKind::kNone;
}

unsigned BreakSignalCount() { return g_count; }

}  // namespace keldrix
