// The printer commands the emulator recognises: how many bytes each takes,
// and the tables of those the dot-matrix and the laser printer obey.
#include "emulator/printer_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kveltar::emulator {
namespace {

constexpr char ESC = 0x1b;

// The ESC/P commands by the byte after the Esc: those obeyed, then those
// skipped with their fixed parameter bytes. Bit images, tab stop lists,
// extended commands and the form length take their own scans (below).
constexpr std::array ESCP_COMMANDS{
    EscpCommand{'E', 0, EscpAction::EMPHASIZED_ON},
    EscpCommand{'F', 0, EscpAction::EMPHASIZED_OFF},
    EscpCommand{'G', 0, EscpAction::DOUBLE_STRIKE_ON},
    EscpCommand{'H', 0, EscpAction::DOUBLE_STRIKE_OFF},
    EscpCommand{'-', 1, EscpAction::UNDERLINE},
    EscpCommand{'4', 0, EscpAction::ITALIC_ON},
    EscpCommand{'5', 0, EscpAction::ITALIC_OFF},
    EscpCommand{'!', 1, EscpAction::MASTER_SELECT},
    EscpCommand{'p', 1, EscpAction::PROPORTIONAL},
    EscpCommand{'P', 0, EscpAction::PITCH_10},
    EscpCommand{'M', 0, EscpAction::PITCH_12},
    EscpCommand{'g', 0, EscpAction::PITCH_15},
    EscpCommand{'\x0f', 0, EscpAction::CONDENSED_ON},
    EscpCommand{'\x0e', 0, EscpAction::DOUBLE_WIDTH_LINE},
    EscpCommand{'W', 1, EscpAction::DOUBLE_WIDTH},
    EscpCommand{'0', 0, EscpAction::SPACING_8TH},
    EscpCommand{'1', 0, EscpAction::SPACING_7_72NDS},
    EscpCommand{'2', 0, EscpAction::SPACING_6TH},
    EscpCommand{'3', 1, EscpAction::SPACING_216THS},
    EscpCommand{'A', 1, EscpAction::SPACING_72NDS},
    EscpCommand{'+', 1, EscpAction::SPACING_360THS},
    EscpCommand{'x', 1, EscpAction::LETTER_QUALITY},
    EscpCommand{'s', 1, EscpAction::HALF_SPEED},
    EscpCommand{'U', 1, EscpAction::UNIDIRECTIONAL},
    EscpCommand{'@', 0, EscpAction::RESET},
    EscpCommand{'C', 1, EscpAction::FORM_LENGTH},
    // Skipped: margins, spacing, character sets, typefaces, positions,
    // colours, the paper source (Esc EM n: the emulated printer has only
    // its tractor) and the like, by their parameter bytes.
    EscpCommand{'\x19', 1, EscpAction::SKIP},
    EscpCommand{'/', 1, EscpAction::SKIP},
    EscpCommand{'J', 1, EscpAction::SKIP},
    EscpCommand{'j', 1, EscpAction::SKIP},
    EscpCommand{'N', 1, EscpAction::SKIP},
    EscpCommand{'Q', 1, EscpAction::SKIP},
    EscpCommand{'l', 1, EscpAction::SKIP},
    EscpCommand{'w', 1, EscpAction::SKIP},
    EscpCommand{'k', 1, EscpAction::SKIP},
    EscpCommand{'a', 1, EscpAction::SKIP},
    EscpCommand{'q', 1, EscpAction::SKIP},
    EscpCommand{'r', 1, EscpAction::SKIP},
    EscpCommand{'t', 1, EscpAction::SKIP},
    EscpCommand{'S', 1, EscpAction::SKIP},
    EscpCommand{'I', 1, EscpAction::SKIP},
    EscpCommand{'R', 1, EscpAction::SKIP},
    EscpCommand{'%', 1, EscpAction::SKIP},
    EscpCommand{' ', 1, EscpAction::SKIP},
    EscpCommand{'i', 1, EscpAction::SKIP},
    EscpCommand{'$', 2, EscpAction::SKIP},
    EscpCommand{'\\', 2, EscpAction::SKIP},
    EscpCommand{'e', 2, EscpAction::SKIP},
    EscpCommand{'f', 2, EscpAction::SKIP},
    EscpCommand{'?', 2, EscpAction::SKIP},
    EscpCommand{'X', 3, EscpAction::SKIP},
    EscpCommand{'&', 3, EscpAction::SKIP},
};

// The control codes a dot-matrix printer obeys alone.
constexpr std::array ESCP_CONTROL_CODES{
    EscpCommand{'\x0f', 0, EscpAction::CONDENSED_ON},
    EscpCommand{'\x12', 0, EscpAction::CONDENSED_OFF},
    EscpCommand{'\x0e', 0, EscpAction::DOUBLE_WIDTH_LINE},
    EscpCommand{'\x14', 0, EscpAction::DOUBLE_WIDTH_OFF},
};

// The PCL commands obeyed; every other command is skipped with its values.
constexpr std::array PCL_COMMANDS{
    PclCommand{0, 'E', 0, PclAction::RESET},
    PclCommand{'&', 'l', 'O', PclAction::ORIENTATION},
    PclCommand{'(', 's', 'H', PclAction::PITCH},
    PclCommand{'&', 'k', 'S', PclAction::PITCH_MODE},
    PclCommand{'(', 's', 'B', PclAction::STROKE_WEIGHT},
    PclCommand{'&', 'l', 'D', PclAction::LINES_PER_INCH},
    PclCommand{'&', 'l', 'E', PclAction::TOP_MARGIN},
    PclCommand{'&', 'l', 'F', PclAction::TEXT_LENGTH},
    PclCommand{'&', 's', 'C', PclAction::LINE_WRAP},
    PclCommand{'&', 'l', 'A', PclAction::PAGE_SIZE},
    PclCommand{'&', 'l', 'X', PclAction::COPIES},
    PclCommand{'&', 'l', 'H', PclAction::PAPER_SOURCE},
    PclCommand{'&', 'l', 'C', PclAction::VMI},
    PclCommand{'&', 'k', 'G', PclAction::LINE_TERMINATION},
};

std::uint8_t at(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

// A scan of a command of the given length (and data), complete when the
// bytes hold it all.
CommandScan spanning(std::string_view bytes, std::size_t length, std::uint64_t data = 0) {
  if (length > bytes.size()) return CommandScan{false, bytes.size(), 0};
  return CommandScan{true, length, data};
}

// The count nL + 256 nH at bytes[index], or nothing when it is not all there.
std::optional<std::uint64_t> count_at(std::string_view bytes, std::size_t index) {
  if (index + 2 > bytes.size()) return std::nullopt;
  return at(bytes, index) + 256u * at(bytes, index + 1);
}

// The bytes per column of a bit image of the given density (Esc * m).
std::uint64_t bytes_per_column(std::uint8_t density) {
  if (density >= 71) return 6;
  if (density >= 32) return 3;
  return 1;
}

// A command whose header ends in nL nH at the given index, with that many
// data units of the given size after it.
CommandScan counted(std::string_view bytes, std::size_t count_index, std::uint64_t unit) {
  const auto count = count_at(bytes, count_index);
  if (!count) return CommandScan{false, bytes.size(), 0};
  return CommandScan{true, count_index + 2, *count * unit};
}

// A list up to its NUL (tab stops), no longer than a command can be.
CommandScan up_to_nul(std::string_view bytes) {
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    if (bytes[i] == 0 || i + 1 == LONGEST_COMMAND) return CommandScan{true, i + 1, 0};
  }
  return CommandScan{false, bytes.size(), 0};
}

bool is_group_character(std::uint8_t c) { return c >= 0x60 && c <= 0x7E; }
bool is_value_character(std::uint8_t c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
bool is_pcl_parameter(std::uint8_t c) { return c >= 0x21 && c <= 0x2F; }

// Walks a PCL parameterised command, calling found(value) for each value;
// returns the scan.
template <typename Found>
CommandScan walk_parameterised(std::string_view bytes, Found found) {
  const std::uint8_t parameter = at(bytes, 1);
  std::size_t i = 2;
  std::uint8_t group = 0;
  if (i < bytes.size() && is_group_character(at(bytes, i))) group = at(bytes, i++);
  std::uint64_t data = 0;
  while (i < bytes.size() && i < LONGEST_COMMAND) {
    const std::size_t start = i;
    while (i < bytes.size() && i < LONGEST_COMMAND && is_value_character(at(bytes, i))) ++i;
    if (i >= bytes.size()) break;
    if (i >= LONGEST_COMMAND) return CommandScan{true, LONGEST_COMMAND, data};
    const std::uint8_t closing = at(bytes, i);
    const bool goes_on = is_group_character(closing);
    if (!goes_on && (closing < 0x40 || closing > 0x5E)) return CommandScan{true, i, data};
    ++i;
    const std::string text(bytes.substr(start, i - 1 - start));
    const double value = std::strtod(text.c_str(), nullptr);
    const auto terminator = static_cast<char>(goes_on ? closing - 0x20 : closing);
    if (terminator == 'W' || (parameter == '&' && group == 'p' && terminator == 'X')) {
      data += static_cast<std::uint64_t>(std::min(std::abs(value), 1e9));
    }
    found(PclValue{static_cast<char>(parameter), static_cast<char>(group), terminator, value,
                   PclAction::SKIP});
    if (!goes_on) return CommandScan{true, i, data};
  }
  if (i >= LONGEST_COMMAND) return CommandScan{true, LONGEST_COMMAND, data};
  return CommandScan{false, bytes.size(), 0};
}

// True when the byte after an Esc starts a parameterised command in the
// mixed syntax of a line printer: the characters both syntaxes use count as
// parameterised when a group character or a value follows.
bool mixed_is_parameterised(std::string_view bytes) {
  if (bytes.size() < 3) return false;
  const std::uint8_t command = at(bytes, 1);
  const std::uint8_t following = at(bytes, 2);
  if (std::string_view("&*()%").find(static_cast<char>(command)) == std::string_view::npos)
    return false;
  if (command == '(' && following >= 'A' && following <= 'Z') return false;  // Esc ( C nL nH ...
  return is_group_character(following) || is_value_character(following);
}

// Esc [ parameters, intermediates, final byte.
CommandScan scan_control_sequence(std::string_view bytes) {
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const std::uint8_t c = at(bytes, i);
    if ((c >= 0x40 && c <= 0x7E) || i + 1 == LONGEST_COMMAND) return CommandScan{true, i + 1, 0};
  }
  return CommandScan{false, bytes.size(), 0};
}

}  // namespace

