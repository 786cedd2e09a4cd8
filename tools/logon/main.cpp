// keldrix-logon: records the caller on one node of a BBS. Only reads the command line and hands
// it to RunLogon.
#include <string>
#include <vector>

#include "command_line.h"
#include "logon.h"
#include "platform/error_stream.h"
#include "platform/process.h"
#include "platform/streams.h"
#include "run/version.h"

int main(int argc, char** argv) {
  keldrix::logon::LogonInfo info;
  const std::vector<std::string> arguments = keldrix::CommandLineArguments(argc, argv);
  if (!keldrix::logon::ParseCommandLine(arguments, &info.Options)) {
    // With -l nothing reaches the standard streams, which on some BBS packages are the
    // caller's terminal: the usage error is a line of the log file.
    if (!keldrix::logon::LogUsageError(info.Options, arguments)) {
      keldrix::WriteStandardErrorLine(keldrix::logon::kUsage);
    }
    return keldrix::logon::kStatusUsage;
  }
  switch (info.Options.Request) {
    case keldrix::logon::LogonRequest::kHelp:
      keldrix::WriteStandardOutput(std::string(keldrix::logon::kHelp) + "\n");
      return 0;
    case keldrix::logon::LogonRequest::kVersion:
      keldrix::WriteStandardOutput("keldrix-logon " + std::string(keldrix::ProgramVersion()) +
                                   "\n");
      return 0;
    case keldrix::logon::LogonRequest::kRun:
      break;
  }
  return keldrix::logon::RunLogon(info);
}
