// Accuracy end to end in the printer lab: the report's elapsed time against
// the emulated printer's own time from its first byte to its horn, with an
// automated operator who presses the stop key as soon as the printer sounds
// its horn, on the kernel's usblp and lp drivers and on two serial lines, the
// guest's UART and a CDC ACM line. The program keeps its real
// clock (the guest's, which the emulator keeps at the host's pace). Each test
// prints its table rows; the figures are the emulator's.
//
// usblp: the printer gadget's side reads at the rate (lab_printer take
// rate=), prints the bell at its time and types the stop key into the
// program's terminal in the guest at once (TIOCSTI). lp: the emulated port's
// bytes go into a pipe that the test reads at the rate; while the pipe is full
// the guest waits. At the bell the stop key goes through tmux and the guest's
// serial line, as a person at the keyboard would press it.
//
// The serial lines at what 9,600, 19,200 and 115,200 baud carry (10 bits a
// character), set up with stty at that speed and ixon: the UART's far end is
// the host's FIFO, read at the rate as lp's pipe is (QEMU holds the UART's
// transmitter full while the FIFO is); the ACM line's printer is the gadget's
// terminal, read at the rate as usblp's printer gadget is.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/accuracy_row.h"
#include "tests/e2e/harness.h"
#include "tests/lab/guest.h"
#include "tests/lab/lab_dialogue.h"
#include "tests/lab/serial_printer.h"

namespace lab {
namespace {

// The wide-carriage letter (8,112 bytes with the line ends and the bell) as
// the menu's first text: more than the lp pipe holds, so the port is held
// back during the run.
constexpr char SAMPLE_FOLDER[] = "/tmp/wide";
constexpr char HORN_FILE[] = "/tmp/horn";
// Characters a second: up to what one write per print statement reaches in
// the lab (some 75 KB/s on lp, 100 KB/s on usblp).
constexpr double RATES[] = {1000, 3000, 10000};
constexpr double SERIAL_RATES[] = {960, 1920, 11520};
// The measurements of a rate at most, when the first is outside the allowance.
constexpr int ATTEMPTS = 3;
// The shortest run that is judged here. In some boots the emulator holds
// the USB lines' bytes some 35 ms in every run (seen on the ACM line at
// 11,520 cps in three attempts in a row), more than the 27 ms a run of
// 0.7 s is allowed. The shorter rows are printed, not judged: the lab's
// timings are the emulator's, and the program's accuracy on short runs is
// judged on the host's own clock in bench/run.
constexpr double SHORTEST_JUDGED_SECONDS = 2.0;

// The line's stty speed for a rate of characters a second.
std::string baud_of(double rate) { return std::to_string(static_cast<long>(rate * 10)); }

struct LabRow {
  const char* device;
  double rate;
  e2e::Timing timing;
  // What the rate alone gives for the letter's bytes up to the bell.
  double rate_seconds() const { return static_cast<double>(letter_bytes_to_bell()) / rate; }

 private:
  // The wide-carriage letter's lines as the file holds them (up to Ctrl-Z), and the bell.
  static std::size_t letter_bytes_to_bell() {
    std::ifstream in(std::filesystem::path(KVELTAR_DATA_DIR) / "KVELTARW.ASC", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find('\x1a') + 1;
  }
};

// True when the row's run is long enough to be judged in the lab.
bool judged(const LabRow& row) { return row.timing.printer_seconds >= SHORTEST_JUDGED_SECONDS; }

// One line of the table: device, rate, printer time, reported time, error,
// the rate's time and the printer's beyond it, and whether that is within
// 1 % + 10 ms (the program never holds the printer back). That last is
// printed, not judged: in the lab it is the emulator's timing as much.
std::string table_line(const LabRow& row) {
  char line[48];
  std::snprintf(line, sizeof line, "| %-12s | %7.0f ", row.device, row.rate);
  const double beyond = row.timing.printer_seconds - row.rate_seconds();
  const bool kept = beyond <= e2e::RELATIVE_TOLERANCE * row.rate_seconds() + 0.010;
  char pace[64];
  std::snprintf(pace, sizeof pace, " %7.3f | %+7.3f s | %-9s |", row.rate_seconds(), beyond,
                kept ? "kept" : "HELD BACK");
  return line + e2e::timing_columns(row.timing) + pace;
}

// Reads and drops what the pipe holds now.
void empty_pipe(int pipe) {
  char chunk[4096];
  while (read(pipe, chunk, sizeof chunk) > 0) {
  }
}

// The lp printer: reads the parallel port's pipe at the rate from a thread
// of its own, sounding its horn into the listener, until it is destroyed.
class PacedPipeReader {
 public:
  PacedPipeReader(int pipe, double rate, const e2e::HornListener& horn)
      : thread_([this, pipe, rate, fd = horn.write_end()] {
          e2e::read_at_pace(pipe, rate, 0, fd, ending_);
        }) {}
  ~PacedPipeReader() {
    ending_ = true;
    thread_.join();
  }
  PacedPipeReader(const PacedPipeReader&) = delete;
  PacedPipeReader& operator=(const PacedPipeReader&) = delete;