std::span<const EscpCommand> escp_commands() { return ESCP_COMMANDS; }
std::span<const EscpCommand> escp_control_codes() { return ESCP_CONTROL_CODES; }
std::span<const PclCommand> pcl_commands() { return PCL_COMMANDS; }

const EscpCommand* find_escp_command(char code) {
  const auto found =
      std::find_if(ESCP_COMMANDS.begin(), ESCP_COMMANDS.end(),
                   [code](const EscpCommand& command) { return command.code == code; });
  return found == ESCP_COMMANDS.end() ? nullptr : &*found;
}

const EscpCommand* find_escp_control_code(char code) {
  const auto found =
      std::find_if(ESCP_CONTROL_CODES.begin(), ESCP_CONTROL_CODES.end(),
                   [code](const EscpCommand& command) { return command.code == code; });
  return found == ESCP_CONTROL_CODES.end() ? nullptr : &*found;
}

CommandScan scan_escp(std::string_view bytes) {
  if (bytes.size() < 2) return CommandScan{false, bytes.size(), 0};
  switch (bytes[1]) {
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':  // bit image: nL nH, a byte a column
      return counted(bytes, 2, 1);
    case '*':  // bit image: m nL nH, then the columns
      if (bytes.size() < 3) return CommandScan{false, bytes.size(), 0};
      return counted(bytes, 3, bytes_per_column(at(bytes, 2)));
    case '^':  // nine-pin image: m nL nH, two bytes a column
      return counted(bytes, 3, 2);
    case '(':  // extended command: a letter, nL nH and that many bytes
      return counted(bytes, 3, 1);
    case 'B':
    case 'D':
    case 'b':  // tab stops up to a NUL
      return up_to_nul(bytes);
    case 'C':  // page length in lines, or in inches after a NUL
      if (bytes.size() < 3) return CommandScan{false, bytes.size(), 0};
      return spanning(bytes, bytes[2] == 0 ? 4 : 3);
    default: {
      const EscpCommand* command = find_escp_command(bytes[1]);
      return spanning(bytes, 2 + (command ? command->parameters : 0));
    }
  }
}

