#include "testing/logon_runner.h"

namespace keldrix::logon::testing {

void StartProgramRun(RunningLogon* run, const std::string& program,
                     const std::vector<std::string>& arguments, const std::string& cwd,
                     const EnvChanges& env) {
  EnvChanges changes = {"KELDRIX_PROGRAM"};
  changes.insert(changes.end(), env.begin(), env.end());
  keldrix::testing::StartChild(run, program, arguments, cwd, changes);
}

void StartLogon(RunningLogon* run, const std::vector<std::string>& arguments,
                const std::string& cwd, const EnvChanges& env) {
  StartProgramRun(run, LogonBinary(), arguments, cwd, env);
}

LogonRun FinishRun(RunningLogon* run) { return keldrix::testing::FinishChild(run); }

void KillRun(RunningLogon& run) { keldrix::testing::KillChild(run); }

void SignalRun(RunningLogon& run, int signal_number) {
  keldrix::testing::SignalChild(run, signal_number);
}

LogonRun RunLogon(const std::vector<std::string>& arguments, const std::string& cwd,
                  const EnvChanges& env) {
  RunningLogon run;
  StartLogon(&run, arguments, cwd, env);
  return FinishRun(&run);
}

}  // namespace keldrix::logon::testing
