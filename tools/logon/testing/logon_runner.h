// Runs the built keldrix-logon for the tests, the way a BBS's event runs it: standard input
// from the null device, standard output and error captured, no console or terminal of its own.
#ifndef KELDRIX_TOOLS_LOGON_TESTING_LOGON_RUNNER_H_
#define KELDRIX_TOOLS_LOGON_TESTING_LOGON_RUNNER_H_

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace keldrix::logon::testing {

// True in the Windows build (which runs under wine here).
bool OnWindows();

// The built programs: keldrix-logon, keldrix and the stand-in (testing/stand_in.cpp).
std::string LogonBinary();
std::string KeldrixProgram();
std::string StandInBinary();

// The environment changes of a run: "NAME=value" sets NAME, "NAME" alone removes it.
// KELDRIX_PROGRAM is always removed unless set here.
using EnvChanges = std::vector<std::string>;

struct LogonRun {
  int ExitStatus = -1;  // -1 when the process did not exit by itself
  int Signal = 0;       // POSIX: the signal that ended it
  std::string Stdout;
  std::string Stderr;
};

// A run that has been started and not yet waited for.
struct RunningLogon {
  std::intptr_t Process = -1;  // a process id or a process HANDLE
  std::thread OutReader;
  std::thread ErrReader;
  std::string Stdout;
  std::string Stderr;
};

// Starts `program` (a path) with `arguments` in the directory `cwd`.
void StartProgramRun(RunningLogon* run, const std::string& program,
                     const std::vector<std::string>& arguments, const std::string& cwd,
                     const EnvChanges& env = {});
void StartLogon(RunningLogon* run, const std::vector<std::string>& arguments,
                const std::string& cwd, const EnvChanges& env = {});
LogonRun FinishRun(RunningLogon* run);

// Waits until the run's process has ended, without collecting what it wrote: a program it
// started may still hold its standard error.
void WaitUntilEnded(RunningLogon& run);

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
