#include "testing/logon_runner.h"

#include "testing/test_util.h"

namespace keldrix::logon::testing {

#ifdef _WIN32
bool OnWindows() { return true; }
#else
bool OnWindows() { return false; }
#endif

std::string LogonBinary() { return keldrix::testing::NativePath(KELDRIX_LOGON_BINARY); }
std::string StandInBinary() { return keldrix::testing::NativePath(KELDRIX_STAND_IN_BINARY); }

void StartProgramRun(RunningChild* run, const std::string& program,
                     const std::vector<std::string>& arguments, const std::string& cwd,
                     const EnvChanges& env) {
  EnvChanges changes = {"KELDRIX_PROGRAM"};
  changes.insert(changes.end(), env.begin(), env.end());
  keldrix::testing::StartChild(run, program, arguments, cwd, changes);
}

void StartLogon(RunningChild* run, const std::vector<std::string>& arguments,
                const std::string& cwd, const EnvChanges& env) {
  StartProgramRun(run, LogonBinary(), arguments, cwd, env);
}

RunResult RunCompanion(const std::vector<std::string>& arguments, const std::string& cwd,
                       const EnvChanges& env) {
  RunningChild run;
  StartLogon(&run, arguments, cwd, env);
  return FinishChild(&run);
}

}  // namespace keldrix::logon::testing
