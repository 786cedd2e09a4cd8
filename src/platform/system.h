// The system the program was built for, for the advice it gives: a sysop on Windows is told the
// Windows way to mend a file, never a Linux command.
#ifndef KELDRIX_PLATFORM_SYSTEM_H_
#define KELDRIX_PLATFORM_SYSTEM_H_

namespace keldrix {

// True in the Windows build.
bool BuiltForWindows();

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_SYSTEM_H_
