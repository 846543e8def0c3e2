#include "emulator/job_timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kveltar::emulator {
namespace {

// Bytes arriving at the given times on a page printer with the given
// time-out, the job ended whenever its time-out passes before the next
// byte (as the recorder's loop ends it): the jobs printed.
int jobs_of(const std::vector<double>& arrivals, double page_timeout) {
  JobTimer job(page_timeout);
  int jobs = 0;
  for (const double at : arrivals) {
    if (const auto timeout = job.timeout_at(); timeout && at >= *timeout) job.end();
    if (!job.open()) ++jobs;
    job.bytes_taken(at);
  }
  return jobs;
}

struct TimeoutCase {
  const char* what;
  std::vector<double> arrivals;
  double page_timeout;
  int jobs;
};

TEST(JobTimer, EachByteStartsTheTimeOutAgain) {
  const TimeoutCase cases[] = {
      {"three lines 1.5 s apart, a 2 s time-out", {0, 1.5, 3.0}, 2, 1},
      {"a pause longer than the time-out", {0, 2.5}, 2, 2},
      {"a pause of exactly the time-out", {0, 2}, 2, 2},
      {"a steady trickle far past the time-out", {0, 1, 2, 3, 4, 5, 6, 7}, 2, 1},
      {"two bursts, each shorter than the time-out", {0, 0.5, 10, 10.5}, 2, 2},
  };
  for (const TimeoutCase& c : cases)
    EXPECT_EQ(jobs_of(c.arrivals, c.page_timeout), c.jobs) << c.what;
}

TEST(JobTimer, TimesOutAfterTheLastByte) {
  JobTimer job(2);
  EXPECT_FALSE(job.open());
  EXPECT_EQ(job.timeout_at(), std::nullopt);
  job.bytes_taken(0);
  EXPECT_EQ(job.timeout_at(), 2.0);
  job.bytes_taken(1.5);
  EXPECT_EQ(job.timeout_at(), 3.5);
  job.end();
  EXPECT_FALSE(job.open());
  EXPECT_EQ(job.timeout_at(), std::nullopt);
  job.bytes_taken(7);
  EXPECT_TRUE(job.open());
  EXPECT_EQ(job.timeout_at(), 9.0);
}

}  // namespace
}  // namespace kveltar::emulator
