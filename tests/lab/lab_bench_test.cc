// The send-rate benchmark of the printer lab (scripts/lab --bench): in one
// guest, the program's whole laser run on lp and on usblp side by side with
// the least a program can do on the same driver with one write per byte, one
// write per 80 bytes and one write per print statement (per line), each
// sending the very bytes of the program's run. Figures are the emulator's.
//
// Timing: on usblp at the printer's side, from the first bytes of the run to
// its last (the printer gadget logs each read); on lp the program's own
// elapsed time from its report (the key that stops the clock is typed during
// the run) against the helper's time from its first write to its last.
//
// The program's writes on every driver of the lab (lp, usblp and the serial
// lines): its laser run under strace in the guest, the write calls on the
// printer's descriptor against the run's print statements (the lines the
// printer got and the feature's sequence), at most one write each where the
// device takes it (a write refused with EAGAIN is tried again).
//
// Also the delay of a key pressed on the host (through tmux, QEMU's serial
// line and the guest's /dev/ttyS0, as the lab's operator presses the stop key
// on lp), bounded by a round trip: the key ends a read of /dev/ttyS0 in the
// guest, whose end comes back over the command line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lab/guest.h"
#include "tests/lab/lab_dialogue.h"
#include "tests/lab/serial_printer.h"

namespace lab {
namespace {

constexpr char RUN_FILE[] = "/tmp/run.bytes";
constexpr char LOG_FILE[] = "/tmp/taken.log";
// The goals on usblp: against one write per byte, and against one write per statement.
constexpr double USB_SPEED_UP_GOAL = 50;
constexpr double STATEMENT_RATIO_GOAL = 1.25;
// Each way is timed this often and its fastest time kept: noise only adds
// time. One write per byte on usblp takes a quarter of a minute and is timed once.
constexpr int REPETITIONS = 3;

// The least of n timings.
double fastest(int n, const std::function<double()>& timing) {
  double least = timing();
  for (int i = 1; i < n; ++i) least = std::min(least, timing());
  return least;
}

struct Rates {
  double program = 0;
  double per_byte = 0;
  double per_80_bytes = 0;
  double per_statement = 0;
};

class LabBench : public ::testing::Test {
 protected:
  // A laser run with the feature on the printer, the clock stopped by a key
  // typed during the run; the report's elapsed seconds.
  double run_program(const std::string& printer) {
    guest_.start_program("/lab", {{"LPT1", printer}});
    EXPECT_TRUE(guest_.screen().wait_for_text(MENU_PROMPT, 30s));
    e2e::reach_capture(guest_.screen(), "Y");
    guest_.screen().press({"Escape"});
    // Esc and a key at once would be Alt and the key.
    EXPECT_TRUE(guest_.screen().wait_for_text("[ 27 ]"));
    guest_.screen().type("E");
    guest_.screen().press({"End"});
    EXPECT_TRUE(guest_.screen().wait_for_text("Enter Description of Special Feature: "));
    guest_.screen().type("Emphasized");
    guest_.screen().press({"Enter"});
    EXPECT_TRUE(guest_.screen().wait_for_text(e2e::START_PROMPT_END));
    guest_.screen().press({"Enter", "Space"});
    EXPECT_TRUE(guest_.screen().wait_for_text(CONTINUE_PROMPT, 120s))
        << guest_.screen().snapshot().dump();
    const std::string elapsed_row = guest_.screen().snapshot().row(11);
    EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_NORMAL);
    double seconds = 0;
    std::sscanf(elapsed_row.c_str(), " Elapsed time: %lf", &seconds);
    return seconds;
  }

  // Restarts the printer's side with an empty file and log.
  void restart_usb_printer() {
    guest_.run(std::string("killall lab_printer 2>/dev/null; sleep 0.2; rm -f ") + TAKEN_FILE +
               " " + LOG_FILE);
    guest_.start_usb_printer(std::string("log=") + LOG_FILE);
  }

  // Seconds at the printer's side from the first read past skip bytes to the
  // read that brought the total to count.
  double usb_seconds(std::size_t skip, std::size_t count) {
    EXPECT_TRUE(guest_.wait_for_usb_printer(count, 120s));
    const std::string seconds =
        guest_.run("awk -v skip=" + std::to_string(skip) + " -v count=" + std::to_string(count) +
                   " '$1 > skip && start == \"\" { start = $2 } $1 >= count { printf \"%.6f\\n\", "
                   "$2 - start; exit }' " +
                   LOG_FILE);
    return std::stod(seconds.empty() ? "0" : seconds);
  }

  // The helper's seconds for sending the run in writes of chunk ("1", "80", "lines").
  double helper_seconds(const std::string& printer, const std::string& chunk) {
    const std::string said =
        guest_.run("lab_printer send " + printer + " " + RUN_FILE + " " + chunk, 300s);
    double seconds = 0;
    std::sscanf(said.c_str(), "%*[0-9] bytes in %lf", &seconds);
    return seconds;
  }

