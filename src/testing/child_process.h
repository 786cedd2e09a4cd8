// Programs run for the tests the way a BBS's event runs them: standard input from the null
// device, standard output and error captured, no terminal or console of their own (so that
// nothing is painted on the tester's screen). POSIX in child_process.cpp, Windows in
// child_process_windows.cpp.
#ifndef KELDRIX_TESTING_CHILD_PROCESS_H_
#define KELDRIX_TESTING_CHILD_PROCESS_H_

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace keldrix::testing {

// Changes to the tests' own environment for a run: "NAME=value" sets NAME, "NAME" alone
// removes it.
using EnvChanges = std::vector<std::string>;

struct RunResult {
  int ExitStatus = -1;  // the exit status, or -1 when the process did not exit by itself
  int Signal = 0;       // POSIX: the signal that ended it, if any
  std::string Stdout;
  std::string Stderr;
};

// A run that has been started and not yet waited for.
struct RunningChild {
  std::intptr_t Process = -1;  // a process id or a process HANDLE
  std::thread OutReader;
  std::thread ErrReader;
  std::string Stdout;
  std::string Stderr;
};

// Starts `program` (a path) with `arguments` in the directory `cwd`.
void StartChild(RunningChild* child, const std::string& program,
                const std::vector<std::string>& arguments, const std::string& cwd,
                const EnvChanges& env = {});

// Waits for the run to end and gives what it wrote and how it ended.
RunResult FinishChild(RunningChild* child);

// Waits until the run's process has ended, without collecting what it wrote: a program it
// started may still hold its standard error.
void WaitUntilEnded(RunningChild& child);

// Ends the run at once, as a BBS killing it would (SIGKILL, TerminateProcess).
void KillChild(RunningChild& child);

// POSIX: sends `signal_number` to the run.
void SignalChild(RunningChild& child, int signal_number);

// StartChild and FinishChild in one.
inline RunResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& cwd, const EnvChanges& env = {}) {
  RunningChild child;
  StartChild(&child, program, arguments, cwd, env);
  return FinishChild(&child);
}

}  // namespace keldrix::testing

#endif  // KELDRIX_TESTING_CHILD_PROCESS_H_