CommandScan scan_pcl(std::string_view bytes) {
  if (bytes.size() < 2) return CommandScan{false, bytes.size(), 0};
  const std::uint8_t command = at(bytes, 1);
  if (is_pcl_parameter(command)) return walk_parameterised(bytes, [](const PclValue&) {});
  if (command >= 0x30 && command <= 0x7E) return CommandScan{true, 2, 0};
  return CommandScan{true, 1, 0};  // an Esc that starts nothing
}

CommandScan scan_any(std::string_view bytes) {
  if (bytes.size() < 2) return CommandScan{false, bytes.size(), 0};
  if (bytes[1] == '[') return scan_control_sequence(bytes);
  if (mixed_is_parameterised(bytes)) return walk_parameterised(bytes, [](const PclValue&) {});
  if (bytes.size() < 3 && std::string_view("&*()%").find(bytes[1]) != std::string_view::npos) {
    return CommandScan{false, bytes.size(), 0};  // which syntax shows at the next byte
  }
  return scan_escp(bytes);
}

std::vector<PclValue> pcl_values(std::string_view command) {
  std::vector<PclValue> values;
  if (command.size() < 2 || command[0] != ESC) return values;
  const auto action_of = [](char parameter, char group, char terminator) {
    for (const PclCommand& known : PCL_COMMANDS) {
      if (known.parameter == parameter && known.group == group && known.terminator == terminator) {
        return known.action;
      }
    }
    return PclAction::SKIP;
  };
  if (!is_pcl_parameter(at(command, 1))) {
    values.push_back(PclValue{0, command[1], 0, 0, action_of(0, command[1], 0)});
    return values;
  }
  walk_parameterised(command, [&](PclValue value) {
    value.action = action_of(value.parameter, value.group, value.terminator);
    values.push_back(value);
  });
  return values;
}

}  // namespace kveltar::emulator
