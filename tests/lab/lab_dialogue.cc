// The lab's dialogue: the measurement typed on the guest's screen.
#include "tests/lab/lab_dialogue.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/faked_clock.h"

namespace lab {

// The wait ends on either the text or the exit prompt, so its own result can't tell which came.
// The answer is read from the snapshot it leaves in last.
bool wait_for_text_unless_failed(e2e::Terminal& screen, const std::string& text,
                                 std::chrono::milliseconds timeout) {
  e2e::Snapshot last;
  screen.wait_until(
      [&](const e2e::Snapshot& shot) {
        const std::string rows = shot.dump();
        return rows.find(text) != std::string::npos ||
               rows.find(e2e::EXIT_PROMPT) != std::string::npos;
      },
      &last, timeout);
  // A screen that shows both the text and the exit prompt counts as success.
  return last.dump().find(text) != std::string::npos;
}

// Each key waits for the screen to answer the one before. A failed ASSERT leaves only this
// function, so the caller goes on with its next step.
void run_laser_measurement(e2e::Terminal& screen, std::chrono::seconds timeout) {
  e2e::reach_capture(screen, "Y");
  screen.press({"Escape"});
  // Esc and a key at once would be Alt and the key.
  ASSERT_TRUE(screen.wait_for_text("[ 27 ]")) << screen.snapshot().dump();
  screen.type("E");
  // 27 and 69 are the character codes of Esc and E; End follows only once both are shown.
  ASSERT_TRUE(screen.wait_for_text("[ 27 ][ 69 ]")) << screen.snapshot().dump();
  screen.press({"End"});
  ASSERT_TRUE(screen.wait_for_text("Enter Description of Special Feature: "));
  screen.type("Emphasized");
  screen.press({"Enter"});
  ASSERT_TRUE(screen.wait_for_text(e2e::START_PROMPT_END)) << screen.snapshot().dump();
  screen.press({"Enter"});
  ASSERT_TRUE(wait_for_text_unless_failed(screen, REMINDER, timeout)) << screen.snapshot().dump();
  screen.press({"Space"});
  ASSERT_TRUE(wait_for_text_unless_failed(screen, CONTINUE_PROMPT, timeout))
      << screen.snapshot().dump();
}

std::map<std::string, std::string> stepped_run_environment(const std::string& printer) {
  // The guest has no way to the host's clock file, so its clock steps by
  // itself; both runs read the clock alike, so their figures agree.
  return {{"LD_PRELOAD", e2e::faketime_library()},
          {"FAKETIME", "@2026-12-20 12:00:00 i150.5"},
          {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
          {"FAKETIME_NO_CACHE", "1"},
          {"LPT1", printer}};
}

// The first call runs the whole measurement and later calls return the same string, even if a
// check failed, since EXPECT records the failure and goes on.
const std::string& reference_bytes() {
  static const std::string bytes = [] {
    e2e::ScratchDir dir;
    dir.copy_sample_texts();
    e2e::EmulatedPrinter printer(dir);
    e2e::Terminal screen;
    screen.start_program(dir, stepped_run_environment(printer.device()));
    EXPECT_TRUE(screen.wait_for_text(MENU_PROMPT));
    run_laser_measurement(screen);
    EXPECT_EQ(screen.answer_exit_prompt(), e2e::EXIT_NORMAL);
    EXPECT_TRUE(wait_for_report_end([&] { return printer.bytes(); }));
    return printer.bytes();
  }();
  return bytes;
}

// "\a\r\n\f" passes, while "text\f" fails for want of a bell. The npos test comes first, so back()
// is never called on an empty string.
bool ends_with_report(const std::string& bytes) {
  const std::size_t bell = bytes.rfind('\a');
  return bell != std::string::npos && bytes.size() > bell + 1 && bytes.back() == '\f';
}

bool wait_for_report_end(const std::function<std::string()>& bytes,
                         std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked before the deadline, so even a zero timeout gets one look at the bytes.
    if (ends_with_report(bytes())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(200ms);
  }
}

// "abc" and "abd" give 2, and so do "ab" and "abc". Equal strings give their size, which is no
// valid index.
std::size_t first_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

std::string md5_of(const std::string& bytes) {
  const e2e::ScratchDir dir;
  dir.write("bytes", bytes);
  const std::string line = e2e::run_command({"md5sum", (dir.path() / "bytes").string()});
  // md5sum prints the digest, then a space and the file name, so the cut is at the first space.
  return line.substr(0, line.find(' '));
}

void expect_guest_file(Guest& guest, const std::string& path, const std::string& expected) {
  const std::size_t size = guest.file_size(path);
  EXPECT_EQ(size, expected.size()) << path;
  // Digests are computed only when the sizes agree.
  if (size == expected.size() && guest.file_md5(path) == md5_of(expected)) return;
  const std::string found = guest.read_file(path);
  const std::size_t at = first_difference(found, expected);
  // A difference at 250 shows bytes 150 to 449, one at 40 starts from 0. The start never passes
  // the end of either string, so substr can't throw.
  ADD_FAILURE() << path << " differs from byte " << at << " on:\n"
                << found.substr(at > 100 ? at - 100 : 0, 300) << "\ninstead of\n"
                << expected.substr(at > 100 ? at - 100 : 0, 300);
}

std::size_t expect_guest_file_begins(Guest& guest, const std::string& path,
                                     const std::string& whole) {
  // Size and digest come from separate calls, so the file must not grow between them.
  const std::size_t size = guest.file_size(path);
  EXPECT_LE(size, whole.size()) << path;
  // substr stops at the end of whole, so a longer file is compared with all of it.
  EXPECT_EQ(guest.file_md5(path), md5_of(whole.substr(0, size)))
      << path << " does not begin the run";
  return size;
}

// The bytes end with a line feed, so ends_with_report is false for them.
std::string run_bytes() {
  std::string bytes;
  for (int copy = 0; copy < 10; ++copy) bytes += e2e::long_test_text();
  return bytes + "\a\r\n";
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace lab
