// A monotonic clock for tests: it stands where the test puts it and moves
// only by its pauses, so that timing rules are tested without sleeping.
#pragma once

#include "platform/clock.h"

namespace kveltar::platform {

class ManualClock final : public MonotonicClock {
 public:
  Seconds now() override { return now_; }
  void pause(Seconds time) override { now_ += time; }

  Seconds now_{0};
};

}  // namespace kveltar::platform
