// A raw socket printer of the tests on 127.0.0.1: takes one connection (one
// job of the print system's socket backend) at a time, reads each to its
// end and records every byte, in order.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "testing/loopback_listener.h"

namespace kveltar {

class RecordingSocketPrinter {
 public:
  RecordingSocketPrinter();
  ~RecordingSocketPrinter();
  RecordingSocketPrinter(const RecordingSocketPrinter&) = delete;
  RecordingSocketPrinter& operator=(const RecordingSocketPrinter&) = delete;

  // The print system's name of it: "socket://127.0.0.1:PORT".
  std::string device_uri() const;
  // The bytes once there are at least `size` of them, or those that came
  // within the time-out.
  std::string bytes_when(std::size_t size,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  // Accepts the connections one after another and reads each to its end.
  void read_jobs();
  // Reads one connection until its end or the printer's.
  void read_job(int connection);

  LoopbackListener listener_;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::string bytes_;
  std::thread reader_;
};

}  // namespace kveltar
