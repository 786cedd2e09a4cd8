#include "logon.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "drop_copy.h"
#include "failure/failure_report.h"
#include "failure/run_failure.h"
#include "history/caller_record.h"
#include "history/caller_text.h"
#include "history/history_file.h"
#include "input/config_file.h"
#include "input/drop_file.h"
#include "log_line.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "scene/rip_scene.h"
#include "screens/caller_screens.h"
#include "screens/web_page.h"
#include "textfile/cp437.h"
#include "textfile/data_file.h"
#include "textfile/json_text.h"
#include "textfile/leftovers.h"
#include "textfile/try_file.h"

namespace keldrix::logon {
namespace {

bool Stop(LogonInfo& info, int status, std::string outcome) {
  info.Status = status;
  info.Outcome = std::move(outcome);
  return false;
}

// On Windows a file is refused by the rule of trusted paths only for a second name: there is no
// other user's directory or link on its way to speak of.
std::string Reason(FileErrorKind kind) {
  if (kind == FileErrorKind::kUntrusted && BuiltForWindows()) {
    return "it has another name (a hard link)";
  }
  return std::string(FileErrorText(kind));
}

// A break that came before the run began: nothing is run.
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

// -l names a file of the host system, relative to where we started, so it is opened before the
// directory is entered. When it cannot be opened the run goes on, and the log line, saying so,
// goes to the standard error: a caller is never lost for want of a log.
void OpenLogs(LogonInfo& info) {
  if (!info.Options.LogFile.empty()) {
    const FileErrorKind kind = OpenLogFile(info.Options.LogFile, &info.Log);
    if (kind != FileErrorKind::kNone) {
      info.LogFailure +=
          "; the log file " + Quoted(info.Options.LogFile) + " cannot be opened: " + Reason(kind);
    }
  }
  if (!info.Options.CallFile.empty()) {
    const FileErrorKind kind = OpenLogFile(info.Options.CallFile, &info.Calls);
    if (kind != FileErrorKind::kNone) {
      info.LogFailure +=
          "; the call log " + Quoted(info.Options.CallFile) + " cannot be opened: " + Reason(kind);
    }
  }
}

// -W, like -l, names a directory relative to where we started: the page is written after the
// directory is entered.
void FindWebDirectory(LogonInfo& info) {
  if (!info.Options.WebDir.empty()) info.WebDir = AbsolutePath(info.Options.WebDir);
}

// A path of the host system, as the BBS gives it; opened before the directory is entered, since
// it may be relative to where we started.
bool OpenDropFile(LogonInfo& info) {
  const FileErrorKind kind = OpenHostFileToRead(info.Options.DropFile, &info.Drop);
  if (kind == FileErrorKind::kNone) return true;
  if (kind == FileErrorKind::kMissingFile || kind == FileErrorKind::kMissingPath) {
    return Stop(info, kStatusNotRun, "no drop file");
  }
  if (kind == FileErrorKind::kNotAFile) {
    // Windows refuses to open a directory as a file, as it refuses any access.
    return Stop(info, kStatusNotRun,
                BuiltForWindows()
                    ? "the drop file is not a regular file (a device or a named pipe)"
                    : "the drop file is not a regular file (a device, a FIFO or a directory)");
  }
  return Stop(info, kStatusNotRun, "cannot read the drop file: " + Reason(kind));
}

// The directory is entered once; the lock, the copy and the run all work relative to it.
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
  const auto start = info.LockWaitStarted;
  for (;;) {
    long left = info.Options.WaitMs;
    if (left > 0) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
      if (waited >= left) {
        return Stop(
            info, kStatusNotRun,
            "the directory is in use by another node (waited " + info.Options.WaitText + " s)");
      }
      left = static_cast<long>(left - waited);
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

// The drop file stays open: a run that finds its lock gone copies it again.
bool CopyDropFile(LogonInfo& info) {
  RemoveLeftTemporaries(".", kDropFileName);  // of runs killed while copying
  const FileErrorKind kind =
      WriteDoorSys(info.Drop, info.Options.Utf8, kLongestDropFile, &info.Copy, &info.DoorSys);
  if (kind == FileErrorKind::kNone) info.DoorSysWritten = true;
  if (kind == FileErrorKind::kNone || PendingBreak() != BreakKind::kNone) {
    return StopAtBreak(info);
  }
  if (info.Copy.TooLong) {
    return Stop(info, kStatusNotRun,
                "the drop file is longer than " + std::to_string(kLongestDropFile / 1024) +
                    " KiB before its line 15 ends: no DOOR.SYS is");
  }
  if (info.Copy.ReadFailed) {
    return Stop(info, kStatusNotRun, "cannot read the drop file: " + Reason(kind));
  }
  return Stop(info, kStatusNotRun,
              "cannot write " + std::string(kDropFileName) + " in the directory: " + Reason(kind));
}

// -s: a caller whose line 15 is a whole number at or above LEVEL is skipped without the steps.
// Its fields are still read, as the steps would read them, for the call log.
bool SkipByLevel(LogonInfo& info) {
  const std::string& level = info.Copy.SecurityLevel;
  const std::string& least = info.Options.SkipLevel;
  if (least.empty() || !IsWholeNumber(level)) return true;
  const std::string digits = WithoutLeadingZeros(level);
  if (digits.size() < least.size() || (digits.size() == least.size() && digits < least)) {
    return true;
  }
  try {
    BeginAction(kBeginReadDropFile);
    info.Run.Info.Drop = ReadDropFile();
  } catch (...) {
    CloseDataFileAtOnce(FileNumberOne());  // only the call log misses the fields
  }
  info.Run.End = RunEnd::kSkipped;
  info.Outcome = "skipped: security level " + Quoted(level) + " is at least -s " + least;
  return false;
}

// The steps of keldrix, here in this process. Its console is left alone unless -c asks for the
// status screen: on several BBS packages this program's terminal is the caller's.
void RunKeldrixSteps(LogonInfo& info) {
  if (info.Options.Console) {
    QuietKeyboard();
    TerminalOpen();
  }
  info.Run = RunStepsForOutcome();
  if (info.Options.Console) {
    DiscardTypedKeys();
    RestoreKeyboard();
    TerminalRestore();
  }
  switch (info.Run.End) {
    case RunEnd::kRecorded:
      info.Outcome = "recorded";
      return;
    case RunEnd::kSkipped:
      info.Outcome = "skipped: security level " + Quoted(info.Run.Info.Drop.SecurityLevel) +
                     " is on the skip list";
      return;
    case RunEnd::kFailed:
      Stop(info, kStatusFailed, FailureOutcome(info.Run));
      return;
    case RunEnd::kLockLost:
      return;  // started over
    case RunEnd::kBroken:
      break;
  }
  Stop(info, kStatusFailed,
       info.Run.Break == BreakKind::kInterrupt ? "interrupted while keldrix ran"
                                               : "hang-up while keldrix ran");
}

// Only under the lock, and while the name is still this run's copy: once the lock file went
// missing another node may be writing its own copy there, and the next run replaces this one.
void RemoveDoorSys(LogonInfo& info) {
  if (info.DoorSysWritten && DirectoryLockHeld(info.Lock, kLockFileName) &&
      NameIsFile(kDropFileName, info.Copy.Written)) {
    RemoveFile(kDropFileName);
  }
  info.DoorSysWritten = false;
  CloseHostFile(info.DoorSys);
}

// Why the screens of `config` were not written, for the log line.
std::string ScreensFailure(const ConfigLines& config, const ScreensWritten& written,
                           FileErrorKind kind) {
  std::string failure;
  switch (written.Failed) {
    case ScreenFile::kHistory:
      failure = "cannot read " + std::string(kHistoryFileName) + ": " + Reason(kind);
      break;
    case ScreenFile::kScene: {
      const std::string_view refused = ScenePathFailure(config.ScenePath);
      failure = "cannot find the scene " + Quoted(config.ScenePath) + ": " +
                (refused.empty() ? Reason(kind) : std::string(refused));
      break;
    }
    case ScreenFile::kAnsi:
    case ScreenFile::kAscii:
      failure = "cannot write " +
                Quoted(written.Failed == ScreenFile::kAnsi ? written.AnsiPath : written.AsciiPath) +
                ": " + Reason(kind);
      break;
  }
  return failure;
}

std::string ScreensNamed(const ScreensWritten& written) {
  return "screens " + Quoted(AbsolutePath(written.AnsiPath)) + " and " +
         Quoted(AbsolutePath(written.AsciiPath)) + " written";
}

void WriteScreens(LogonInfo& info) {
  if (PendingBreak() != BreakKind::kNone) {
    Stop(info, kStatusFailed, "recorded, but the screens were not written: a break came");
    return;
  }
  ScreensWritten written;
  const ConfigLines& config = info.Run.Info.Config;
  const FileErrorKind kind = WriteCallerScreens(config, &written);
  if (kind != FileErrorKind::kNone) {
    Stop(info, kStatusFailed,
         "recorded, but the screens were not written: " + ScreensFailure(config, written, kind));
    return;
  }
  info.Outcome = "recorded; " + ScreensNamed(written);
}

// Whether there is a file at `path`, found as keldrix finds its files.
bool FileIsThere(std::string_view path) {
  WholeFile start;
  return ReadWholeFile(path, 1, &start) != FileErrorKind::kMissingFile;
}

// -t after a skipped call: the screens are written when the BBS would find none (the first
// calls of a board are often the sysop's), from the history as it stands. Never a failed call.
void WriteMissingScreens(LogonInfo& info) {
  if (PendingBreak() != BreakKind::kNone) return;
  ConfigLines config = info.Run.Info.Config;
  if (config.ScenePath.empty() && !ReadConfigLines(&config)) return;
  std::string scene;
  if (!ScenePathFailure(config.ScenePath).empty() ||
      ResolvePath(config.ScenePath, &scene) != FileErrorKind::kNone) {
    return;
  }
  if (FileIsThere(ScreenPath(scene, ".ANS")) && FileIsThere(ScreenPath(scene, ".ASC"))) return;
  ScreensWritten written;
  const FileErrorKind kind = WriteCallerScreens(config, &written);
  info.Outcome += kind == FileErrorKind::kNone
                      ? "; " + ScreensNamed(written) + ", as there were none"
                      : "; the screens were not written: " + ScreensFailure(config, written, kind);
}

// keldrix wrote KELDRIX.CFG's default lines: its line 2 names a scene path of a DOS board.
void SayConfigCreated(LogonInfo& info, bool config_was_there) {
  if (config_was_there || !FileIsThere(kConfigFileName)) return;
  info.Outcome +=
      "; " + std::string(kConfigFileName) +
      " was missing and has been written with the default lines: edit line 2, the scene path";
}

// -W: the web page of a recorded caller, while the lock is held, so that it shows the history
// this run left. A page that cannot be written is a note at the end of the log line: it never
// makes the call fail.
void WriteWebFiles(LogonInfo& info) {
  constexpr std::string_view kNotWritten = "; the web page was not written: ";
  if (PendingBreak() != BreakKind::kNone) {
    info.LogFailure += std::string(kNotWritten) + "a break came";
    return;
  }
  WebPageWritten written;
  const FileErrorKind kind = WriteWebPage(info.Run.Info.Config, info.WebDir, &written);
  if (kind == FileErrorKind::kNone) return;
  std::string failure;
  switch (written.Failed) {
    case WebFile::kHistory:
      failure = "cannot read " + std::string(kHistoryFileName) + ": " + Reason(kind);
      break;
    case WebFile::kJson:
    case WebFile::kPage:
      failure = "cannot write " +
                Quoted(written.Failed == WebFile::kJson ? written.JsonPath : written.PagePath) +
                ": " + Reason(kind);
      break;
  }
  info.LogFailure += std::string(kNotWritten) + failure;
}

// -u: say which of the caller's fields held UTF-8 that was converted.
void SayConverted(LogonInfo& info) {
  if (!info.Copy.NameConverted && !info.Copy.PlaceConverted) return;
  info.Outcome += info.Copy.NameConverted && info.Copy.PlaceConverted ? "; name and place"
                  : info.Copy.NameConverted                           ? "; name"
                                                                      : "; place";
  info.Outcome += " converted from UTF-8";
}

// Whether the time -w gives has run out since the wait for the lock began.
bool WaitIsOver(const LogonInfo& info) {
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - info.LockWaitStarted)
                          .count();
  return info.Options.WaitMs >= 0 && waited >= info.Options.WaitMs;
}

// The lock, the copy and keldrix's steps. The steps look again at the lock before each write of
// the history, and read only this run's copy: a run whose lock file was removed, renamed or
// replaced before it wrote the history lets go of it, takes the lock that has the name now (so
// that it never runs beside the node that made that one) and starts over from the copy, as long
// as -w allows.
bool LockCopyAndRun(LogonInfo& info) {
  info.LockWaitStarted = std::chrono::steady_clock::now();
  bool first_try = true;
  for (;;) {
    if (!LockSharedDirectory(info) || !CopyDropFile(info)) return false;
    // Whether keldrix's trap may write KELDRIX.CFG, under the lock, as the first try found it.
    if (first_try) info.ConfigWasThere = FileIsThere(kConfigFileName);
    first_try = false;
    const RunGuard guard = {&info.Lock, std::string(kLockFileName), std::string(kDropFileName),
                            info.Copy.Written};
    SetRunGuard(&guard);
    if (SkipByLevel(info)) RunKeldrixSteps(info);
    SetRunGuard(nullptr);
    if (info.Run.End != RunEnd::kLockLost) return true;
    // The copy is left where it is: by now the name may be another node's copy.
    ReleaseDirectoryLock(&info.Lock);
    info.DoorSysWritten = false;
    info.Run = RunOutcome();
    if (WaitIsOver(info)) {
      return Stop(info, kStatusNotRun,
                  std::string(kLockFileName) + " was removed or replaced during every run for " +
                      info.Options.WaitText + " s: never delete it");
    }
  }
}

// keldrix-logon's own steps, around keldrix's.
void RunLogonSteps(LogonInfo& info) {
  OpenLogs(info);
  FindWebDirectory(info);
  if (OpenDropFile(info) && EnterSharedDirectory(info) && RefuseOwnDropFile(info) &&
      LockCopyAndRun(info)) {
    RemoveDoorSys(info);
    SayConfigCreated(info, info.ConfigWasThere);
    if (info.Run.End == RunEnd::kRecorded && info.Options.Screens) WriteScreens(info);
    if (info.Run.End == RunEnd::kSkipped && info.Options.Screens) WriteMissingScreens(info);
    if (info.Run.End == RunEnd::kRecorded && !info.WebDir.empty()) WriteWebFiles(info);
    SayConverted(info);
  }
}

// Bytes of code page 437 as a JSON string: each byte from 0x7F on as its character in UTF-8.
std::string Cp437Json(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x7F) {
      utf8 += c;
    } else {
      utf8 += Utf8(Cp437ToUnicode(byte));
    }
  }
  return JsonString(utf8);
}

