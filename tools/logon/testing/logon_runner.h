// Runs the built keldrix-logon for the tests, the way a BBS's event runs it: standard input
// from the null device, standard output and error captured, no console or terminal of its own.
#ifndef KELDRIX_TOOLS_LOGON_TESTING_LOGON_RUNNER_H_
#define KELDRIX_TOOLS_LOGON_TESTING_LOGON_RUNNER_H_

#include <string>
#include <vector>

#include "testing/child_process.h"

namespace keldrix::logon::testing {

// True in the Windows build (which runs under wine here).
bool OnWindows();

// The built keldrix-logon; keldrix itself is KeldrixBinary() of testing/test_util.h.
std::string LogonBinary();

// The preload fault library (tests/faults/fault.c); empty where it cannot enter the program
// (Windows, an emulator).
std::string FaultShim();

// The runs of testing/child_process.h, as the tests use them.
using keldrix::testing::EnvChanges;
using keldrix::testing::FinishChild;
using keldrix::testing::KillChild;
using keldrix::testing::RunningChild;
using keldrix::testing::RunResult;
using keldrix::testing::SignalChild;
using keldrix::testing::WaitUntilEnded;

// Starts the built keldrix-logon with `arguments` in the directory `cwd`.
void StartLogon(RunningChild* run, const std::vector<std::string>& arguments,
                const std::string& cwd, const EnvChanges& env = {});

// StartLogon and FinishChild in one.
RunResult RunCompanion(const std::vector<std::string>& arguments, const std::string& cwd,
                       const EnvChanges& env = {});

}  // namespace keldrix::logon::testing

#endif  // KELDRIX_TOOLS_LOGON_TESTING_LOGON_RUNNER_H_
