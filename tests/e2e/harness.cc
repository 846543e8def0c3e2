// The end-to-end harness: tmux, the printers, the horn, the operator and the dialogue.
#include "tests/e2e/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "console/colors.h"
#include "emulator/horn.h"
#include "emulator/print_pace.h"

// Runs terminal programs in private tmux servers and stands in for the printer and the horn around
// them, so tests can check the screen, the bytes sent and the state left behind. A Terminal starts
// a session, sends keys through tmux and polls Snapshots of the pane until some condition holds.
// On the printer side there is an emulator process or a loopback TCP server on its own thread,
// whose address serves as the LPT1 value. Horn lines come back through a FIFO or pipe to a
// HornListener, and an Operator waits on that in a thread and answers with a key. ProgramTest
// joins these: it writes the data file, sets LPT1, starts the program and answers each prompt once
// the one before has appeared.
extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The waits for bytes, for a child, for the screen and for the status file sleep this long between
// checks, so they can run past their deadline by about one interval.
constexpr auto POLL_INTERVAL = 20ms;
// How long the network printer waits for the program to connect.
constexpr int ACCEPT_TIMEOUT_MS = 60'000;

// The PC colour number (0..7) of an ANSI colour 0..7: the console's mapping read backwards.
int pc_of_ansi(int ansi) {
  // Searching the forward table keeps the two directions in step: a change to ANSI_OF_PC needs no
  // second table here. WHITE is the answer only for a number that is not in the table.
  for (int pc = 0; pc < 8; ++pc) {
    if (kveltar::ANSI_OF_PC[pc] == ansi) return pc;
  }
  return kveltar::WHITE;
}

// Spawns argv with standard output into a pipe; returns the pid and the read end.
std::pair<pid_t, int> spawn_with_output(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they were added, so the write end must be
  // copied to standard output before both original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the spawn call; the null pointer
  // added after them marks the end of the list.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its copy of the write end, or read_to_end would never see the end of
  // the child's output.
  close(pipe_fds[1]);
  if (failed != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return {pid, pipe_fds[0]};
}

// Reads a file descriptor to its end and closes it.
std::string read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  // The loop blocks until the last writer has closed its end. A read error stops it like an end of
  // file, and the text read so far is returned.
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits a UTF-8 string into its characters.
std::vector<std::string> utf8_characters(const std::string& text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length: 0x41 is one byte, 0xC3 starts two, 0xE2 starts three
    // and 0xF0 starts four. The substr call clips a character cut off at the end of the text.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// Applies one SGR parameter list to the colours in effect.
void apply_sgr(const std::string& parameters, CellColors& colors) {
  std::vector<int> values;
  std::stringstream list(parameters);
  std::string value;
  while (std::getline(list, value, ';')) values.push_back(value.empty() ? 0 : std::stoi(value));
  // An empty list, as in ESC [ m, means the same as a single 0: reset everything.
  if (values.empty()) values.push_back(0);
  // Codes without a branch here, such as 1 for bold, leave the colours as they are.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) colors = CellColors{};
    else if (v == 5) colors.blink = true;
    else if (v == 25) colors.blink = false;
    else if (v >= 30 && v <= 37) colors.foreground = pc_of_ansi(v - 30);
    else if (v == 39) colors.foreground = 7;
    else if (v >= 40 && v <= 47) colors.background = pc_of_ansi(v - 40);
    else if (v == 49) colors.background = 0;
    else if (v >= 90 && v <= 97) colors.foreground = pc_of_ansi(v - 90) + 8;
    else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      const int n = values[i + 2];
      // In the indexed form 38;5;n, n = 12 takes the bright branch: pc_of_ansi(4) + 8. Indexes
      // from 16 up have no PC colour and count as 7.
      const int pc = n < 8 ? pc_of_ansi(n) : n < 16 ? pc_of_ansi(n - 8) + 8 : 7;
      // A background keeps just its low three bits, so a bright 12 becomes 4.
      if (v == 38) colors.foreground = pc; else colors.background = pc % 8;
      // Steps over the 5 and the index. Without this the 5 would be read again as the code for
      // blinking.
      i += 2;
    }
  }
}

