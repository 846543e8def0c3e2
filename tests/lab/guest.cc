// The lab's guest: a QEMU machine with the program, driven over its serial lines.
#include "tests/lab/guest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace lab {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr char READY_LINE[] = "lab: ready";
constexpr char ENDED_NOTICE[] = "lab: QEMU ended";
// The guest under the emulator boots in about 10 s on a quiet machine.
constexpr auto BOOT_TIMEOUT = 180s;
constexpr auto POLL_INTERVAL = 50ms;

fs::path& images_folder() {
  static fs::path folder;
  return folder;
}

// The QEMU command line: the emulator only (the machines' KVM does not run
// this kernel), the screen line on the pane, the command line on a socket,
// the third UART on the FIFOs uart.in and uart.out, the parallel port's
// output into a file.
std::string qemu_command(const fs::path& dir) {
  const fs::path& images = images_folder();
  const std::string socket = (dir / "control.sock").string();
  const std::string parallel = (dir / "parallel.out").string();
  return "qemu-system-x86_64 -accel tcg -cpu max -smp 1 -m 256M -nodefaults -display none"
         " -no-reboot -kernel " +
         e2e::shell_quote((images / "vmlinuz").string()) + " -initrd " +
         e2e::shell_quote((images / "initrd.gz").string()) +
         " -append 'console=ttyS1 panic=-1 quiet'"
         " -chardev stdio,id=screen,signal=off -serial chardev:screen"
         " -chardev socket,id=control,server=on,wait=on,path=" +
         e2e::shell_quote(socket) +
         " -serial chardev:control"
         " -chardev pipe,id=uart,path=" +
         e2e::shell_quote((dir / "uart").string()) +
         " -serial chardev:uart"
         " -chardev file,id=parallel,path=" +
         e2e::shell_quote(parallel) + " -device isa-parallel,chardev=parallel 2>" +
         e2e::shell_quote((dir / "qemu.err").string()) + "; echo \"" + ENDED_NOTICE +
         " with status $?\"; exec sleep 86400";
}

// Connects to the emulator's command socket once it is there; -1 when the
// emulator ended or the socket did not come in time.
int connect_control(const fs::path& socket_path, const e2e::Terminal& screen) {
  const auto deadline = SteadyClock::now() + 30s;
  while (SteadyClock::now() < deadline) {
    if (screen.wait_for_text(ENDED_NOTICE, 0ms)) return -1;
    if (fs::exists(socket_path)) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
      close(fd);
    }
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return -1;
}

// The bytes of base64 text; characters outside the alphabet are skipped.
std::string decode_base64(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t value = alphabet.find(c);
    if (value == std::string::npos) continue;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  return bytes;
}

// Makes the parallel port's output a pipe of the smallest size and opens its
// read end, so that QEMU's open for writing finds a reader; -1 on failure.
int open_parallel_pipe(const fs::path& path) {
  if (mkfifo(path.c_str(), 0600) != 0) return -1;
  const int pipe = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (pipe >= 0 && fcntl(pipe, F_SETPIPE_SZ, PARALLEL_PIPE_BYTES) != PARALLEL_PIPE_BYTES) {
    close(pipe);
    return -1;
  }
  return pipe;
}

// Makes the UART's FIFOs and holds the output's open (read and write, so
// that it never blocks) at one page; -1 on failure.
int make_uart_fifos(const UartEnds& ends) {
  if (mkfifo(ends.output.c_str(), 0600) != 0 || mkfifo(ends.input.c_str(), 0600) != 0) return -1;
  const int held = open(ends.output.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (held >= 0 && fcntl(held, F_SETPIPE_SZ, PARALLEL_PIPE_BYTES) != PARALLEL_PIPE_BYTES) {
    close(held);
    return -1;
  }
  return held;
}

}  // namespace

void set_guest_images(const fs::path& folder) { images_folder() = folder; }

Guest::Guest(ParallelOutput parallel) {
  if (parallel == ParallelOutput::PIPE) {
    parallel_pipe_ = open_parallel_pipe(dir_.path() / "parallel.out");
    if (parallel_pipe_ < 0) {
      ADD_FAILURE() << "cannot make the parallel port's pipe: " << std::strerror(errno);
      return;
    }
  }
  uart_ = {dir_.path() / "uart.out", dir_.path() / "uart.in"};
  uart_output_held_ = make_uart_fifos(uart_);
  if (uart_output_held_ < 0) {
    ADD_FAILURE() << "cannot make the UART's FIFOs: " << std::strerror(errno);
    return;
  }
  screen_.start_command(qemu_command(dir_.path()));
  control_ = connect_control(dir_.path() / "control.sock", screen_);
  if (control_ >= 0 && !read_until(READY_LINE, BOOT_TIMEOUT)) {
    close(control_);
    control_ = -1;
  }
  if (control_ < 0) {
    std::ifstream errors(dir_.path() / "qemu.err");
    std::stringstream said;
    said << errors.rdbuf();
    ADD_FAILURE() << "QEMU could not start the lab's guest: " << said.str() << "\n"
                  << screen_.snapshot().dump() << received_;
  }
  received_.clear();
}

