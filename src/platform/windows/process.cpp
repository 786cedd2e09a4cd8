/*
 * Rebuilds the arguments from the process's own wide command line, ignoring both parameters and
 * leaving out the program name.
 */
#include "platform/process.h"

#include "platform/windows/windows_platform.h"
// After windows.h, which it needs.
#include <shellapi.h>

namespace keldrix {

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(windows::NarrowPath(wide[i]));
  // The pointers and their strings are one block, freed together.
  LocalFree(wide);
  return arguments;
}

}  // namespace keldrix
