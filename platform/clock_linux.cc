// The Linux clock: the local time of day with its date and offset from UTC, and the monotonic
// clock.
#include <ctime>
#include <thread>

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
  LocalTime local_time() override {
    const LocalNow now = local_now();
    const CalendarDate date = {now.fields.tm_year + 1900, now.fields.tm_mon + 1,
                               now.fields.tm_mday};
    const int offset = static_cast<int>(now.fields.tm_gmtoff);
    // A leap second (tm_sec 60) is held at 59.99 so that readings stay in range.
    if (now.fields.tm_sec > 59)
      return {{now.fields.tm_hour, now.fields.tm_min, 59, 99}, date, offset};
    return {{now.fields.tm_hour, now.fields.tm_min, now.fields.tm_sec,
             static_cast<int>(now.nanoseconds / 10'000'000)},
            date,
            offset};
  }

  double monotonic_seconds() override { return monotonic_clock().now().count(); }
};

class SystemMonotonicClock final : public MonotonicClock {
 public:
  Seconds now() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Seconds(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
  }
  void pause(Seconds time) override { std::this_thread::sleep_for(time); }
};

}  // namespace

MonotonicClock& monotonic_clock() {
  static SystemMonotonicClock clock;
  return clock;
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace kveltar::platform