// The colours of every cell of one row of `capture-pane -e` output.
std::vector<CellColors> parse_colored_row(const std::string& line, CellColors& colors) {
  // The colours are the caller's and carry over: snapshot passes one object through successive
  // rows, so a colour set on one row still holds at the start of the next.
  std::vector<CellColors> cells;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\033' && i + 1 < line.size() && line[i + 1] == '[') {
      // A control sequence ends at its first letter or @. For ESC [ 3 1 m at i = 0 the search
      // starts at 2 and finds end = 4, so the parameter text is "31". Sequences that end in
      // anything but m are skipped without adding a cell.
      const std::size_t end = line.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      // A sequence without an end gives up the rest of the row; the cells found so far are
      // returned.
      if (end == std::string::npos) break;
      if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), colors);
      i = end + 1;
      continue;
    }
    // One cell for each character: UTF-8 continuation bytes add none.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) cells.push_back(colors);
    ++i;
  }
  return cells;
}

// Together with the process id this gives each Terminal of a process its own tmux socket name, so
// sessions do not meet.
std::atomic<int> session_counter{0};

}  // namespace

// Rows count from 1 as on the screen, so row(1) reads rows[0]. Trailing blanks go, because
// snapshot pads the rows to 80 cells and expected texts are not padded.
std::string Snapshot::row(int row) const {
  std::string text = rows[row - 1];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The bars around each row make its trailing blanks visible in a failure message.
std::string Snapshot::dump() const {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) text += std::to_string(i + 1) + "|" + rows[i] + "|\n";
  return text;
}

std::string run_command(const std::vector<std::string>& argv) {
  auto [pid, fd] = spawn_with_output(argv);
  // The output is read to its end before waiting: a child that fills the pipe would otherwise
  // block while the parent waits for its exit.
  std::string output = read_to_end(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A non-zero exit or death by a signal marks the test as failed but does not stop it; the caller
  // still gets the output.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " failed";
  }
  return output;
}

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X characters in place, so it needs a writable string, and path_ can be
  // set only after the call.
  std::string pattern = (fs::temp_directory_path() / "kveltar-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error_code, a failed removal is dropped rather than thrown out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << bytes;
}

void ScratchDir::copy_sample_texts() const {
  for (const char* name : {"KVELTARN.ASC", "KVELTARW.ASC"}) {
    fs::copy_file(fs::path(KVELTAR_DATA_DIR) / name, path_ / name,
                  fs::copy_options::overwrite_existing);
  }
}

std::string ScratchDir::read(const std::string& name) const { return read_file(path_ / name); }

EmulatedPrinter::EmulatedPrinter(const ScratchDir& dir, std::vector<std::string> extra_options)
    : process_(PRINTER_EMULATOR_BINARY, std::move(extra_options), dir.path() / "printer.out") {
  if (device().empty()) throw std::runtime_error("test printer gave no device");
}

std::string EmulatedPrinter::bytes() const { return process_.recorded(); }

