// The whole life of keldrix-logon: a fixed sequence of steps sharing LogonInfo.
#ifndef KELDRIX_TOOLS_LOGON_LOGON_H_
#define KELDRIX_TOOLS_LOGON_LOGON_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "drop_copy.h"
#include "platform/error_stream.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "run/run_program.h"
#include "textfile/host_file.h"

namespace keldrix::logon {

// The exit statuses.
inline constexpr int kStatusDone = 0;    // the caller was recorded or skipped
inline constexpr int kStatusNotRun = 1;  // the lock, the directory or the copy failed
inline constexpr int kStatusUsage = 2;   // a usage error
inline constexpr int kStatusFailed = 3;  // the run failed or was broken off

// The longest drop file taken: a DOOR.SYS is a few hundred bytes, and what is longer is no
// drop file (a link to a log, or to a device that never ends).
inline constexpr std::size_t kLongestDropFile = 64 * 1024;

// What passes from one step to the next. Each step that fails sets Status and Outcome and the
// steps after it are not taken, up to the release of the lock and the log line.
struct LogonInfo {
  LogonOptions Options;
  LogFile Log;                 // -l, open from the start
  LogFile Calls;               // -j, open from the start
  std::string LogFailure;      // why -l or -j could not be opened, for the end of the log line
  std::string WebDir;          // -W made absolute from where the program started
  HostFile Drop;               // the BBS's drop file, open for reading
  HostFile DoorSys;            // the copy written as Door.Sys, held open until it is removed
  bool ConfigWasThere = true;  // KELDRIX.CFG was there when the lock was first taken
  DirectoryLock Lock;
  std::chrono::steady_clock::time_point LockWaitStarted;  // when the wait for the lock began
  bool DoorSysWritten = false;
  DropCopy Copy;   // the copy's state at its end
  RunOutcome Run;  // how the steps of the run ended
  int Status = kStatusDone;
  std::string Outcome;  // the end of the log line
};

// Runs the steps and writes the log line; returns the exit status.
int RunLogon(LogonInfo& info);

// A usage error, written as a log line to the -l file that `options` name (read before the
// error); false when they name none or it cannot be written.
bool LogUsageError(const LogonOptions& options, const std::vector<std::string>& arguments);

// The outcome of a run that failed in a step: its message and failure address.
std::string FailureOutcome(const RunOutcome& run);

}  // namespace keldrix::logon

#endif  // KELDRIX_TOOLS_LOGON_LOGON_H_
