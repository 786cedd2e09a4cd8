// The time of day, for log lines.
#ifndef KELDRIX_PLATFORM_CLOCK_H_
#define KELDRIX_PLATFORM_CLOCK_H_

#include <string>

namespace keldrix {

// The local time now in ISO 8601 with its offset from UTC, to the second:
// "2026-12-23T19:49:09+01:00".
std::string LocalTimeNow();

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_CLOCK_H_