// The most digits of a node or security level that the call log shows: DOOR.SYS's are at most
// 65535.
constexpr std::size_t kLongestNumber = 5;

// A line of the drop file for the call log: shown only when it is the whole number it should
// be, so that no other line (a password) is ever shown in its place.
std::string ShortNumber(const std::string& line) {
  return IsWholeNumber(line) && line.size() <= kLongestNumber ? line : std::string();
}

// -j: one JSON object on one line. Never the phone numbers or the password, which the copy
// does not even hold.
void WriteCallLine(LogonInfo& info, std::string_view time) {
  if (info.Calls.Native == -1) return;
  // The caller as the history stores it, shown as the history listing shows it.
  const CallerRecord record = MakeCallerRecord(info.Run.Info.Drop.Caller);
  const std::string line = "{\"time\":" + Cp437Json(time) +
                           ",\"node\":" + Cp437Json(ShortNumber(info.Copy.Node)) +
                           ",\"name\":" + CallerJson(FieldBytes(record.CallerName)) +
                           ",\"location\":" + CallerJson(FieldBytes(record.CallingFrom)) +
                           ",\"speed\":" + CallerJson(FieldBytes(record.Bps)) +
                           ",\"level\":" + Cp437Json(ShortNumber(info.Copy.SecurityLevel)) +
                           ",\"status\":" + std::to_string(info.Status) +
                           ",\"outcome\":" + Cp437Json(info.Outcome) + "}";
  if (AppendLogLine(info.Calls, line) != FileErrorKind::kNone) {
    info.LogFailure += "; the call log " + Quoted(info.Options.CallFile) + " was not written";
  }
}

