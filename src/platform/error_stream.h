// The standard error stream, where a companion writes its log line.
#ifndef KELDRIX_PLATFORM_ERROR_STREAM_H_
#define KELDRIX_PLATFORM_ERROR_STREAM_H_

#include <string_view>

namespace keldrix {

// Writes `line` and the system's line end (LF; CR LF on Windows) on the standard error in one
// write; a stream that has gone away is not an error.
void WriteStandardErrorLine(std::string_view line);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_ERROR_STREAM_H_
