/*
 * Starts the built keldrix-logon as a child process and locates the fault library, with both paths
 * fixed by macros when the tests are compiled.
 */
#include "testing/logon_runner.h"

#include "testing/test_util.h"

namespace keldrix::logon::testing {

#ifdef _WIN32
bool OnWindows() { return true; }
#else
bool OnWindows() { return false; }
#endif

std::string LogonBinary() { return keldrix::testing::NativePath(KELDRIX_LOGON_BINARY); }

// Without the macro the path is empty, which START_HELD takes as the sign to skip its test.
std::string FaultShim() {
#ifdef KELDRIX_FAULT_SHIM
  return KELDRIX_FAULT_SHIM;
#else
  return {};
#endif
}

void StartLogon(RunningChild* run, const std::vector<std::string>& arguments,
                const std::string& cwd, const EnvChanges& env) {
  keldrix::testing::StartChild(run, LogonBinary(), arguments, cwd, env);
}

RunResult RunCompanion(const std::vector<std::string>& arguments, const std::string& cwd,
                       const EnvChanges& env) {
  RunningChild run;
  StartLogon(&run, arguments, cwd, env);
  return FinishChild(&run);
}

}  // namespace keldrix::logon::testing
