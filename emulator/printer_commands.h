// The printer command sequences that a printer obeys instead of printing:
// how many bytes one escape sequence spans, in each printer's own syntax,
// and the tables of the commands the emulated printers obey.
//
//   ESC/P (dot-matrix)   Esc, a command byte and its fixed number of
//                        parameter bytes (Esc - 1, Esc 3 n, Esc C 0 n);
//                        bit images with their data (Esc K nL nH, Esc * m
//                        nL nH), tab stop lists up to their NUL
//   PCL 5 (laser)        Esc, a parameter character 0x21-0x2F, a group
//                        character 0x60-0x7E, then values each closed by a
//                        character, lower case to go on and upper case to
//                        end (Esc & l 1 o 2 A); a value closed by W (or
//                        Esc & p # X) is the count of data bytes that follow;
//                        Esc and one character 0x30-0x7E (Esc E)
//   any (line printer)   either of them, and Esc [ control sequences
//                        (parameters 0x20-0x3F, a final byte 0x40-0x7E)
//
// Example: scan_pcl("\x1b&l1O") is complete at 5 bytes; scan_escp of
// "\x1bK\x02\x00ab" is complete at 4 bytes with 2 bytes of data after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kveltar::emulator {

// What a scan of the bytes from an Esc found.
struct CommandScan {
  bool complete = false;   // false: the bytes end inside the command
  std::size_t length = 0;  // the command's bytes, its Esc included
  std::uint64_t data = 0;  // bytes of data after them that belong to it
  bool operator==(const CommandScan&) const = default;
};

// A command too long to be one (a runaway list of PCL values or tab stops)
// ends at this many bytes.
inline constexpr std::size_t LONGEST_COMMAND = 64;

// The scans of the three syntaxes; bytes[0] is the Esc.
CommandScan scan_escp(std::string_view bytes);
CommandScan scan_pcl(std::string_view bytes);
CommandScan scan_any(std::string_view bytes);

// --- ESC/P: what a dot-matrix printer obeys ---

enum class EscpAction {
  SKIP,               // a command outside the set: its parameters skipped
  EMPHASIZED_ON,      // Esc E
  EMPHASIZED_OFF,     // Esc F
  DOUBLE_STRIKE_ON,   // Esc G
  DOUBLE_STRIKE_OFF,  // Esc H
  UNDERLINE,          // Esc - n: 0/'0' off, 1/'1' on
  ITALIC_ON,          // Esc 4
  ITALIC_OFF,         // Esc 5
  MASTER_SELECT,      // Esc ! n: pitch, proportional and the enhancements at once
  PROPORTIONAL,       // Esc p n: 0/'0' off, 1/'1' on
  PITCH_10,           // Esc P
  PITCH_12,           // Esc M
  PITCH_15,           // Esc g
  CONDENSED_ON,       // SI, Esc SI: 17.1 characters per inch at pitch 10
  CONDENSED_OFF,      // DC2
  DOUBLE_WIDTH_LINE,  // SO, Esc SO: double width to the end of the line
  DOUBLE_WIDTH_OFF,   // DC4: ends the line's double width
  DOUBLE_WIDTH,       // Esc W n: 0/'0' off, 1/'1' on
  SPACING_8TH,        // Esc 0: 1/8 inch
  SPACING_7_72NDS,    // Esc 1: 7/72 inch (9-pin heads only)
  SPACING_6TH,        // Esc 2: 1/6 inch
  SPACING_216THS,     // Esc 3 n: n/216 inch
  SPACING_72NDS,      // Esc A n: n/72 inch
  SPACING_360THS,     // Esc + n: n/360 inch (24-pin heads only)
  LETTER_QUALITY,     // Esc x n: 0/'0' draft, 1/'1' letter quality
  HALF_SPEED,         // Esc s n: 0/'0' full speed, 1/'1' half speed
  UNIDIRECTIONAL,     // Esc U n: 0/'0' both directions, 1/'1' left to right only
  RESET,              // Esc @
  FORM_LENGTH,        // Esc C n (lines), Esc C 0 n (inches)
};

struct EscpCommand {
  char code;               // the byte after the Esc, or the control code itself
  std::size_t parameters;  // parameter bytes after it (Esc C 0 n takes one more)
  EscpAction action;
};

// The commands a dot-matrix printer obeys and those it skips, by the byte
// after the Esc; the control codes it obeys alone (SI, DC2, SO, DC4).
std::span<const EscpCommand> escp_commands();
std::span<const EscpCommand> escp_control_codes();
// The entry of the byte after an Esc, or of a control code; nothing when it
// has none (a command of no parameters that changes nothing).
const EscpCommand* find_escp_command(char code);
const EscpCommand* find_escp_control_code(char code);

// --- PCL 5: what a laser printer obeys ---

enum class PclAction {
  SKIP,              // a command outside the set: its values and data skipped
  RESET,             // Esc E
  ORIENTATION,       // Esc & l # O: 0 portrait, 1 landscape (2, 3 reversed)
  PITCH,             // Esc ( s # H: characters per inch
  PITCH_MODE,        // Esc & k # S: 0 10, 2 16.67, 4 12 characters per inch
  STROKE_WEIGHT,     // Esc ( s # B: 3 and up bold
  LINES_PER_INCH,    // Esc & l # D
  TOP_MARGIN,        // Esc & l # E: lines
  TEXT_LENGTH,       // Esc & l # F: lines
  LINE_WRAP,         // Esc & s # C: 0 wraps at the right margin, 1 clips
  PAGE_SIZE,         // Esc & l # A: 1 executive, 2 letter, 3 legal, 26 A4
  COPIES,            // Esc & l # X: copies of each page, 1 to 32767
  PAPER_SOURCE,      // Esc & l # H: 0 prints the page, 1-6 a tray (the page printed too)
  VMI,               // Esc & l # C: the vertical motion index, in 1/48 inch
  LINE_TERMINATION,  // Esc & k # G: 0 none, 1 CR adds LF, 2 LF and FF add CR, 3 both
};

struct PclCommand {
  char parameter;   // 0x21-0x2F after the Esc; 0 for a two-character escape
  char group;       // 0x60-0x7E; the command character of a two-character escape
  char terminator;  // upper case
  PclAction action;
};

// The commands a laser printer obeys.
std::span<const PclCommand> pcl_commands();

// One value of a parameterised command, with what it does.
struct PclValue {
  char parameter;
  char group;
  char terminator;  // folded to upper case
  double value;
  PclAction action;
  bool operator==(const PclValue&) const = default;
};

// The values of a whole parameterised command (Esc & l 1 o 2 A gives two),
// or of a two-character escape (one, of value 0); empty when it is neither.
std::vector<PclValue> pcl_values(std::string_view command);

}  // namespace kveltar::emulator
