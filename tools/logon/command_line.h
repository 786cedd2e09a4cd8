// The command line of keldrix-logon:
//   keldrix-logon [-p PROGRAM] [-w SECONDS] [-u] [-t] DROPFILE DIRECTORY
#ifndef KELDRIX_TOOLS_LOGON_COMMAND_LINE_H_
#define KELDRIX_TOOLS_LOGON_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace keldrix::logon {

inline constexpr std::string_view kUsage =
    "usage: keldrix-logon [-p PROGRAM] [-w SECONDS] [-u] [-t] DROPFILE DIRECTORY";

struct LogonOptions {
  std::string Program;    // -p: the program to run instead of keldrix; empty when not given
  long WaitMs = -1;       // -w in milliseconds; negative: wait as long as it takes
  std::string WaitText;   // -w as given, for the message when the wait runs out
  bool Utf8 = false;      // -u: lines 10 and 11 of the drop file are UTF-8
  bool Screens = false;   // -t: write the ANSI and plain-text screens beside the scene
  std::string DropFile;   // the BBS's drop file
  std::string Directory;  // the shared directory
};

// Reads the arguments after the program's name. Options come before the operands and may be
// grouped (-ut) or joined to their value (-w5); "--" ends them. False for a usage error: an
// unknown option, an option without its value, a -w that is not a number of seconds, or other
// than two non-empty operands.
bool ParseCommandLine(const std::vector<std::string>& arguments, LogonOptions* options);

}  // namespace keldrix::logon

#endif  // KELDRIX_TOOLS_LOGON_COMMAND_LINE_H_
