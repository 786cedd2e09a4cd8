// The command line of a program, as the programs read it.
#ifndef KELDRIX_PLATFORM_PROCESS_H_
#define KELDRIX_PLATFORM_PROCESS_H_

#include <string>
#include <vector>

namespace keldrix {

// The arguments of the command line after the program's name, spelt as every path of the
// programs is: on POSIX the bytes as given; on Windows each converted from the command line's
// UTF-16 to the OEM code page, in which the programs read all paths (a character that code page
// lacks becomes '?', which no file name holds).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_PROCESS_H_
