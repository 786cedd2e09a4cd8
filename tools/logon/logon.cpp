#include "logon.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "caller_screens.h"
#include "drop_copy.h"
#include "failure/run_failure.h"
#include "input/config_file.h"
#include "input/drop_file.h"
#include "keldrix_report.h"
#include "log_line.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/error_stream.h"
#include "platform/replace.h"
#include "textfile/data_file.h"
#include "textfile/host_file.h"

namespace keldrix::logon {
namespace {

constexpr std::string_view kProgramName = "keldrix";

bool Stop(LogonInfo& info, int status, std::string outcome) {
  info.Status = status;
  info.Outcome = std::move(outcome);
  return false;
}

std::string Reason(FileErrorKind kind) { return std::string(ReasonText(kind)); }

// A break that came before keldrix was started: nothing is run.
bool StopAtBreak(LogonInfo& info) {
  switch (PendingBreak()) {
    case BreakKind::kNone:
      return true;
    case BreakKind::kInterrupt:
      return Stop(info, kStatusNotRun, "interrupted before keldrix ran");
    case BreakKind::kTerminate:
      break;
  }
  return Stop(info, kStatusNotRun, "hang-up before keldrix ran");
}

// Whether the program can be run, by what checking or starting it gave; stops the run if not.
bool ProgramRunnable(LogonInfo& info, ProgramResult result) {
  switch (result) {
    case ProgramResult::kOk:
      return true;
    case ProgramResult::kNotFound:
      return Stop(info, kStatusNotFound, Quoted(info.Program) + " not found");
    case ProgramResult::kNotRunnable:
      break;
  }
  return Stop(info, kStatusCannotRun, "cannot run " + Quoted(info.Program));
}

// -p, else $KELDRIX_PROGRAM, else the keldrix beside this program, else keldrix on PATH. A name
// without a directory is looked for on PATH; a relative path is taken from where we started.
bool FindProgram(LogonInfo& info) {
  std::string name = info.Options.Program;
  if (name.empty()) {
    const char* variable = std::getenv("KELDRIX_PROGRAM");
    if (variable != nullptr) name = variable;
  }
  if (name.empty()) {
    info.Program = ProgramBesideThisOne(kProgramName);
    if (info.Program.empty()) info.Program = ProgramOnPath(kProgramName);
    if (info.Program.empty()) {
      return Stop(info, kStatusNotFound,
                  "keldrix not found beside " + Quoted(ThisProgramPath()) +
                      " nor on PATH (name it with -p)");
    }
    return true;
  }
  if (NamesAPath(name)) {
    info.Program = AbsolutePath(name);
  } else {
    info.Program = ProgramOnPath(name);
    if (info.Program.empty())
      return Stop(info, kStatusNotFound, Quoted(name) + " not found on PATH");
  }
  return ProgramRunnable(info, CheckProgram(info.Program));
}

// A path of the host system, as the BBS gives it; opened before the directory is entered, since
// it may be relative to where we started.
bool OpenDropFile(LogonInfo& info) {
  const FileErrorKind kind = OpenHostFileToRead(info.Options.DropFile, &info.Drop);
  if (kind == FileErrorKind::kNone) return true;
  if (kind == FileErrorKind::kMissingFile || kind == FileErrorKind::kMissingPath) {
    return Stop(info, kStatusNotRun, "no drop file");
  }
  return Stop(info, kStatusNotRun, "cannot read the drop file: " + Reason(kind));
}

// The directory is entered once; the lock, the copy and keldrix all work relative to it.
bool EnterSharedDirectory(LogonInfo& info) {
  bool too_long = false;
  const FileErrorKind kind = EnterDirectory(info.Options.Directory, &too_long);
  if (kind == FileErrorKind::kNone) return true;
  if (too_long) return Stop(info, kStatusNotRun, "cannot enter the directory: path too long");
  if (kind == FileErrorKind::kMissingFile || kind == FileErrorKind::kMissingPath) {
    return Stop(info, kStatusNotRun, "no directory");
  }
  return Stop(info, kStatusNotRun, "cannot enter the directory: " + Reason(kind));
}

// The copy replaces Door.Sys and is removed after the run: the BBS's own file must not be it.
bool RefuseOwnDropFile(LogonInfo& info) {
  if (!IsHostFile(info.Drop, kDropFileName)) return true;
  return Stop(info, kStatusNotRun,
              "the drop file is Door.Sys in the directory itself: keep the BBS's drop file out of "
              "the directory");
}

bool LockSharedDirectory(LogonInfo& info) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    long left = info.Options.WaitMs;
    if (left > 0) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
      left = static_cast<long>(std::max<long long>(1, left - waited));
    }
    FileErrorKind error = FileErrorKind::kNone;
    switch (TakeDirectoryLock(kLockFileName, left, &info.Lock, &error)) {
      case LockResult::kTaken:
        return StopAtBreak(info);
      case LockResult::kBusy:
        return Stop(
            info, kStatusNotRun,
            "the directory is in use by another node (waited " + info.Options.WaitText + " s)");
      case LockResult::kNotPlain:
        return Stop(info, kStatusNotRun,
                    "cannot lock the directory: " + std::string(kLockFileName) +
                        " there is not a plain file");
      case LockResult::kFailed:
        return Stop(
            info, kStatusNotRun,
            "cannot lock the directory: " + std::string(kLockFileName) + ": " + Reason(error));
      case LockResult::kCutShort:
        if (!StopAtBreak(info)) return false;
        break;
    }
  }
}

