// The time of day, for log lines.
#ifndef KELDRIX_PLATFORM_CLOCK_H_
#define KELDRIX_PLATFORM_CLOCK_H_

namespace keldrix {

// A local time to the second, with its offset from UTC.
struct LocalTime {
  bool Known = false;  // false when the system could not tell the local time
  int Year = 0;
  int Month = 0;  // 1-12
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  long OffsetMinutes = 0;  // east of UTC
};

// The local time now.
LocalTime LocalTimeNow();

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_CLOCK_H_
