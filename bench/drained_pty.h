// A pseudo-terminal drained by a thread: a terminal or a serial line that
// takes everything the code under measurement writes, as fast as it comes.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/pseudo_terminal.h"

namespace kveltar::bench {

// A pseudo-terminal of 25 rows by 80 columns. A reader thread takes all its
// output as fast as it comes and hands every chunk to on_output, with the
// master side's descriptor to type input into.
class DrainedPty {
 public:
  // Opens the pseudo-terminal and starts the reader.
  explicit DrainedPty(std::function<void(std::string_view, int)> on_output = {});
  // Stops the reader; the pseudo-terminal closes after it.
  ~DrainedPty();
  DrainedPty(const DrainedPty&) = delete;
  DrainedPty& operator=(const DrainedPty&) = delete;

  // The slave side's path, for the code under measurement to open.
  const std::string& slave_path() const { return pty_.slave_path(); }

 private:
  // Reads the master side until stopped; a slave with no writer reads as EIO
  // and is looked at again shortly.
  void drain();

  PseudoTerminal pty_;
  std::function<void(std::string_view, int)> on_output_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace kveltar::bench
