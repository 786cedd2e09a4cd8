#include "run/run_program.h"

#include <new>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "failure/failure_report.h"
#include "failure/run_failure.h"
#include "history/history_file.h"
#include "input/config_file.h"
#include "input/drop_file.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "run/run_info.h"
#include "run/version.h"
#include "scene/rip_scene.h"
#include "textfile/data_file.h"

namespace keldrix {
namespace {

constexpr int kKeyPauseMs = 500;

constexpr std::string_view kHelp =
    "usage: keldrix\n"
    "       keldrix --help | --version\n"
    "\n"
    "Run by the BBS once for every caller, in the directory of KELDRIX.CFG, Door.Sys and\n"
    "Keldrix.dat: records the caller of Door.Sys in the history of the last ten callers and\n"
    "writes the RIPscrip scene of them at the path that line 2 of KELDRIX.CFG names. Creates\n"
    "KELDRIX.CFG with default lines when it cannot be opened. Any other arguments are ignored;\n"
    "the exit status is always 0. On a BBS, run it through keldrix-logon. See ";
// Where the manual is: a manual page, or on Windows the zip's guide.
constexpr std::string_view kManual = "keldrix(1).\n";
constexpr std::string_view kWindowsManual = "README-WINDOWS.txt.\n";

// The steps of a run, in their fixed order; false at the skip-list end.
bool RunSteps(RunInfo& info) {
  BeginAction(kBeginClearScreen);
  ClearScreen();
  BeginAction(kBeginShowBanner);
  ShowBanner();
  BeginAction(kBeginReadConfig);
  info.Config = ReadConfig();
  BeginAction(kBeginReadDropFile);
  info.Drop = ReadDropFile();
  BeginAction(kBeginCheckSkipList);
  if (CheckSkipList(info.Drop.SecurityLevel)) return false;  // the skip-list end
  BeginAction(kBeginAppendCaller);
  AppendCaller(info.Drop.Caller);
  BeginAction(kBeginRotateHistory);
  const HistorySlots slots = RotateHistory(info.Drop.Caller);
  BeginAction(kBeginWriteRipScene);
  WriteRipScene(slots, info.Config);
  return true;
}

void CloseAfterFailure() {
  try {
    CloseDataFile(FileNumberOne());
  } catch (...) {
    CloseDataFileAtOnce(FileNumberOne());  // the failure is known already; nothing more to say
  }
}

// What follows the report or "*Break*": files closed, then the key prompt at the console.
void EndAfterFailure() {
  CloseAfterFailure();
  if (StandardStreamsAreConsole() && PendingBreak() != BreakKind::kTerminate) {
    WriteStandardOutput("\r\nHit any key to return to system");
    WaitForKey(kKeyPauseMs);
    WriteStandardOutput("\r\n");
  }
}

// The steps and how they ended: the one place where a run's end is caught. What is still open
// stays open, so that the failure report can come before the files are closed.
RunOutcome RunStepsToTheirEnd() {
  RunOutcome outcome;
  try {
    outcome.End = RunSteps(outcome.Info) ? RunEnd::kRecorded : RunEnd::kSkipped;
  } catch (const RunFailure& failure) {
    outcome.End = RunEnd::kFailed;
    outcome.Where = failure.Where;
    try {
      outcome.Message = failure.Message;
    } catch (...) {
      outcome.Message = kOutOfMemory;  // a short message fits in the string's own buffer
    }
  } catch (const RunBreak& run_break) {
    outcome.End = RunEnd::kBroken;
    outcome.Break = run_break.Kind;
  } catch (const RunLockLost&) {
    outcome.End = RunEnd::kLockLost;
  } catch (const std::bad_alloc&) {
    outcome.End = RunEnd::kFailed;
    outcome.Where = CurrentPlace();
    outcome.Message = kOutOfMemory;
  } catch (...) {
    outcome.End = RunEnd::kFailed;
    outcome.Where = CurrentPlace();
    outcome.Message = kInternalError;
  }
  return outcome;
}

}  // namespace

int RunProgram() {
  try {
    InstallBreakHandlers();
    QuietKeyboard();
    TerminalOpen();
    const RunOutcome outcome = RunStepsToTheirEnd();
    switch (outcome.End) {
      case RunEnd::kRecorded:
      case RunEnd::kSkipped:
      case RunEnd::kLockLost:  // keldrix on its own guards no lock
        break;
      case RunEnd::kFailed:
        WriteStandardOutput(FailureReport(outcome.Message, outcome.Where));
        EndAfterFailure();
        break;
      case RunEnd::kBroken:
        DiscardTypedKeys();
        if (outcome.Break == BreakKind::kInterrupt) WriteStandardOutput(kBreakReport);
        EndAfterFailure();
        break;
    }
  } catch (...) {
    // Even the report could not be made; the exit status stays 0 all the same.
  }
  RestoreKeyboard();
  TerminalRestore();  // on every path: what follows the run has the console's own colours
  return 0;
}

int RunProgram(int argc, char** argv) {
  if (argc == 2 && argv[1] != nullptr) {
    const std::string_view argument = argv[1];
    if (argument == "--help") {
      WriteStandardOutput(std::string(kHelp) +
                          std::string(BuiltForWindows() ? kWindowsManual : kManual));
      return 0;
    }
    if (argument == "--version") {
      WriteStandardOutput("keldrix " + std::string(ProgramVersion()) + "\n");
      return 0;
    }
  }
  return RunProgram();
}

RunOutcome RunStepsForOutcome() {
  RunOutcome outcome = RunStepsToTheirEnd();
  CloseAfterFailure();
  return outcome;
}

}  // namespace keldrix
