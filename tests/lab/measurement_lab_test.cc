// Whole measurements in the guest with the kernel's own printer drivers: a
// laser run with a special feature gives lp and usblp the very bytes that the
// same run gives the printer emulator on this machine.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/lab/guest.h"
#include "tests/lab/lab_dialogue.h"

namespace lab {
namespace {

class LabMeasurement : public ::testing::Test {
 protected:
  // Runs the measurement in the guest on the printer; expects the exit status
  // 0 and the reference bytes, once the printer has them all.
  void expect_same_bytes_as_the_emulator(const std::string& printer) {
    const std::string& expected = reference_bytes();
    ASSERT_FALSE(expected.empty());
    ASSERT_TRUE(guest_.booted());
    guest_.start_program("/lab", stepped_run_environment(printer));
    ASSERT_TRUE(guest_.screen().wait_for_text(MENU_PROMPT, 30s))
        << guest_.screen().snapshot().dump();
    run_laser_measurement(guest_.screen());
    EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_NORMAL);
  }

  Guest guest_;
};

TEST_F(LabMeasurement, LaserRunWithFeatureOnTheParallelPortDriver) {
  expect_same_bytes_as_the_emulator(PARALLEL_PRINTER);
  const std::string& expected = reference_bytes();
  EXPECT_TRUE(wait_for_report_end([this] { return guest_.parallel_printer_bytes(); }));
  const std::string printed = guest_.parallel_printer_bytes();
  const std::size_t at = first_difference(printed, expected);
  EXPECT_TRUE(printed == expected)
      << "first difference at byte " << at << ":\n"
      << printed.substr(at > 100 ? at - 100 : 0, 300) << "\ninstead of\n"
      << expected.substr(at > 100 ? at - 100 : 0, 300);
  RecordProperty("bytes", std::to_string(printed.size()));
}

TEST_F(LabMeasurement, LaserRunWithFeatureOnTheUsbPrinterDriver) {
  guest_.start_usb_printer();
  expect_same_bytes_as_the_emulator(USB_PRINTER);
  const std::string& expected = reference_bytes();
  guest_.wait_for_usb_printer(expected.size(), 30s);
  expect_guest_file(guest_, TAKEN_FILE, expected);
  RecordProperty("bytes", std::to_string(guest_.file_size(TAKEN_FILE)));
}

}  // namespace
}  // namespace lab
