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
    "the exit status is always 0. On a BBS, run it through keldrix-logon. See keldrix(1).\n";

// The steps of a run, in their fixed order; false at the skip-list end.
bool RunSteps(RunInfo& info) {
  BeginAction(kStepClearScreen, 0);
  ClearScreen();
  BeginAction(kStepShowBanner, 0);
  ShowBanner();
  BeginAction(kStepReadConfig, 0);
  ReadConfig(info);
  BeginAction(kStepReadDropFile, 0);
  ReadDropFile(info);
  BeginAction(kStepCheckSkipList, 0);
  if (CheckSkipList(info.SecurityLevel)) return false;  // the skip-list end
  BeginAction(kStepAppendCaller, 0);
  AppendCaller(info);
  BeginAction(kStepRotateHistory, 0);
  const HistorySlots slots = RotateHistory(info);
  BeginAction(kStepWriteRipScene, 0);
  WriteRipScene(slots, info);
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

void ReportFailure(std::string_view message, ActionPlace where) {
  WriteStandardOutput(FailureReport(message, where.Step, where.Action));
  EndAfterFailure();
}

}  // namespace

int RunProgram() {
  try {
    InstallBreakHandlers();
    QuietKeyboard();
    TerminalOpen();
    RunInfo info;
    try {
      RunSteps(info);
    } catch (const RunFailure& failure) {
      ReportFailure(failure.Message, failure.Where);
    } catch (const RunBreak& run_break) {
      DiscardTypedKeys();
      if (run_break.Kind == BreakKind::kInterrupt) WriteStandardOutput(kBreakReport);
      EndAfterFailure();
    } catch (const std::bad_alloc&) {
      ReportFailure(kOutOfMemory, CurrentPlace());
    } catch (...) {
      ReportFailure(kInternalError, CurrentPlace());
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
      WriteStandardOutput(kHelp);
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
  RunOutcome outcome;
  try {
    outcome.End = RunSteps(outcome.Info) ? RunEnd::kRecorded : RunEnd::kSkipped;
    return outcome;
  } catch (const RunFailure& failure) {
    outcome.End = RunEnd::kFailed;
    outcome.Where = failure.Where;
    try {
      outcome.Message = failure.Message;
    } catch (...) {
      outcome.Message.clear();  // out of memory: said by the message that stays empty
    }
  } catch (const RunBreak& run_break) {
    outcome.End = RunEnd::kBroken;
    outcome.Break = run_break.Kind;
  } catch (const RunLockLost&) {
    outcome.End = RunEnd::kLockLost;
  } catch (const std::bad_alloc&) {
    outcome.End = RunEnd::kFailed;
    outcome.Where = CurrentPlace();
    outcome.Message = kOutOfMemory;  // a short message fits in the string's own buffer
  } catch (...) {
    outcome.End = RunEnd::kFailed;
    outcome.Where = CurrentPlace();
    outcome.Message = kInternalError;
  }
  CloseAfterFailure();
  return outcome;
}

}  // namespace keldrix
