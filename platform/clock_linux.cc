// The Linux clock: the time of day, the calendar date and the monotonic clock.
#include <ctime>

#include "platform/clock.h"

namespace kveltar::platform {
namespace {

// Local broken-down time of the real-time clock, with the nanoseconds.
struct LocalNow {
  std::tm fields{};
  long nanoseconds = 0;
};

LocalNow local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow local;
  localtime_r(&now.tv_sec, &local.fields);
  local.nanoseconds = now.tv_nsec;
  return local;
}

class SystemClock final : public Clock {
 public:
  TimeOfDay time_of_day() override {
    const LocalNow now = local_now();
    // A leap second (tm_sec 60) is held at 59.99 so that readings stay in range.
    if (now.fields.tm_sec > 59) return {now.fields.tm_hour, now.fields.tm_min, 59, 99};
    return {now.fields.tm_hour, now.fields.tm_min, now.fields.tm_sec,
            static_cast<int>(now.nanoseconds / 10'000'000)};
  }

  CalendarDate today() override {
    const LocalNow now = local_now();
    return {now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday};
  }

  double monotonic_seconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace kveltar::platform
