#include "platform/clock.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace keldrix {

std::string LocalTimeNow() {
  const time_t now = time(nullptr);
  struct tm local = {};
  if (localtime_r(&now, &local) == nullptr) return "0000-00-00T00:00:00+00:00";
  const long offset_minutes = local.tm_gmtoff / 60;
  const long size = std::labs(offset_minutes);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, offset_minutes < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

}  // namespace keldrix