Guest::~Guest() {
  if (control_ >= 0) close(control_);
  if (parallel_pipe_ >= 0) close(parallel_pipe_);
  if (uart_output_held_ >= 0) close(uart_output_held_);
}

void Guest::send_line(const std::string& line) {
  const std::string bytes = line + "\n";
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t written =
        ::send(control_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
}

bool Guest::read_until(const std::string& text, std::chrono::milliseconds timeout) {
  return read_until([&] { return received_.find(text) != std::string::npos; }, timeout);
}

bool Guest::read_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left <= 0ms) return false;
    pollfd readable{control_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t got = ::recv(control_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

std::string Guest::run(const std::string& command, std::chrono::milliseconds timeout) {
  if (!booted()) return "";
  const std::string marker = "@@done " + std::to_string(++commands_) + " ";
  send_line("{ " + command + "; } 2>&1; echo \"" + marker + "$?\"");
  // The marker, then the status and its line end.
  const bool answered = read_until(
      [&] {
        const std::size_t at = received_.find(marker);
        return at != std::string::npos && received_.find('\n', at) != std::string::npos;
      },
      timeout);
  const std::size_t at = received_.find(marker);
  if (!answered) {
    ADD_FAILURE() << "no answer from the guest to: " << command << "\n" << received_;
    received_.clear();
    return "";
  }
  const std::size_t end = received_.find('\n', at);
  const std::string output = received_.substr(0, at);
  const int status = std::stoi(received_.substr(at + marker.size(), end - at - marker.size()));
  received_.erase(0, end + 1);
  EXPECT_EQ(status, 0) << "in the guest: " << command << "\n" << output;
  return output;
}

std::string Guest::read_file(const std::string& path) {
  return decode_base64(run("base64 " + e2e::shell_quote(path), 300s));
}

std::size_t Guest::file_size(const std::string& path) {
  const std::string size = run("stat -c %s " + e2e::shell_quote(path) + " 2>/dev/null || echo 0");
  return size.empty() ? 0 : std::stoull(size);
}

std::string Guest::file_md5(const std::string& path, std::optional<std::size_t> first) {
  const std::string head = first ? "head -c " + std::to_string(*first) + " " : "cat ";
  const std::string line = run(head + e2e::shell_quote(path) + " | md5sum");
  return line.substr(0, line.find(' '));
}

bool Guest::report_ended(const std::string& path) {
  const std::string file = e2e::shell_quote(path);
  const std::string answer =
      run("echo $(tr -cd '\\007\\014' < " + file + " | tail -c 2 | od -An -tu1) $(tail -c 1 " +
          file + " | od -An -tu1)");
  return answer.find("7 12 12") != std::string::npos;
}

void Guest::start_usb_printer(const std::string& options) {
  // An earlier printer's file must not answer for this one's start; the
  // wait is bounded (200 looks, 10 s) and says what it waited for.
  const std::string taken = TAKEN_FILE;
  run("rm -f " + taken + "; (lab_printer take " + taken + " " + options +
      " >/tmp/printer.log 2>&1 &); looks=0; while [ ! -e " + taken +
      " ] && [ $looks -lt 200 ]; do sleep 0.05; looks=$((looks + 1)); done; [ -e " + taken +
      " ] || { echo \"the USB printer did not start: $(cat /tmp/printer.log)\" >&2; exit 1; }");
}

std::string Guest::missing_modules() { return run("cat /tmp/missing-modules 2>/dev/null || true"); }

void Guest::resume_usb_printer() { run("killall -USR1 lab_printer"); }

bool Guest::wait_for_usb_printer(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (file_size(TAKEN_FILE) < count) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

std::string Guest::parallel_printer_bytes() const {
  std::ifstream file(dir_.path() / "parallel.out", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void Guest::start_program(const std::string& folder, const std::map<std::string, std::string>& env,
                          const std::string& wrapper) {
  std::string assignments = "TERM=tmux-256color ";
  for (const auto& [name, value] : e2e::with_utf8_locale(env))
    assignments += name + "=" + e2e::shell_quote(value) + " ";
  // The screen line becomes the program's controlling terminal (setsid -c).
  const std::string script = "stty rows 25 cols 80; cd " + e2e::shell_quote(folder) + " && env " +
                             assignments + wrapper + (wrapper.empty() ? "" : " ") +
                             "kveltar; echo $? > /tmp/status.tmp; " +
                             "mv /tmp/status.tmp /tmp/status";
  run("rm -f /tmp/status; (setsid -c sh -c " + e2e::shell_quote(script) +
      " <>/dev/ttyS0 >&0 2>&0 &)");
}

int Guest::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    const std::string status = run("cat /tmp/status 2>/dev/null || true");
    if (!status.empty()) return std::stoi(status);
    if (SteadyClock::now() > deadline) return -1;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

int Guest::answer_exit_prompt(std::chrono::milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    screen_.press({"Space"});
    const int status = wait_for_exit(300ms);
    if (status != -1 || SteadyClock::now() > deadline) return status;
  }
}

}  // namespace lab
