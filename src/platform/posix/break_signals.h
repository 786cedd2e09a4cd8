// The break signals' one handler, shared by the program and its companion: it records the
// break (PendingBreak, BreakSignalCount) and sends the same signal on to a child process.
#ifndef KELDRIX_PLATFORM_POSIX_BREAK_SIGNALS_H_
#define KELDRIX_PLATFORM_POSIX_BREAK_SIGNALS_H_

#include <sys/types.h>

namespace keldrix::posix {

// Catches `signal_number` with the break handler, without restarting the call it cuts.
void CatchBreakSignal(int signal_number);

// From now on every break caught is sent on to `child` as well; 0 sends it on to nobody.
void PassBreaksTo(pid_t child);

}  // namespace keldrix::posix

#endif  // KELDRIX_PLATFORM_POSIX_BREAK_SIGNALS_H_
