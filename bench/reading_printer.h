// A network printer read by a thread: it takes everything the code under
// measurement sends, as fast as it comes.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "testing/loopback_listener.h"

namespace kveltar::bench {

// A network printer on 127.0.0.1 that takes everything as fast as it comes,
// one connection after another.
class ReadingPrinter {
 public:
  ReadingPrinter();
  // Stops taking connections once the current ones are closed.
  ~ReadingPrinter();
  ReadingPrinter(const ReadingPrinter&) = delete;
  ReadingPrinter& operator=(const ReadingPrinter&) = delete;

  std::string name() const { return listener_.printer_name(); }
  // A plain connected socket to the printer, for the minimal program; -1 when it cannot connect.
  int connect_plain() const;

 private:
  // Reads every connection until it closes; new ones join the poll set.
  void serve();

  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

}  // namespace kveltar::bench
