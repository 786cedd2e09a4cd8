// The whole life of keldrix-logon: a fixed sequence of steps sharing LogonInfo.
#ifndef KELDRIX_TOOLS_LOGON_LOGON_H_
#define KELDRIX_TOOLS_LOGON_LOGON_H_

#include <string>
#include <string_view>

#include "command_line.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/process.h"
#include "textfile/host_file.h"

namespace keldrix::logon {

// The exit statuses.
inline constexpr int kStatusDone = 0;    // the caller was recorded or skipped
inline constexpr int kStatusNotRun = 1;  // the lock, the directory or the copy failed
inline constexpr int kStatusUsage = 2;   // a usage error
inline constexpr int kStatusFailed = 3;  // keldrix reported a failure or a break
inline constexpr int kStatusCannotRun = 126;
inline constexpr int kStatusNotFound = 127;

// The lock file in the shared directory; it stays there between runs.
inline constexpr std::string_view kLockFileName = "Keldrix.lck";

// What passes from one step to the next. Each step that fails sets Status and Outcome and the
// steps after it are not taken, up to the release of the lock and the log line.
struct LogonInfo {
  LogonOptions Options;
  std::string Program;  // the path of the program to run
  HostFile Drop;        // the BBS's drop file, open for reading
  DirectoryLock Lock;
  std::string SecurityLevel;  // line 15 of the copy
  bool DoorSysWritten = false;
  bool Recorded = false;  // keldrix recorded the caller
  int Status = kStatusDone;
  std::string Outcome;  // the end of the log line
};

// Runs the steps and writes the log line; returns the exit status.
int RunLogon(LogonInfo& info);

}  // namespace keldrix::logon

#endif  // KELDRIX_TOOLS_LOGON_LOGON_H_
