// The command line of keldrix-logon:
//   keldrix-logon [-w SECONDS] [-l LOGFILE] [-j CALLFILE] [-W WEBDIR] [-s LEVEL] [-u] [-t] [-c]
//                 DROPFILE DIRECTORY
//   keldrix-logon --help | --version
#ifndef KELDRIX_TOOLS_LOGON_COMMAND_LINE_H_
#define KELDRIX_TOOLS_LOGON_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace keldrix::logon {

inline constexpr std::string_view kUsage =
    "usage: keldrix-logon [-w SECONDS] [-l LOGFILE] [-j CALLFILE] [-W WEBDIR] [-s LEVEL] [-u] [-t] "
    "[-c] DROPFILE DIRECTORY";

// What --help writes: the usage and a line for each option.
inline constexpr std::string_view kHelp =
    "usage: keldrix-logon [-w SECONDS] [-l LOGFILE] [-j CALLFILE] [-W WEBDIR] [-s LEVEL] [-u] [-t] "
    "[-c] DROPFILE DIRECTORY\n"
    "       keldrix-logon --help | --version\n"
    "Records the caller of DROPFILE (the BBS's DOOR.SYS) in the keldrix directory DIRECTORY,\n"
    "one node at a time, and writes one log line about it.\n"
    "  -w SECONDS  wait at most SECONDS for another node (default 30; 0: not at all;\n"
    "              -1: as long as it takes)\n"
    "  -l LOGFILE  append the log line to LOGFILE, writing nothing on the standard streams\n"
    "  -j CALLFILE append a JSON line about the call to CALLFILE\n"
    "  -W WEBDIR   after a recorded caller, write the web page of the last ten callers into\n"
    "              WEBDIR (index.html and lastten.json)\n"
    "  -s LEVEL    skip every caller whose security level is a whole number of at least LEVEL\n"
    "  -u          the BBS writes the caller's name and location in UTF-8\n"
    "  -t          also write the last ten callers as ANSI and plain-text screens\n"
    "  -c          paint keldrix's status screen on the console\n"
    "  --help      show this and end\n"
    "  --version   show the version and end";

// The default of -w: a stuck run on another node must not hold every node's logon for ever.
inline constexpr long kDefaultWaitMs = 30000;

enum class LogonRequest {
  kRun,      // run for the caller
  kHelp,     // --help
  kVersion,  // --version
};

struct LogonOptions {
  LogonRequest Request = LogonRequest::kRun;
  long WaitMs = kDefaultWaitMs;  // -w in milliseconds; negative: wait as long as it takes
  std::string WaitText = "30";   // -w as given, for the message when the wait runs out
  std::string LogFile;           // -l: the file the log line is appended to; empty: standard error
  std::string CallFile;          // -j: the file a JSON line is appended to; empty: none
  std::string WebDir;            // -W: the directory of the web page; empty: none
  std::string SkipLevel;         // -s: digits, leading zeros removed; empty: none
  bool Utf8 = false;             // -u: lines 10 and 11 of the drop file are UTF-8
  bool Screens = false;          // -t: write the ANSI and plain-text screens beside the scene
  bool Console = false;          // -c: paint keldrix's status screen on the console
  std::string DropFile;          // the BBS's drop file
  std::string Directory;         // the shared directory
  std::string UsageError;        // what is wrong with the command line, when ParseCommandLine fails
};

// Digits only, at least one; `digits` written without its leading zeros ("0" for zero).
bool IsWholeNumber(std::string_view text);
std::string WithoutLeadingZeros(std::string_view digits);

// Reads the arguments after the program's name. Options come before the operands and may be
// grouped (-ut) or joined to their value (-w5); "--" ends them. "--help" or "--version" alone
// asks for that instead of a run. False for a usage error, which UsageError then says: an unknown
// option, an option without its value, a -w that is neither a number of seconds nor -1, an empty
// -l, -j or -W, an -s that is not a whole number, or other than two non-empty operands. The options
// read before the error stay set, -l among them: the error goes to that log file.
bool ParseCommandLine(const std::vector<std::string>& arguments, LogonOptions* options);

// The log line of a usage error: the local time, what is wrong, the arguments as given (each
// quoted as the log line quotes) and the usage.
std::string UsageLogLine(std::string_view time, const std::vector<std::string>& arguments,
                         std::string_view error);

}  // namespace keldrix::logon

#endif  // KELDRIX_TOOLS_LOGON_COMMAND_LINE_H_
