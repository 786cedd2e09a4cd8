/*
 * Splits the current time into local calendar fields, leaving Known false when localtime_r fails.
 */
#include "platform/clock.h"

#include <time.h>

namespace keldrix {

LocalTime LocalTimeNow() {
  const time_t now = time(nullptr);
  struct tm local = {};
  LocalTime time;
  if (localtime_r(&now, &local) == nullptr) return time;
  time.Known = true;
  time.Year = local.tm_year + 1900;
  time.Month = local.tm_mon + 1;
  time.Day = local.tm_mday;
  time.Hour = local.tm_hour;
  time.Minute = local.tm_min;
  time.Second = local.tm_sec;
  // tm_gmtoff is in seconds: 19800 becomes 330 minutes.
  time.OffsetMinutes = local.tm_gmtoff / 60;
  return time;
}

}  // namespace keldrix
