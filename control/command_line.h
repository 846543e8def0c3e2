// The program's command line: it takes no options but --help and --version,
// answered before the terminal is touched; any other argument is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kveltar {

// What the program answers instead of running: the text, whether it goes to
// standard error, and the exit status.
struct CommandLineReply {
  std::string text;
  bool to_error = false;
  int status = 0;
};

// The reply to the arguments after the program's name, or nothing for none
// (the measurement runs). data_folder is where the letters are installed,
// for the usage. {"--version"} -> "kveltar 1.0.0\n", status 0; {"foo"} -> one
// line on standard error, status 2.
std::optional<CommandLineReply> reply_to_command_line(
    const std::vector<std::string_view>& arguments, std::string_view data_folder);

// Writes the reply where it goes; returns its status, or EXIT_FATAL when the
// text could not be written (a full disk, a closed pipe).
int write_reply(const CommandLineReply& reply);

}  // namespace kveltar