bool CopyDropFile(LogonInfo& info) {
  const CopyFailure failure = WriteDoorSys(info.Drop, info.Options.Utf8, &info.SecurityLevel);
  CloseHostFile(info.Drop);
  if (failure.Kind == FileErrorKind::kNone) {
    info.DoorSysWritten = true;
    return StopAtBreak(info);
  }
  if (failure.Reading) {
    return Stop(info, kStatusNotRun, "cannot read the drop file: " + Reason(failure.Kind));
  }
  return Stop(
      info, kStatusNotRun,
      "cannot write " + std::string(kDropFileName) + " in the directory: " + Reason(failure.Kind));
}

// Tells a recorded caller from a skipped one as keldrix does: line 15 of the copy against the
// skip list of KELDRIX.CFG, with the same line reader.
void JudgeSkipList(LogonInfo& info) {
  try {
    if (CheckSkipList(info.SecurityLevel)) {
      info.Outcome =
          "skipped: security level " + Quoted(info.SecurityLevel) + " is on the skip list";
      return;
    }
  } catch (const RunFailure& failure) {
    CloseDataFileAtOnce(FileNumberOne());
    info.Status = kStatusFailed;
    info.Outcome = "cannot tell recorded from skipped: " + std::string(kConfigFileName) + ": " +
                   failure.Message;
    return;
  }
  info.Recorded = true;
  info.Outcome = "recorded";
}

void JudgeOutcome(LogonInfo& info, const std::string& output, const ProgramEnd& end) {
  const KeldrixReport report = ReadKeldrixReport(output);
  info.Status = kStatusFailed;
  if (report.Kind == ReportKind::kFailure) {
    info.Outcome = "keldrix failed: " + report.Message + " at " + report.Address +
                   FailureAdviceText(report.Message, report.Address);
  } else if (report.Kind == ReportKind::kBreak) {
    info.Outcome = "keldrix was interrupted (*Break*)";
  } else if (PendingBreak() == BreakKind::kTerminate) {
    info.Outcome = "ended by a hang-up passed on to keldrix";
  } else if (!end.Exited) {
    info.Outcome = "keldrix was ended by signal " + std::to_string(end.Signal);
  } else if (end.Status != 0) {
    info.Outcome = "keldrix ended with status " + std::to_string(end.Status);
  } else if (report.Kind == ReportKind::kUnknown) {
    info.Outcome = "keldrix wrote an unknown report: " + Quoted(output.substr(0, 200));
  } else {
    info.Status = kStatusDone;
    JudgeSkipList(info);
  }
}

bool RunKeldrix(LogonInfo& info) {
  ChildProcess child;
  if (!ProgramRunnable(info, StartProgram(info.Program, &child))) return false;
  const std::string output = ReadProgramOutput(&child);
  const ProgramEnd end = WaitForProgram(&child);
  JudgeOutcome(info, output, end);
  return true;
}

void RemoveDoorSys(LogonInfo& info) {
  if (info.DoorSysWritten) RemoveFile(kDropFileName);
  info.DoorSysWritten = false;
}

void WriteScreens(LogonInfo& info) {
  const ScreensWritten written = WriteCallerScreens();
  if (!written.Failure.empty()) {
    info.Status = kStatusFailed;
    info.Outcome = "recorded, but the screens were not written: " + written.Failure;
    return;
  }
  info.Outcome = "recorded; screens " + Quoted(AbsolutePath(written.AnsiPath)) + " and " +
                 Quoted(AbsolutePath(written.AsciiPath)) + " written";
}

}  // namespace

int RunLogon(LogonInfo& info) {
  CatchBreaks();
  if (FindProgram(info) && OpenDropFile(info) && EnterSharedDirectory(info) &&
      RefuseOwnDropFile(info) && LockSharedDirectory(info) && CopyDropFile(info)) {
    RunKeldrix(info);
    RemoveDoorSys(info);
    if (info.Recorded && info.Options.Screens) WriteScreens(info);
  }
  RemoveDoorSys(info);
  CloseHostFile(info.Drop);
  ReleaseDirectoryLock(&info.Lock);
  WriteStandardErrorLine(LogLine(IsoTime(LocalTimeNow()), info.Options.Directory,
                                 info.Options.DropFile, info.Outcome));
  return info.Status;
}

}  // namespace keldrix::logon
