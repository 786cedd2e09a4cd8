// Running keldrix from a companion: finding the program, starting it with its standard output
// on a pipe, reading that output, waiting for its end, and passing on the breaks (a hang-up, a
// terminate, Ctrl-C) that the companion receives meanwhile.
#ifndef KELDRIX_PLATFORM_PROCESS_H_
#define KELDRIX_PLATFORM_PROCESS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/signals.h"

namespace keldrix {

struct ChildProcess {
  std::intptr_t Native = -1;  // a process id or a process HANDLE
  std::intptr_t Output = -1;  // the reading end of the pipe of its standard output
};

enum class ProgramResult {
  kOk,           // runnable, or started
  kNotFound,     // no file at that path
  kNotRunnable,  // a file that cannot be run (a directory, no permission, not a program)
};

struct ProgramEnd {
  bool Exited = false;  // it ended by itself, with `Status`
  int Status = 0;
  int Signal = 0;  // POSIX: the signal that ended it
};

// The program `name` (the platform's suffix for programs added, ".exe" on Windows) in the
// directory of this program's own executable, when a runnable file is there; else empty.
std::string ProgramBesideThisOne(std::string_view name);

// The arguments of the command line after the program's name, spelt as every path of the
// programs is: on POSIX the bytes as given; on Windows each converted from the command line's
// UTF-16 to the OEM code page, in which the programs read all paths (a character that code page
// lacks becomes '?', which no file name holds).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// This program's own executable; empty when the system does not tell.
std::string ThisProgramPath();

// The first runnable file `name` (on Windows also `name`.exe) in the directories of PATH;
// empty when there is none.
std::string ProgramOnPath(std::string_view name);

// Whether `path` names a file that StartProgram could start; nothing is run.
ProgramResult CheckProgram(const std::string& path);

// True when `name` holds a directory separator, so it names a path rather than a program to
// look for on PATH.
bool NamesAPath(std::string_view name);

// From now on SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and the console's
// close, logoff and shutdown events) are caught: each is recorded for PendingBreak, and while a
// program started by StartProgram runs, sent on to it. On Windows the program shares the
// console and receives the console's events itself; a closing console leaves this process a few
// seconds to end.
void CatchBreaks();

// Starts `program` (a path) with no arguments in the current directory, with this process's
// standard input and error and the writing end of a new pipe as its standard output. Breaks are
// passed on to it until WaitForProgram. On POSIX it inherits the directory lock.
ProgramResult StartProgram(const std::string& program, ChildProcess* child);

// Everything the program writes on its standard output, up to the pipe's end (when the program
// has ended, or closed it).
std::string ReadProgramOutput(ChildProcess* child);

// Waits until the program has ended; breaks are no longer passed on after it.
ProgramEnd WaitForProgram(ChildProcess* child);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_PROCESS_H_
