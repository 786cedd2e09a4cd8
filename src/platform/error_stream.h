// Where a companion writes its log line: the standard error stream, or a log file that every
// node of a board may append to at once.
#ifndef KELDRIX_PLATFORM_ERROR_STREAM_H_
#define KELDRIX_PLATFORM_ERROR_STREAM_H_

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace keldrix {

// Writes `line` and the system's line end (LF; CR LF on Windows) on the standard error in one
// write; a stream that has gone away is not an error.
void WriteStandardErrorLine(std::string_view line);

struct LogFile {
  std::intptr_t Native = -1;  // a descriptor or a HANDLE; -1 when not open
};

// Opens the file at `path` (a path of the host system, taken as given) for appending, creating
// it when missing (readable by anyone, as a log is). On Windows it is shared for reading,
// writing and deletion, so that every node can hold it open at once. A path that is not a
// regular file, or a link, is refused (kNotAFile), and the open never waits on a FIFO.
FileErrorKind OpenLogFile(std::string_view path, LogFile* log);

// Appends `line` and the system's line end in one write, which the system puts at the file's
// end as a whole even while other processes append too. Returns the failure's kind.
FileErrorKind AppendLogLine(LogFile& log, std::string_view line);

void CloseLogFile(LogFile* log);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_ERROR_STREAM_H_
