// kveltar: the printer throughput benchmark. Sets up the real terminal, the
// first printer and the program end, then runs the one measurement.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/program_end.h"
#include "console/console.h"
#include "control/command_line.h"
#include "control/console_program_end.h"
#include "control/measurement_driver.h"
#include "device/first_printer_device.h"
#include "device/kept_line_modes.h"
#include "device/wait_hook.h"
#include "platform/clock.h"
#include "platform/data_file.h"
#include "platform/terminal_linux.h"
#include "printrun/printer_channel.h"

int main(int argc, char** argv) {
  using namespace kveltar;
  // The command line is answered before the terminal is touched.
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (const auto reply =
          reply_to_command_line(arguments, platform::linux_file_system().installed_data_folder()))
    return write_reply(*reply);
  std::string failure;
  auto terminal = platform::LinuxTerminal::open_controlling(failure);
  if (!terminal) {
    std::fprintf(stderr, "kveltar: %s\n", failure.c_str());
    return EXIT_NO_TERMINAL;
  }
  // A printer on a serial line or a pseudo-terminal is given back with the
  // terminal at a stop or a fatal signal, and taken again after a stop.
  platform::LinuxTerminal::hand_over_other_lines(
      {device::restore_kept_line_modes, device::retake_kept_line_modes});
  // A printer that hangs up is a write error, never a killed program.
  std::signal(SIGPIPE, SIG_IGN);
  const auto printer = device::make_first_printer_device();
  Console console(*terminal);
  // While a printer keeps the program waiting, a stop and continue or a
  // resize still has the screen drawn again at once.
  device::set_wait_hook([&console] { console.redraw_when_asked(); });
  PrinterChannel channel(*printer);
  ConsoleProgramEnd end(
      console, channel, probe_end_streams(), [&console] { console.restore_terminal(); },
      [](int status) {
        std::fflush(stdout);
        std::_Exit(status);
      });
  install_program_end(&end);
  run_printer_test(console, channel, platform::linux_file_system(), platform::system_clock());
}
