// keldrix-logon: runs keldrix for the caller on one node of a BBS. Only reads the command line
// and hands it to RunLogon.
#include <string>
#include <vector>

#include "command_line.h"
#include "logon.h"
#include "platform/error_stream.h"

int main(int argc, char** argv) {
  keldrix::logon::LogonInfo info;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!keldrix::logon::ParseCommandLine(arguments, &info.Options)) {
    keldrix::WriteStandardErrorLine(keldrix::logon::kUsage);
    return keldrix::logon::kStatusUsage;
  }
  return keldrix::logon::RunLogon(info);
}
