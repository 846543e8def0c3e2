// The horn and the automated operator of the end-to-end tests: a listener
// for an emulated printer's horn, and a thread that presses the stop key
// when it sounds.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/processes.h"
#include "tests/e2e/terminal.h"

namespace e2e {

// Where a test hears an emulated printer's horn: the read end of a FIFO in
// the scratch folder, which the printer emulator is given as its horn file
// (--horn-file), or of a pipe that a printer in this process writes to.
// Each horn is one line: "HH:MM:SS.uuuuuu horn: the bell printed S s after
// the first byte", and from the emulator ", I s after the printer started
// from idle".
class HornListener {
 public:
  // A FIFO named "horn" in the folder, opened for reading (so that the test
  // printer's open for writing does not wait).
  explicit HornListener(const ScratchDir& dir);
  // A pipe; write_end() is for the printer.
  HornListener();
  ~HornListener();
  HornListener(const HornListener&) = delete;
  HornListener& operator=(const HornListener&) = delete;
  // The printer emulator's options that make it sound its horn here.
  std::vector<std::string> emulator_options() const;
  int write_end() const { return write_end_; }
  // Waits up to the time-out for the next horn; the seconds after the first
  // byte that the line gives, or nothing.
  std::optional<double> wait(std::chrono::milliseconds timeout);
  // The last horn line wait() took, whole.
  const std::string& last_line() const { return last_line_; }

 private:
  std::filesystem::path fifo_;
  int read_end_ = -1;
  int write_end_ = -1;
  std::string pending_;
  std::string last_line_;
};

// The seconds after the first byte that a horn line gives, or nothing when
// the line is no horn line.
std::optional<double> horn_seconds(const std::string& line);

// The automated operator: presses the stop key (Space) in the terminal as
// soon as the printer sounds its horn, from a thread of its own, so that the
// clock stops when the printer has printed the bell, as a watchful person
// would stop it.
class Operator {
 public:
  Operator(Terminal& terminal, HornListener& horn, std::chrono::milliseconds timeout = 120s);
  ~Operator();
  Operator(const Operator&) = delete;
  Operator& operator=(const Operator&) = delete;
  // Waits until the key has been pressed; the printer's seconds from its
  // first byte to the horn, or nothing when no horn came in time.
  std::optional<double> printer_seconds();

 private:
  std::unique_ptr<KeyLine> keys_;
  std::optional<double> heard_;
  std::thread thread_;
};

}  // namespace e2e
