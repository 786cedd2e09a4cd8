/*
 * Answers the tests' platform questions for POSIX, passing on the program paths exactly as the
 * build macros give them.
 */
#include "testing/logon_runner.h"

namespace keldrix::logon::testing {

bool OnWindows() { return false; }
std::string LogonBinary() { return KELDRIX_LOGON_BINARY; }
std::string KeldrixProgram() { return KELDRIX_BINARY; }
std::string StandInBinary() { return KELDRIX_STAND_IN_BINARY; }
char PathListSeparator() { return ':'; }

}  // namespace keldrix::logon::testing
