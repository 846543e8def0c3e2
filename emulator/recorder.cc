// The recording printer's loop.
#include "emulator/recorder.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "base/control_codes.h"

#include "emulator/pace_setup.h"
#include "platform/write_all.h"

namespace kveltar::emulator {
namespace {

// The longest wait for bytes before the loop looks at its state again.
constexpr int BUSY_POLL_MS = 100;

}  // namespace

Recorder::Recorder(const Options& options, Line& line, int output, Horn& horn,
                   const volatile std::sig_atomic_t& ending_signal)
    : options_(options),
      line_(line),
      output_(output),
      horn_(horn),
      ending_signal_(ending_signal),
      pace_(make_pace(pace_setup(options))),
      started_at_(SteadyClock::now()),
      job_(options.page_timeout) {}

bool Recorder::run() {
  while (ending_signal_ == 0) {
    if (!sound_printed_bells()) return false;
    if (limit_reached(options_.hang_up_after)) {
      line_.hang_up();
      return true;
    }
    if (const auto timeout = page_timeout_at(); timeout && now() >= *timeout) end_job();
    if (done_after_close()) return true;
    const std::uint64_t room = room_now();
    hold_line(room);
    pollfd ready = line_.watched(room > 0);
    const timespec wait = wait_time(BUSY_POLL_MS);
    if (ppoll(&ready, 1, &wait, nullptr) <= 0 || ready.revents == 0) continue;
    // Bytes have come: the line is stopped before they are read, so that
    // the writer gets no further ahead while they are taken; it goes on
    // once they are all taken and the printer has room (hold_line).
    if ((ready.revents & POLLIN) != 0) line_.hold(true);
    if (take() == Taken::FILE_FAILED) return false;
  }
  return take_what_is_left();
}

bool Recorder::done_after_close() const {
  return options_.exit_on_close && writer_closed_ && !job_.open() && pace_->idle();
}

void Recorder::end_job() {
  if (!job_.open()) return;
  job_.end();
  job_ends_.push_back(taken_);
  pace_->end_of_job(now());
}

std::optional<double> Recorder::page_timeout_at() const {
  if (!pace_->holds_unfinished_page()) return std::nullopt;
  return job_.timeout_at();
}

bool Recorder::limit_reached(std::optional<std::uint64_t> limit) const {
  return limit && taken_ >= *limit;
}

double Recorder::now() const { return seconds_at(SteadyClock::now()); }

double Recorder::seconds_at(SteadyClock::time_point when) const {
  return std::chrono::duration<double>(when - started_at_).count();
}

timespec Recorder::wait_time(int longest_ms) const {
  double seconds = longest_ms / 1000.0;
  for (const auto next : {pace_->next_change(), page_timeout_at()}) {
    if (next) seconds = std::clamp(*next - now(), 0.0, seconds);
  }
  const auto nanoseconds = static_cast<long>(seconds * 1e9);
  return timespec{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
}

bool Recorder::sound_printed_bells() {
  const SteadyClock::time_point steady_now = SteadyClock::now();
  const auto system_now = std::chrono::system_clock::now();
  // Every bell byte taken is printed once, in order, by either kind of pace.
  for (const PrintedBell& bell : pace_->print_bells_until(seconds_at(steady_now))) {
    const std::chrono::duration<double> ago(seconds_at(steady_now) - bell.at);
    const auto printed_at =
        system_now - std::chrono::duration_cast<std::chrono::system_clock::duration>(ago);
    double job_start = job_first_byte_at_;
    if (!bell_job_starts_.empty()) {
      job_start = bell_job_starts_.front();
      bell_job_starts_.pop_front();
    }
    if (!horn_.sound(printed_at, bell.at - job_start, bell.at - bell.idle_since)) return false;
  }
  return true;
}

std::uint64_t Recorder::room_now() {
  std::uint64_t room = pace_->room_to_take(now());
  for (const auto limit : {options_.stop_after, options_.hang_up_after}) {
    if (limit) room = std::min(room, *limit - taken_);
  }
  return room;
}

void Recorder::hold_line(std::uint64_t room) { line_.hold(line_.waiting_bytes() > 0 || room == 0); }

Recorder::Taken Recorder::take() {
  char chunk[4096];
  const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, room_now()));
  if (room == 0) return Taken::NOTHING;
  const Line::Received got = line_.receive(chunk, room);
  if (got.found == Line::Found::WRITER_GONE) {
    writer_closed_ = writer_seen_;
    end_job();
  }
  if (got.found != Line::Found::BYTES) return Taken::NOTHING;
  const double arrived = now();
  if (!job_.open()) job_first_byte_at_ = arrived;  // a job opens at its first byte
  writer_seen_ = true;
  writer_closed_ = false;
  job_.bytes_taken(arrived);
  taken_ += got.count;
  const std::string_view bytes(chunk, got.count);
  bell_job_starts_.insert(bell_job_starts_.end(),
                          static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), BELL)),
                          job_first_byte_at_);
  pace_->take(bytes, arrived);
  hold_line(room_now());
  const bool written = platform::write_all(output_, {chunk, got.count});
  return written ? Taken::SOME : Taken::FILE_FAILED;
}

bool Recorder::take_what_is_left() {
  if (writer_seen_) line_.hold(true);
  pace_ = std::make_unique<HeadPace>(0, 0);
  Taken taken = Taken::SOME;
  while (taken == Taken::SOME) taken = take();
  return taken != Taken::FILE_FAILED;
}

}  // namespace kveltar::emulator
