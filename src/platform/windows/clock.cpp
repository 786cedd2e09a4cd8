/*
 * Reads the system clock once and derives both the local fields and the UTC offset from that
 * reading, so the two agree with each other.
 */
#include "platform/clock.h"

#include <cstdint>

#include "platform/windows/windows_platform.h"

namespace keldrix {
namespace {

// Joins the two 32-bit halves into a signed count, so a difference may be negative: five hours
// behind UTC is -180,000,000,000 ticks, which LocalTimeNow turns into -300 minutes.
std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

}  // namespace

LocalTime LocalTimeNow() {
  FILETIME utc;
  GetSystemTimeAsFileTime(&utc);
  FILETIME local_ticks;
  SYSTEMTIME local;
  LocalTime time;
  if (!FileTimeToLocalFileTime(&utc, &local_ticks) || !FileTimeToSystemTime(&local_ticks, &local)) {
    return time;
  }
  time.Known = true;
  time.Year = local.wYear;
  time.Month = local.wMonth;
  time.Day = local.wDay;
  time.Hour = local.wHour;
  time.Minute = local.wMinute;
  time.Second = local.wSecond;
  // The offset in minutes, from 100-nanosecond ticks.
  time.OffsetMinutes = static_cast<long>((Ticks(local_ticks) - Ticks(utc)) / (10'000'000LL * 60));
  return time;
}

}  // namespace keldrix
