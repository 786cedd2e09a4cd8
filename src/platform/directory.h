// The current directory, files named by paths of the host system, and telling whether two
// names are one file.
#ifndef KELDRIX_PLATFORM_DIRECTORY_H_
#define KELDRIX_PLATFORM_DIRECTORY_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace keldrix {

// Makes `path` the current directory, taken as it stands: no search path, no option ("-" is a
// directory named -). `*too_long` tells a failure because the path is longer than the system
// lets a current directory be (Windows without long paths: 260 characters with the NUL).
FileErrorKind EnterDirectory(std::string_view path, bool* too_long);

// `path` made absolute from the current directory; unchanged when it is absolute already.
std::string AbsolutePath(std::string_view path);

// Opens an existing regular file for reading by a path of the host system, taken as given:
// unlike FileOpen, no drive letter is dropped and no letter case is looked for. Anything else
// (a device, a FIFO, a directory, or a link to one) is refused with kNotAFile, without waiting
// for a FIFO's writer.
FileErrorKind OpenHostFile(std::string_view path, FileHandle* handle);

// True when the file at `path` (links followed) is the open file `handle` itself; false when
// there is no file at `path`.
bool IsSameFile(FileHandle handle, std::string_view path);

// The names of the entries of the directory `path` (a path of the host system; "." is the current
// directory), "." and ".." left out; empty when it cannot be read.
std::vector<std::string> DirectoryNames(std::string_view path);

// Whether a process with the id `pid` runs now, whoever's it is.
bool ProcessIsRunning(long pid);

// This process's id.
long ThisProcessId();

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_DIRECTORY_H_
