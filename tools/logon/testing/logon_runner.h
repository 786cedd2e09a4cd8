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

// The built programs: keldrix-logon, keldrix and the stand-in (testing/stand_in.cpp).
std::string LogonBinary();
std::string KeldrixProgram();
std::string StandInBinary();

// The environment changes of a run: "NAME=value" sets NAME, "NAME" alone removes it.
// KELDRIX_PROGRAM is always removed unless set here.
using EnvChanges = keldrix::testing::EnvChanges;
using LogonRun = keldrix::testing::RunResult;
using RunningLogon = keldrix::testing::RunningChild;

// Starts `program` (a path) with `arguments` in the directory `cwd`.
void StartProgramRun(RunningLogon* run, const std::string& program,
                     const std::vector<std::string>& arguments, const std::string& cwd,
                     const EnvChanges& env = {});
void StartLogon(RunningLogon* run, const std::vector<std::string>& arguments,
                const std::string& cwd, const EnvChanges& env = {});
LogonRun FinishRun(RunningLogon* run);

// Waits until the run's process has ended, without collecting what it wrote: a program it
// started may still hold its standard error.
using keldrix::testing::WaitUntilEnded;

// Ends the run at once, as a BBS killing it would (SIGKILL, TerminateProcess).
void KillRun(RunningLogon& run);
// POSIX: sends `signal_number` to the run.
void SignalRun(RunningLogon& run, int signal_number);

LogonRun RunLogon(const std::vector<std::string>& arguments, const std::string& cwd,
                  const EnvChanges& env = {});

// The path separator of the platform's PATH.
char PathListSeparator();

}  // namespace keldrix::logon::testing

#endif  // KELDRIX_TOOLS_LOGON_TESTING_LOGON_RUNNER_H_