  // One line of the table: seconds and KB/s of each way, and the ratios.
  void print_rates(const char* printer, const Rates& seconds, std::size_t bytes) {
    const auto rate = [&](double s) { return s > 0 ? bytes / s / 1000 : 0; };
    std::printf(
        "%-13s program %8.4f s %7.1f KB/s | per byte %8.3f s %6.1f KB/s | per 80 bytes %7.4f s"
        " %6.1f KB/s | per statement %7.4f s %6.1f KB/s\n",
        printer, seconds.program, rate(seconds.program), seconds.per_byte, rate(seconds.per_byte),
        seconds.per_80_bytes, rate(seconds.per_80_bytes), seconds.per_statement,
        rate(seconds.per_statement));
    std::printf(
        "%-13s the program is %.1fx as fast as one write per byte, takes %.2fx the time of one"
        " write per 80 bytes and %.2fx that of one write per statement\n",
        printer, seconds.per_byte / seconds.program, seconds.program / seconds.per_80_bytes,
        seconds.program / seconds.per_statement);
  }

  Guest guest_;
};

TEST_F(LabBench, DISABLED_SendRatesOnLpAndUsblp) {
  ASSERT_TRUE(guest_.booted());
  // usblp: the program, then the very bytes of its run from the helper.
  // The timed bytes: after the sequence sent once before the clock starts,
  // up to the bell and its line end.
  const std::size_t sequence = 2;  // Esc E
  const std::size_t run_end = reference_bytes().rfind("\a\r\n") + 3;
  Rates usb;
  usb.program = fastest(REPETITIONS, [&] {
    restart_usb_printer();
    run_program(USB_PRINTER);
    return usb_seconds(sequence, run_end);
  });
  guest_.run(std::string("head -c ") + std::to_string(run_end) + " " + TAKEN_FILE + " | tail -c +" +
             std::to_string(sequence + 1) + " > " + RUN_FILE);
  const std::size_t run_bytes = run_end - sequence;
  for (auto [chunk, seconds] : {std::pair{"1", &usb.per_byte}, std::pair{"80", &usb.per_80_bytes},
                                std::pair{"lines", &usb.per_statement}}) {
    *seconds = fastest(std::string(chunk) == "1" ? 1 : REPETITIONS, [&] {
      restart_usb_printer();
      helper_seconds(USB_PRINTER, chunk);
      return usb_seconds(0, run_bytes);
    });
  }
  // lp: the program's own clock against the helper's.
  Rates lp;
  lp.program = fastest(REPETITIONS, [&] { return run_program(PARALLEL_PRINTER); });
  lp.per_byte = fastest(REPETITIONS, [&] { return helper_seconds(PARALLEL_PRINTER, "1"); });
  lp.per_80_bytes = fastest(REPETITIONS, [&] { return helper_seconds(PARALLEL_PRINTER, "80"); });
  lp.per_statement =
      fastest(REPETITIONS, [&] { return helper_seconds(PARALLEL_PRINTER, "lines"); });

  std::printf(
      "Emulator figures (QEMU TCG), the laser run with a feature: %zu bytes timed, the fastest"
      " of %d timings (one for one write per byte on usblp)\n",
      run_bytes, REPETITIONS);
  print_rates("/dev/usb/lp0", usb, run_bytes);
  print_rates("/dev/lp0", lp, run_bytes);
  const double speed_up = usb.per_byte / usb.program;
  const double statement_ratio = usb.program / usb.per_statement;
  std::printf(
      "usblp goals: at least %.0fx one write per byte: %.1fx %s; within %.2fx one write per"
      " statement: %.2fx %s\n",
      USB_SPEED_UP_GOAL, speed_up, speed_up >= USB_SPEED_UP_GOAL ? "met" : "NOT MET",
      STATEMENT_RATIO_GOAL, statement_ratio,
      statement_ratio <= STATEMENT_RATIO_GOAL ? "met" : "NOT MET");
  EXPECT_GE(speed_up, USB_SPEED_UP_GOAL);
  EXPECT_LE(statement_ratio, STATEMENT_RATIO_GOAL);
}

// The serial lines as lp: the program's own elapsed time against the
// helper's, the printer's side taking bytes as fast as they come.
TEST_F(LabBench, DISABLED_SendRatesOnTheSerialLines) {
  ASSERT_TRUE(guest_.booted());
  const std::size_t sequence = 2;  // Esc E
  const std::size_t run_end = reference_bytes().rfind("\a\r\n") + 3;
  const std::string run = reference_bytes().substr(sequence, run_end - sequence);
  // The very bytes of the program's run for the helper, from a run on the ACM line.
  prepare_line(guest_, ACM_LINE);
  {
    SerialPrinter printer(guest_, ACM_LINE);
    printer.start();
    run_program(ACM_PRINTER);
    printer.wait_for(run_end, 60s);
  }
  guest_.run(std::string("head -c ") + std::to_string(run_end) + " " + TAKEN_FILE + " | tail -c +" +
             std::to_string(sequence + 1) + " > " + RUN_FILE);
  ASSERT_EQ(guest_.file_size(RUN_FILE), run.size());
  std::printf(
      "Emulator figures (QEMU TCG), the laser run with a feature: %zu bytes timed, the fastest of "
      "%d timings"
      " (one for one write per byte)\n",
      run.size(), REPETITIONS);
  for (const SerialLine& line : {UART_LINE, ACM_LINE, USB_SERIAL_LINE}) {
    prepare_line(guest_, line);
    SerialPrinter printer(guest_, line);
    printer.start();
    Rates rates;
    rates.program = fastest(REPETITIONS, [&] { return run_program(line.device); });
    rates.per_byte = helper_seconds(line.device, "1");
    rates.per_80_bytes = fastest(REPETITIONS, [&] { return helper_seconds(line.device, "80"); });
    rates.per_statement =
        fastest(REPETITIONS, [&] { return helper_seconds(line.device, "lines"); });
    print_rates(line.device, rates, run.size());
    std::fflush(stdout);
  }
}

// Counts the write calls of the program's laser run on each driver.
TEST_F(LabBench, DISABLED_WritesPerPrintStatementOnEveryDriver) {
  ASSERT_TRUE(guest_.booted());
  const std::string& reference = reference_bytes();
  // Every line is a statement's end, and the feature's sequence, sent once
  // before the clock starts, a statement of its own.
  const auto statements =
      static_cast<double>(std::count(reference.begin(), reference.end(), '\n') + 1);
  std::printf(
      "The laser run with a feature under strace in the guest: %zu bytes, %.0f print statements\n",
      reference.size(), statements);
  SerialPrinter uart_printer(guest_, UART_LINE);
  SerialPrinter acm_printer(guest_, ACM_LINE);
  SerialPrinter usb_serial_printer(guest_, USB_SERIAL_LINE);
  const std::vector<std::pair<const char*, std::function<void()>>> printers = {
      {PARALLEL_PRINTER, [] {}},
      {USB_PRINTER, [&] { restart_usb_printer(); }},
      {UART_PRINTER,
       [&] {
         prepare_line(guest_, UART_LINE);
         uart_printer.start();
       }},
      {ACM_PRINTER,
       [&] {
         prepare_line(guest_, ACM_LINE);
         acm_printer.start();
       }},
      {USB_SERIAL_PRINTER,
       [&] {
         prepare_line(guest_, USB_SERIAL_LINE);
         usb_serial_printer.start();
       }},
  };
  for (const auto& [printer, start_printer] : printers) {
    start_printer();
    guest_.start_program("/lab", {{"LPT1", printer}},
                         "strace -f -y -e trace=write,writev,pwrite64 -o /tmp/trace");
    ASSERT_TRUE(guest_.screen().wait_for_text(MENU_PROMPT, 60s))
        << guest_.screen().snapshot().dump();
    run_laser_measurement(guest_.screen());
    EXPECT_EQ(guest_.answer_exit_prompt(60s), e2e::EXIT_NORMAL);
    const std::string on_printer = std::string("grep -F '<") + printer + ">, ' /tmp/trace";
    const std::string counts =
        guest_.run(on_printer + " | grep -c write; " + on_printer + " | grep -c EAGAIN || true");
    unsigned long writes = 0;
    unsigned long refused = 0;
    std::sscanf(counts.c_str(), "%lu %lu", &writes, &refused);
    std::printf("%-13s %5lu writes (%lu refused with EAGAIN), %.2f a print statement\n", printer,
                writes, refused, static_cast<double>(writes) / statements);
    std::fflush(stdout);
    EXPECT_LE(static_cast<double>(writes - refused), statements) << printer;
  }
}

// The round trips of a key pressed on the host, each bounding its delay:
// pressed once the guest is reading the screen line, until the guest's read
// has ended and said so on the command line (a command's answer alone takes
// some milliseconds of it).
TEST_F(LabBench, DISABLED_KeyFromTheHostReachesTheGuest) {
  ASSERT_TRUE(guest_.booted());
  constexpr int KEYS = 10;
  const auto keys = guest_.screen().key_line();
  std::vector<double> round_trips;
  for (int i = 0; i < KEYS; ++i) {
    std::thread reader(
        [&] { guest_.run("stty -F /dev/ttyS0 raw -echo; head -c 1 /dev/ttyS0 >/dev/null"); });
    // The read waits by then.
    std::this_thread::sleep_for(1s);
    const auto pressed = std::chrono::steady_clock::now();
    keys->press("Space");
    reader.join();
    round_trips.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count());
  }
  const auto answer_start = std::chrono::steady_clock::now();
  guest_.run("true");
  const double answer =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - answer_start).count();
  std::sort(round_trips.begin(), round_trips.end());
  std::printf(
      "A key from the host to a read in the guest and back, %d times: least %.1f ms, median %.1f "
      "ms,"
      " most %.1f ms; a command's answer alone: %.1f ms\n",
      KEYS, round_trips.front() * 1000, round_trips[KEYS / 2] * 1000, round_trips.back() * 1000,
      answer * 1000);
}

}  // namespace
}  // namespace lab