 private:
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

class LabAccuracy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(guest_.booted());
    guest_.run(std::string("mkdir -p ") + SAMPLE_FOLDER + " && cp /lab/KVELTARW.ASC " +
               SAMPLE_FOLDER + "/KVELTARN.ASC");
  }

  // Starts the program on the printer with its real clock and types the
  // dialogue of an ordinary printer up to the start prompt.
  void reach_start_prompt(const std::string& printer) {
    guest_.start_program(SAMPLE_FOLDER, {{"LPT1", printer}});
    ASSERT_TRUE(guest_.screen().wait_for_text(MENU_PROMPT, 30s))
        << guest_.screen().snapshot().dump();
    e2e::reach_start_prompt(guest_.screen(), "n");
  }

  // Once the operator has stopped the clock: the report's elapsed seconds;
  // ends the program.
  double finish_run() {
    EXPECT_TRUE(guest_.screen().wait_for_text(CONTINUE_PROMPT, 120s))
        << guest_.screen().snapshot().dump();
    const double reported = e2e::reported_seconds(guest_.screen().snapshot());
    EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_NORMAL);
    return reported;
  }

  // A row for each rate. The emulator's own delays (a virtual CPU waiting
  // for its time slice, the dummy host controller's frames) only ever add
  // time, now and then some tens of milliseconds, so a rate whose row is
  // outside the allowance is measured again, up to ATTEMPTS times, and kept
  // is the attempt nearest the printer's time: a program that is late every
  // time still fails. Every attempt set aside is printed.
  std::vector<LabRow> rows_at(const double (&rates)[3],
                              const std::function<std::optional<LabRow>(double)>& measure) {
    std::vector<LabRow> rows;
    for (const double rate : rates) {
      std::optional<LabRow> kept = measure(rate);
      for (int attempt = 1; kept && judged(*kept) && !kept->timing.within() && attempt < ATTEMPTS;
           ++attempt) {
        std::printf("%s set aside, measured again\n", table_line(*kept).c_str());
        const std::optional<LabRow> again = measure(rate);
        if (!again) break;
        if (std::abs(again->timing.error()) < std::abs(kept->timing.error())) kept = again;
      }
      if (!kept) break;
      rows.push_back(*kept);
    }
    return rows;
  }

  // A row of a printer in the guest read at the rate by lab_printer, which
  // sounds the horn and types the stop key into the program's terminal;
  // nothing when the dialogue failed.
  std::optional<LabRow> row_of_guest_printer(const char* printer, const char* printer_side,
                                             double rate, const std::string& line_setup) {
    if (!line_setup.empty()) guest_.run(line_setup + " " + baud_of(rate) + " ixon");
    guest_.run(std::string("killall lab_printer 2>/dev/null; sleep 0.2; rm -f ") + TAKEN_FILE +
               " " + HORN_FILE);
    guest_.start_usb_printer(
        (printer_side != nullptr ? std::string("device=") + printer_side + " " : "") + "rate=" +
        std::to_string(static_cast<long>(rate)) + " horn=" + HORN_FILE + " operator=/dev/ttyS0");
    reach_start_prompt(printer);
    if (HasFatalFailure()) return std::nullopt;
    guest_.screen().press({"Enter"});
    LabRow row{printer, rate, {}};
    row.timing.reported_seconds = finish_run();
    const std::optional<double> horn =
        e2e::horn_seconds(guest_.run(std::string("cat ") + HORN_FILE));
    EXPECT_TRUE(horn) << "no horn at " << rate << " cps";
    row.timing.printer_seconds = horn.value_or(0);
    // The report printed before the next printer starts.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!guest_.report_ended(TAKEN_FILE) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(200ms);
    }
    return row;
  }

