#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>

#include "platform/windows/windows_platform.h"

namespace keldrix {
namespace {

std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

}  // namespace

std::string LocalTimeNow() {
  FILETIME utc;
  GetSystemTimeAsFileTime(&utc);
  FILETIME local_ticks;
  SYSTEMTIME local;
  if (!FileTimeToLocalFileTime(&utc, &local_ticks) || !FileTimeToSystemTime(&local_ticks, &local)) {
    return "0000-00-00T00:00:00+00:00";
  }
  // The offset in minutes, from 100-nanosecond ticks.
  const long offset_minutes =
      static_cast<long>((Ticks(local_ticks) - Ticks(utc)) / (10'000'000LL * 60));
  const long size = std::labs(offset_minutes);
  char text[96];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02ld:%02ld", local.wYear,
                local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                offset_minutes < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

}  // namespace keldrix
