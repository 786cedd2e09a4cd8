// Breaks: a Ctrl-Break at the console, or the BBS ending the program when the caller hangs up.
#ifndef KELDRIX_PLATFORM_SIGNALS_H_
#define KELDRIX_PLATFORM_SIGNALS_H_

namespace keldrix {

enum class BreakKind {
  kNone,
  kInterrupt,  // Ctrl-Break (Ctrl-C) at the console
  kTerminate,  // the session is ending (hang-up, terminate)
};

// Catches the break signals, so that they only set a flag that the run looks at between actions.
void InstallBreakHandlers();

// The break that the run must act on: kTerminate once a hang-up or terminate arrived, else
// kInterrupt once a Ctrl-Break arrived, else kNone.
BreakKind PendingBreak();

// How many break signals have arrived so far; a change tells a wait that one came.
unsigned BreakSignalCount();

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_SIGNALS_H_