  // A row of a printer on the host reading the pipe at the rate, whose horn
  // makes the operator press the stop key on the host's keyboard; nothing
  // when the dialogue failed.
  std::optional<LabRow> row_of_host_printer(const char* printer, int pipe, double rate,
                                            const std::string& line_setup) {
    if (!line_setup.empty()) guest_.run(line_setup + " " + baud_of(rate) + " ixon");
    e2e::HornListener horn;
    LabRow row{printer, rate, {}};
    {
      const PacedPipeReader reader(pipe, rate, horn);
      reach_start_prompt(printer);
      if (HasFatalFailure()) return std::nullopt;
      {
        e2e::Operator watcher(guest_.screen(), horn);
        guest_.screen().press({"Enter"});
        const std::optional<double> printed = watcher.printer_seconds();
        EXPECT_TRUE(printed) << "no horn at " << rate << " cps";
        row.timing.printer_seconds = printed.value_or(0);
      }
      row.timing.reported_seconds = finish_run();
    }
    // The program has ended, so the line has put out the whole report.
    empty_pipe(pipe);
    return row;
  }

  // Prints the rows and expects each run long enough to be judged within
  // the error allowed.
  static void judge(const std::vector<LabRow>& rows) {
    for (const LabRow& row : rows) {
      std::printf("%s%s\n", table_line(row).c_str(),
                  judged(row) ? "" : " short run, not judged here");
      if (judged(row)) {
        EXPECT_TRUE(row.timing.within()) << "outside the tolerance: " << table_line(row);
      }
    }
    std::fflush(stdout);
  }

  Guest guest_{ParallelOutput::PIPE};
};

TEST_F(LabAccuracy, UsbPrinterReadAtTheRate) {
  judge(rows_at(
      RATES, [this](double rate) { return row_of_guest_printer(USB_PRINTER, nullptr, rate, ""); }));
}

TEST_F(LabAccuracy, ParallelPortReadAtTheRate) {
  const int pipe = guest_.parallel_pipe();
  judge(rows_at(
      RATES, [&](double rate) { return row_of_host_printer(PARALLEL_PRINTER, pipe, rate, ""); }));
}

TEST_F(LabAccuracy, UartReadAtTheRate) {
  prepare_line(guest_, UART_LINE);
  if (HasFatalFailure()) return;
  const int pipe = open(guest_.uart().output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  const std::string line_setup = std::string("stty -F ") + UART_PRINTER;
  judge(rows_at(SERIAL_RATES, [&](double rate) {
    return row_of_host_printer(UART_PRINTER, pipe, rate, line_setup);
  }));
  close(pipe);
}

// The USB serial gadgets' lines, read in the guest at the rate by lab_printer.
class LabSerialAccuracy : public LabAccuracy, public ::testing::WithParamInterface<SerialLine> {};

TEST_P(LabSerialAccuracy, UsbSerialGadgetsLineReadAtTheRate) {
  const SerialLine& line = GetParam();
  prepare_line(guest_, line);
  if (HasFatalFailure()) return;
  const std::string line_setup = line.takes_speed ? std::string("stty -F ") + line.device : "";
  judge(rows_at(SERIAL_RATES, [&](double rate) {
    return row_of_guest_printer(line.device, line.printer_side, rate, line_setup);
  }));
}

INSTANTIATE_TEST_SUITE_P(Lab, LabSerialAccuracy, ::testing::Values(ACM_LINE, USB_SERIAL_LINE),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lab