// Succeeds at count bytes or more, so a caller that wants an exact number must compare bytes()
// itself. A count of 0 succeeds at once.
bool EmulatedPrinter::wait_for_bytes(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (bytes().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return true;
}

termios EmulatedPrinter::line_modes() const {
  termios modes{};
  // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK keeps
  // open from waiting for a carrier.
  const int fd = open(device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || tcgetattr(fd, &modes) != 0) ADD_FAILURE() << "cannot read the modes of " << device();
  if (fd >= 0) close(fd);
  return modes;
}

namespace {

// Listens on 127.0.0.1 on a free port; sets the listening socket and the
// LPT1 value "tcp://127.0.0.1:PORT".
void listen_on_loopback(int& listener, std::string& lpt1) {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port asks the system to pick a free one. The getsockname call below writes the
  // chosen port back into this structure, which is why it must follow bind.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  lpt1 = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// Accepts one connection if it comes within the time-out; -1 when none did.
int accept_one(int listener) {
  // The time limit lets a server thread end, and so be joined, even when nobody ever connects.
  pollfd waiting{listener, POLLIN, 0};
  if (poll(&waiting, 1, ACCEPT_TIMEOUT_MS) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace

TcpPrinter::TcpPrinter(std::size_t take_bytes, Then then) {
  // Nothing is ever written to this pipe. Closing its write end is the signal that ends a HOLD.
  if (pipe2(release_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  listen_on_loopback(listener_, address_);
  // A stuck printer holds only what its small buffer takes; the rest of what
  // was sent stays unacknowledged with the sender.
  const int stuck_printer_buffer = 4096;
  if (then == Then::HOLD) {
    // The accepted connection inherits the size from the listening socket, so it is set before the
    // thread starts accepting.
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &stuck_printer_buffer, sizeof stuck_printer_buffer);
  }
  // The thread comes last because serve uses the listener and the release pipe from its start.
  server_ = std::thread([this, take_bytes, then] { serve(take_bytes, then); });
}

TcpPrinter::~TcpPrinter() {
  // Ends a hold and joins the thread first, as serve may still be using the descriptors closed
  // below.
  bytes();
  close(listener_);
  close(release_[0]);
}

void TcpPrinter::serve(std::size_t take_bytes, Then then) {
  const int connection = accept_one(listener_);
  if (connection < 0) return;
  char buffer[256];
  while (taken_.size() < take_bytes) {
    // The request never goes beyond take_bytes, so the rest stays unread in the socket. With
    // take_bytes = 300, a full first read of 256 leaves a second one of at most 44.
    const ssize_t got = read(connection, buffer, std::min(sizeof buffer, take_bytes - taken_.size()));
    if (got <= 0) break;
    taken_.append(buffer, static_cast<std::size_t>(got));
  }
  pollfd released{release_[0], POLLIN, 0};
  // This waits without limit until bytes() closes the write end, which poll reports as a hang-up.
  // The connection stays open all that time, with nothing more read from it.
  if (then == Then::HOLD) poll(&released, 1, -1);
  close(connection);
}

std::string TcpPrinter::bytes() {
  // The hold must be released before the join, or the join would wait for a thread that waits for
  // this very close. Setting the descriptor to -1 lets bytes() be called again, as the destructor
  // does.
  if (release_[1] >= 0) close(release_[1]);
  release_[1] = -1;
  // The server thread fills taken_ without a lock, so it may be read only after this join.
  if (server_.joinable()) server_.join();
  return taken_;
}

HornListener::HornListener(const ScratchDir& dir) : fifo_(dir.path() / "horn") {
  if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("cannot make the horn FIFO");
  // A blocking open of a FIFO for reading would wait here for a writer; O_NONBLOCK returns at
  // once, so the listener can exist before the emulator is started.
  read_end_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (read_end_ < 0) throw std::runtime_error("cannot open the horn FIFO");
}

HornListener::HornListener() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  read_end_ = ends[0];
  // This form is for a printer served inside the test process. The write end stays open as long as
  // the listener, so wait() does not take a quiet printer for one that has gone.
  write_end_ = ends[1];
  fcntl(read_end_, F_SETFL, O_NONBLOCK);
}

HornListener::~HornListener() {
  close(read_end_);
  if (write_end_ >= 0) close(write_end_);
}

std::vector<std::string> HornListener::emulator_options() const {
  return {"--horn-file", fifo_.string()};
}

std::optional<double> horn_seconds(const std::string& line) {
  static const std::string MARK = " horn: the bell printed ";
  const std::size_t mark = line.find(MARK);
  if (mark == std::string::npos) return std::nullopt;
  // The number starts right after the mark and stod stops at the first character that does not
  // belong to it: "... horn: the bell printed 12.5 s" gives 12.5.
  return std::stod(line.substr(mark + MARK.size()));
}

std::optional<double> HornListener::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Text left over from earlier reads is used first. When one read brings two lines, the second
    // stays in pending_ for the next call, and half a line waits there for its rest.
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      last_line_ = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      // Any complete line ends the wait. One without the mark gives no value, but last_line_ still
      // holds its text.
      return horn_seconds(last_line_);
    }
    // Rounding up turns a remaining 0.4 ms into 1 ms. Rounding down would give poll a time-out of
    // 0 and end the wait before its deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{read_end_, POLLIN, 0};
    // A time-out or an interrupted poll goes back to the top, where the deadline decides.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t got = read(read_end_, chunk, sizeof chunk);
    if (got == 0) return std::nullopt;  // the printer has gone: no horn will come
    if (got > 0) pending_.append(chunk, static_cast<std::size_t>(got));
  }
}

PacedSocketPrinter::PacedSocketPrinter(double rate, std::uint64_t buffer, const HornListener& horn) {
  listen_on_loopback(listener_, address_);
  // The thread gets the descriptor's number, not the listener, so the HornListener that owns it
  // must outlive this printer.
  server_ = std::thread([this, rate, buffer, fd = horn.write_end()] { serve(rate, buffer, fd); });
}

PacedSocketPrinter::~PacedSocketPrinter() {
  // read_at_pace checks this flag between waits of at most 0.1 s, so a running connection ends
  // soon after it is set.
  ending_ = true;
  if (server_.joinable()) server_.join();
  close(listener_);
}

void PacedSocketPrinter::serve(double rate, std::uint64_t buffer, int horn_fd) {
  const int connection = accept_one(listener_);
  if (connection < 0) return;
  read_at_pace(connection, rate, buffer, horn_fd, ending_);
  close(connection);
}

void read_at_pace(int fd, double rate, std::uint64_t buffer, int horn_fd, const std::atomic<bool>& ending) {
  // All times given to the pace are seconds since this moment on the steady clock, so changes of
  // the system time do not disturb the printing.
  const auto started = std::chrono::steady_clock::now();
  const auto now = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  kveltar::tools::PrintPace pace(rate, buffer);
  kveltar::tools::Horn horn(-1, horn_fd);
  std::optional<double> first_byte;
  bool closed = false;
  // When the sender has closed, the loop goes on until the pace is idle, so that bells still in
  // the buffer are sounded.
  while (!ending && !(closed && pace.idle())) {
    for (const double printed : pace.print_until(now())) {
      // The loop wakes a little after a bell was due. With printed = 2.00 and now() = 2.03 the
      // bell is 0.03 s old, and that age is taken off the system clock to get its time of day.
      const auto ago = std::chrono::duration<double>(now() - printed);
      horn.sound(std::chrono::system_clock::now() -
                     std::chrono::duration_cast<std::chrono::system_clock::duration>(ago),
                 printed - first_byte.value_or(0));
    }
    // Reading no more than the buffer has room for leaves the rest with the sender, which is how
    // it feels a slow printer.
    const std::uint64_t room = closed ? 0 : pace.room(now());
    double wait = 0.1;
    // The next change in the pace sets the wait: 0 when it is already due, and at most 0.1 s so
    // that ending is noticed in time.
    if (const auto next = pace.next_change()) wait = std::clamp(*next - now(), 0.0, wait);
    const auto nanoseconds = static_cast<long>(wait * 1e9);
    const timespec timeout{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
    if (room == 0) {
      // With no room this only sleeps. Polling the descriptor would return at once while data
      // waits there, and the loop would spin.
      ppoll(nullptr, 0, &timeout, nullptr);
      continue;
    }
    pollfd ready{fd, POLLIN, 0};
    if (ppoll(&ready, 1, &timeout, nullptr) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(fd, chunk, std::min<std::uint64_t>(room, sizeof chunk));
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // End of file and other read errors both count as the sender having closed; what was already
    // taken is still printed.
    if (got <= 0) {
      closed = true;
      continue;
    }
    if (!first_byte) first_byte = now();
    pace.take(std::string_view(chunk, static_cast<std::size_t>(got)), now());
  }
}

DetachedRun run_detached(const fs::path& dir, const std::map<std::string, std::string>& env,
                         std::chrono::milliseconds timeout) {
  int output_pipe[2];
  int error_pipe[2];
  if (pipe2(output_pipe, O_CLOEXEC) != 0 || pipe2(error_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string assignment = *entry;
    // An inherited variable that env also names is left out, so no name occurs twice. The name is
    // the part before the first equals sign.
    if (!env.contains(assignment.substr(0, assignment.find('=')))) environment.push_back(assignment);
  }
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
  std::vector<char*> environment_pointers;
  // The pointers are taken only once the list is complete, since a growing vector moves its
  // strings.
  for (std::string& assignment : environment) environment_pointers.push_back(assignment.data());
  environment_pointers.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own leaves the program without a controlling terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 stay open across exec, while the originals close themselves through
  // O_CLOEXEC, so no close actions are needed.
  posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
  char* args[] = {const_cast<char*>(KVELTAR_BINARY), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, KVELTAR_BINARY, &actions, &attributes, args,
                                 environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(output_pipe[1]);
  close(error_pipe[1]);
  if (failed != 0) throw std::runtime_error("cannot start kveltar");

  DetachedRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // After the time-out the child is killed and reaped, which also closes its pipe ends so that
      // both reads can finish. run.status keeps its initial value as the sign that no exit was
      // seen.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.output = read_to_end(output_pipe[0]);
      run.errors = read_to_end(error_pipe[0]);
      return run;
    }
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  // A death by signal is coded as the shell does it: SIGTERM, 15, gives 143.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = read_to_end(output_pipe[0]);
  run.errors = read_to_end(error_pipe[0]);
  return run;
}

Terminal::Terminal()
    : socket_("kveltar-e2e-" + std::to_string(getpid()) + "-" + std::to_string(session_counter++)) {}

Terminal::~Terminal() {
  std::vector<std::string> argv = {"tmux", "-L", socket_, "kill-server"};
  // Not done through run_command, which would report a test failure if no server were running any
  // more.
  auto [pid, fd] = spawn_with_output(argv);
  read_to_end(fd);
  waitpid(pid, nullptr, 0);
}

std::string Terminal::tmux(std::vector<std::string> args) const {
  // The separate socket gives this Terminal its own server, and /dev/null in place of a
  // configuration file keeps the user's tmux settings out.
  args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
  return run_command(args);
}

std::string shell_quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Inside single quotes nothing can be escaped, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

void Terminal::start_program(const ScratchDir& dir, const std::map<std::string, std::string>& env,
                             const std::string& redirections) {
  state_dir_ = dir.path();
  std::string assignments;
  for (const auto& [name, value] : env) assignments += name + "=" + shell_quote(value) + " ";
  const std::string state = shell_quote(state_dir_.string());
  // No core files from the signal tests' deaths. The faked clock keeps its
  // counter in shared memory named by the process id and gives up faking when
  // that name is taken: a program killed earlier leaves its segment behind, so
  // the one for the program's id is removed before it starts (exec keeps the id).
  const std::string clear_faked_clock =
      "sh -c 'rm -f /dev/shm/faketime_shm_$$ /dev/shm/sem.faketime_sem_$$; exec \"$0\"' ";
  // The order matters. The exit code is saved before stty can replace it, and the finished status
  // file is moved into place last, so once wait_for_exit sees it, modes.after is complete too. The
  // binary's path is $0 of the inner sh, which replaces itself with it. The final sleep keeps the
  // pane alive, so the screen can still be examined after the exit.
  const std::string script = "cd " + shell_quote(dir.path().string()) + " && stty -g > " + state +
                             "/modes.before; ulimit -c 0; env " + assignments + clear_faked_clock +
                             shell_quote(KVELTAR_BINARY) + " " + redirections + "; echo $? > " +
                             state + "/status.tmp; stty -g > " + state + "/modes.after; mv " +
                             state + "/status.tmp " + state + "/status; exec sleep 86400";
  start_command(script);
}

void Terminal::start_command(const std::string& script) {
  // The size is the 80 by 25 grid that snapshot and the checks on it count on.
  tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "main", "-e", "TERM=tmux-256color",
        "sh", "-c", script});
  configure_session();
}

void Terminal::start_shell(const ScratchDir& dir, const std::map<std::string, std::string>& env) {
  // This start writes no mode or status files by itself; those come from the script in
  // start_program.
  state_dir_ = dir.path();
  std::vector<std::string> command = {"new-session", "-d", "-x", "80", "-y", "25", "-s", "main",
                                      "-c", dir.path().string(), "-e", "TERM=tmux-256color",
                                      "-e", "PS1=$ "};
  for (const auto& [name, value] : env) command.insert(command.end(), {"-e", name + "=" + value});
  command.insert(command.end(), {"bash", "--norc", "--noprofile", "-i"});
  tmux(command);
  configure_session();
}

void Terminal::configure_session() const {
  // tmux would otherwise hold back an Escape for a moment to see whether it begins a longer key
  // sequence.
  tmux({"set-option", "-g", "escape-time", "0"});
  tmux({"set-option", "-g", "status", "off"});
}

// With -l the text is sent as it stands, so "Enter" arrives as five letters. Keys known by name go
// through press.
void Terminal::type(const std::string& text) { tmux({"send-keys", "-t", "main", "-l", text}); }

void Terminal::press(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) tmux({"send-keys", "-t", "main", key});
}

void Terminal::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void Terminal::signal_program(int signal_number) {
  // The pane's process is the shell that runs the script, so the program is looked up as its
  // child. This works only while the program is running, as the shell later turns into sleep.
  const std::string shell_pid = tmux({"display-message", "-p", "-t", "main", "#{pane_pid}"});
  const std::string program_pid =
      run_command({"pgrep", "-P", shell_pid.substr(0, shell_pid.find('\n'))});
  kill(std::stoi(program_pid), signal_number);
}

Snapshot Terminal::snapshot() const {
  Snapshot shot;
  // With -N tmux keeps trailing blanks, which it would otherwise cut off.
  std::stringstream text(tmux({"capture-pane", "-p", "-N", "-t", "main"}));
  std::string line;
  while (std::getline(text, line) && shot.rows.size() < 25) shot.rows.push_back(line);
  shot.rows.resize(25);
  for (std::string& row : shot.rows) {
    // The width is counted in characters, not bytes, since a line-drawing character takes three
    // bytes but one cell. Padding to 80 cells and 25 rows lets callers index any screen position.
    const std::size_t cells = utf8_characters(row).size();
    if (cells < 80) row += std::string(80 - cells, ' ');
  }
  std::stringstream colored(tmux({"capture-pane", "-p", "-N", "-e", "-t", "main"}));
  CellColors colors;
  while (std::getline(colored, line) && shot.colors.size() < 25) {
    std::vector<CellColors> cells = parse_colored_row(line, colors);
    cells.resize(80, CellColors{});
    shot.colors.push_back(cells);
  }
  shot.colors.resize(25, std::vector<CellColors>(80));
  std::stringstream cursor(tmux({"display-message", "-p", "-t", "main",
                                 "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}"}));
  int x = 0, y = 0, visible = 0, alternate = 0;
  cursor >> x >> y >> visible >> alternate;
  // tmux counts cursor positions from 0, a Snapshot from 1.
  shot.cursor_column = x + 1;
  shot.cursor_row = y + 1;
  shot.cursor_visible = visible != 0;
  shot.alternate_screen = alternate != 0;
  return shot;
}

bool Terminal::wait_until(const std::function<bool(const Snapshot&)>& ready, Snapshot* last,
                          std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Snapshot shot = snapshot();
    const bool done = ready(shot);
    // The last snapshot is handed over on success and on time-out, so a caller can show what was
    // on the screen. At least one check is made, however short the time-out.
    if (last != nullptr) *last = shot;
    if (done) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

bool Terminal::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const {
  return wait_until(
      [&](const Snapshot& shot) {
        // The text must lie within a single row; one that wraps onto the next is not found. The
        // padding lets a prompt that ends in a blank match.
        for (const std::string& row : shot.rows) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      nullptr, timeout);
}

int Terminal::wait_for_exit(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(state_dir_ / "status")) {
    // The -1 stands for a program that has not ended in time.
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return std::stoi(read_file(state_dir_ / "status"));
}

int Terminal::answer_exit_prompt(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The key is repeated because the program empties its key buffer before the exit prompt, and
    // one pressed too early is lost.
    press({"Space"});
    const int status = wait_for_exit(300ms);
    if (status != -1 || std::chrono::steady_clock::now() > deadline) return status;
  }
}

std::string Terminal::modes_before() const { return read_file(state_dir_ / "modes.before"); }

std::string Terminal::modes_after() const { return read_file(state_dir_ / "modes.after"); }

KeyLine::KeyLine(const std::string& socket) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the copy on standard input reaches the client. The write end closes at exec, so this
  // process holds the one end that keeps the client running.
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // In control mode tmux reads commands from standard input. With the client already attached, a
  // key costs one write instead of the start of a new process.
  std::vector<std::string> argv = {"tmux", "-L", socket, "-f", "/dev/null", "-C", "attach", "-t", "main"};
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  input_ = ends[1];
  if (failed != 0) {
    close(input_);
    throw std::runtime_error("cannot start a tmux control client");
  }
}

KeyLine::~KeyLine() {
  // The close must come first: the end of its input makes the client leave, and the wait would
  // hang without it.
  close(input_);
  waitpid(pid_, nullptr, 0);
}

void KeyLine::press(const std::string& key) {
  // The key goes unquoted into a tmux command line, so it has to be a single word that tmux knows,
  // such as Space.
  const std::string command = "send-keys -t main " + key + "\n";
  EXPECT_EQ(write(input_, command.data(), command.size()), static_cast<ssize_t>(command.size()));
}

Operator::Operator(Terminal& terminal, HornListener& horn, std::chrono::milliseconds timeout)
    : keys_(terminal.key_line()), thread_([this, &horn, timeout] {
        heard_ = horn.wait(timeout);
        if (heard_) keys_->press("Space");
      }) {}

Operator::~Operator() {
  // Destroying a thread that was not joined would end the whole test process.
  if (thread_.joinable()) thread_.join();
}

std::optional<double> Operator::printer_seconds() {
  // heard_ belongs to the thread until it has ended, so this blocks until the horn sounds or the
  // time-out passes.
  if (thread_.joinable()) thread_.join();
  return heard_;
}

CellColors Terminal::pen_after_exit() {
  const Snapshot before = snapshot();
  const int row = before.cursor_row;
  const int column = before.cursor_column;
  // The terminal echoes the character in whatever colours are in effect, so its cell shows the pen
  // the program left. The mark stays on the screen, so checks for blank cells have to come before
  // this call.
  type("#");
  Snapshot echoed;
  const bool seen = wait_until(
      [&](const Snapshot& shot) { return utf8_characters(shot.rows[row - 1])[column - 1] == "#"; },
      &echoed);
  EXPECT_TRUE(seen) << "no echo at " << row << "," << column << "\n" << echoed.dump();
  return echoed.color(row, column);
}

std::string Terminal::title() const {
  return tmux({"display-message", "-p", "-t", "main", "#{pane_title}"});
}

bool Terminal::take_bell() {
  // Window 0 is the one the session started with; the window made below gets index 1 and is the
  // one killed.
  const std::string flag = tmux({"display-message", "-p", "-t", "main:0", "#{window_bell_flag}"});
  if (!flag.starts_with("1")) return false;
  // Making another window current and closing it clears the flag.
  tmux({"new-window", "-t", "main", "sleep 60"});
  tmux({"kill-window", "-t", "main:1"});
  return true;
}

void Terminal::record_output(const fs::path& file) {
  // The pane's output is recorded from this call on, added to the end of the file; what was shown
  // earlier is not in it.
  tmux({"pipe-pane", "-O", "-t", "main", "cat >> " + shell_quote(file.string())});
}

void expect_terminal_given_back(Terminal& terminal) {
  EXPECT_EQ(terminal.modes_after(), terminal.modes_before());
  const Snapshot shot = terminal.snapshot();
  EXPECT_TRUE(shot.cursor_visible) << shot.dump();
  EXPECT_FALSE(shot.alternate_screen);
  // From the cursor on the screen is blank on a normal background.
  for (int row = shot.cursor_row; row <= 25; ++row) {
    const std::vector<std::string> cells = utf8_characters(shot.rows[row - 1]);
    // With the cursor at row 10, column 5, this checks columns 5 to 80 of row 10 and then the
    // whole of rows 11 to 25.
    for (int column = row == shot.cursor_row ? shot.cursor_column : 1; column <= 80; ++column) {
      if (shot.color(row, column) == CellColors{} && cells[column - 1] == " ") continue;
      ADD_FAILURE() << "not given back clean at " << row << "," << column << "\n" << shot.dump();
      // One bad cell is enough: going on could report the same fault for up to 2000 cells.
      return;
    }
  }
  // This comes last because it types a character onto the screen that was just checked for blanks.
  EXPECT_EQ(terminal.pen_after_exit(), CellColors{}) << "colours not reset";
}

}  // namespace e2e

namespace e2e {

std::string long_test_text() {
  std::string bytes;
  for (int line = 0; line < 250; ++line) {
    // Each line has 100 letters and two line-end bytes, so 250 lines make 25,500 bytes. The letter
    // changes from line to line and starts again at a after 26, which helps to tell where output
    // broke off.
    bytes += std::string(100, static_cast<char>('a' + line % 26)) + "\r\n";
  }
  return bytes;
}

std::string normal_letter() { return read_file(fs::path(KVELTAR_DATA_DIR) / "KVELTARN.ASC"); }

std::string fatal_message_row(const std::string& message, const std::string& location) {
  return message + " in module KVELTAR  at address " + location;
}

std::vector<std::string> failure_rows(const std::string& message, const std::string& location) {
  return {"", fatal_message_row(message, location), "", EXIT_PROMPT};
}

void ProgramTest::start(const std::string& lpt1, std::map<std::string, std::string> env,
                        const std::string& test_text, const std::string& redirections) {
  dir_.write("KVELTARN.ASC", test_text);
  // This replaces any LPT1 the caller put into env.
  env["LPT1"] = lpt1;
  terminal_.start_program(dir_, env, redirections);
  ASSERT_TRUE(terminal_.wait_for_text("Select printer speed test data file: "))
      << terminal_.snapshot().dump();
}

void answer(Terminal& terminal, const std::string& text, const std::string& next_prompt) {
  // Empty text leaves just the Enter key, which accepts a prompt without typing.
  if (!text.empty()) terminal.type(text);
  terminal.press({"Enter"});
  // Waiting for the next prompt keeps the following answer from being typed before the program
  // asks for it.
  ASSERT_TRUE(terminal.wait_for_text(next_prompt)) << terminal.snapshot().dump();
}

void reach_capture(Terminal& terminal, const std::string& laser) {
  answer(terminal, "1", "make and model: ");
  answer(terminal, "Model", "Is this a Laser Printer? (Y/N) ");
  answer(terminal, laser, "Press [Ins] key for ASCII 0.");
}

void reach_start_prompt(Terminal& terminal, const std::string& laser) {
  reach_capture(terminal, laser);
  // The End key finishes the capture begun in reach_capture and brings up the start prompt.
  terminal.press({"End"});
  ASSERT_TRUE(terminal.wait_for_text(START_PROMPT_END)) << terminal.snapshot().dump();
}

void ProgramTest::answer(const std::string& text, const std::string& next_prompt) {
  // The e2e:: is needed: inside the class the plain name would find this method, not the free
  // function.
  e2e::answer(terminal_, text, next_prompt);
}

void ProgramTest::reach_capture(const std::string& laser) { e2e::reach_capture(terminal_, laser); }

void ProgramTest::reach_start_prompt(const std::string& laser) {
  e2e::reach_start_prompt(terminal_, laser);
}

void ProgramTest::expect_end(int first_row, const std::vector<std::string>& rows, int status,
                             std::chrono::milliseconds timeout) {
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT, timeout)) << terminal_.snapshot().dump();
  const Snapshot shot = terminal_.snapshot();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(shot.row(first_row + static_cast<int>(i)), rows[i]) << shot.dump();
  }
  // The prompt is the last of the expected rows: four rows from row 5 put the cursor on row 8.
  EXPECT_EQ(shot.cursor_row, first_row + static_cast<int>(rows.size()) - 1);
  EXPECT_EQ(shot.cursor_column, static_cast<int>(std::string(EXIT_PROMPT).size()) + 1);
  // The key typed before the prompt was emptied from the buffer: the program still waits.
  EXPECT_EQ(terminal_.wait_for_exit(1s), -1) << "a key typed earlier answered the exit prompt";
  // Checked after the wait above, so the exit status belongs to a key pressed at the prompt
  // itself.
  EXPECT_EQ(terminal_.answer_exit_prompt(), status);
  // What the program showed stays; the line end after the key scrolls it
  // up when the prompt stood on the last row.
  const Snapshot after = terminal_.snapshot();
  // With four rows from row 22 the prompt stands on row 25, so after the key the first of them is
  // looked for on row 21.
  const int scrolled = shot.cursor_row == 25 ? 1 : 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(after.row(first_row + static_cast<int>(i) - scrolled), rows[i]) << after.dump();
  }
  expect_terminal_given_back(terminal_);
}

}  // namespace e2e
