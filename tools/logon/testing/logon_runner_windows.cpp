/*
 * Answers the tests' platform questions for Windows, giving the program paths from the build
 * macros backslashes first.
 */
#include <algorithm>

#include "testing/logon_runner.h"

namespace keldrix::logon::testing {
namespace {

// Changes its own copy, so "C:/a/b" comes back as "C:\a\b".
std::string WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace

bool OnWindows() { return true; }
std::string LogonBinary() { return WindowsPath(KELDRIX_LOGON_BINARY); }
std::string KeldrixProgram() { return WindowsPath(KELDRIX_BINARY); }
std::string StandInBinary() { return WindowsPath(KELDRIX_STAND_IN_BINARY); }
char PathListSeparator() { return ';'; }

}  // namespace keldrix::logon::testing