// The one log line: to -l's file when it is open, else to the standard error.
void WriteLogLine(LogonInfo& info) {
  const std::string time = IsoTime(LocalTimeNow());
  WriteCallLine(info, time);
  const std::string line =
      LogLine(time, info.Options.Directory, info.Options.DropFile, info.Outcome + info.LogFailure);
  if (info.Log.Native != -1 && AppendLogLine(info.Log, line) == FileErrorKind::kNone) return;
  WriteStandardErrorLine(line);
}

}  // namespace

std::string FailureOutcome(const RunOutcome& run) {
  // The message and address as keldrix's report gives them, then what to do about it.
  const std::string address = FailureAddress(run.Where);
  return "keldrix failed: " + run.Message + " at " + address +
         FailureAdviceText(run.Message, address);
}

bool LogUsageError(const LogonOptions& options, const std::vector<std::string>& arguments) {
  if (options.LogFile.empty()) return false;
  LogFile log;
  if (OpenLogFile(options.LogFile, &log) != FileErrorKind::kNone) return false;
  const FileErrorKind written =
      AppendLogLine(log, UsageLogLine(IsoTime(LocalTimeNow()), arguments, options.UsageError));
  CloseLogFile(&log);
  return written == FileErrorKind::kNone;
}

int RunLogon(LogonInfo& info) {
  InstallBreakHandlers();
  try {
    RunLogonSteps(info);
  } catch (const std::bad_alloc&) {
    Stop(info, kStatusFailed, "out of memory");  // short enough to need no memory
  } catch (...) {
    Stop(info, kStatusFailed, "internal error");
  }
  // Whatever happened: no copy left, the lock let go, one log line.
  RemoveDoorSys(info);
  CloseHostFile(info.Drop);
  ReleaseDirectoryLock(&info.Lock);
  try {
    WriteLogLine(info);
  } catch (...) {
    // No memory for the line: the fixed part of it at least, where it would have gone.
    constexpr std::string_view kNoMemory = "keldrix-logon: out of memory";
    try {
      if (info.Log.Native == -1 || AppendLogLine(info.Log, kNoMemory) != FileErrorKind::kNone) {
        WriteStandardErrorLine(kNoMemory);
      }
    } catch (...) {
      // Nothing can be said.
    }
    if (info.Status == kStatusDone) info.Status = kStatusFailed;
  }
  CloseLogFile(&info.Log);
  CloseLogFile(&info.Calls);
  return info.Status;
}

}  // namespace keldrix::logon
