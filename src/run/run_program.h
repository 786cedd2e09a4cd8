#ifndef KELDRIX_RUN_RUN_PROGRAM_H_
#define KELDRIX_RUN_RUN_PROGRAM_H_

#include <string>

#include "failure/run_failure.h"
#include "platform/signals.h"
#include "run/run_info.h"

namespace keldrix {

// The whole life of the program; returns the exit status, which is always 0.
int RunProgram();

// The program as started. With exactly one argument, "--help" or "--version", it writes its
// usage or its version on the standard output, touches no file and paints no screen; every
// other command line is ignored, as a BBS may pass arguments of its own, and the run is
// RunProgram(). Returns the exit status, which is always 0.
int RunProgram(int argc, char** argv);

// How the steps of a run ended.
enum class RunEnd {
  kRecorded,  // the caller was added to the history and the scene written
  kSkipped,   // the caller's security level is on the skip list
  kFailed,    // a step failed: Message at Where, as the failure report gives them
  kBroken,    // a break ended the run: Break
  kLockLost,  // the run's guard found its lock gone before the history was written (RunGuard)
};

struct RunOutcome {
  RunEnd End = RunEnd::kRecorded;
  std::string Message;
  ActionPlace Where;
  BreakKind Break = BreakKind::kNone;
  RunInfo Info;  // what the steps read, as far as they came
};

// Runs the steps of RunProgram, in the current directory, and hands back how they ended instead
// of reporting it: nothing is written on the standard streams, no key is waited for, and the data
// file is closed on every path. The console is painted only when the caller opened it first
// (TerminalOpen); the break handlers are the caller's to install.
RunOutcome RunStepsForOutcome();

}  // namespace keldrix

#endif  // KELDRIX_RUN_RUN_PROGRAM_H_
