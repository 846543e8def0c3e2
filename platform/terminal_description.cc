// The text cursor's and the colours' sequences: the terminfo entry's capabilities, with built-in
// forms where it has none.
#include "platform/terminal_description.h"

#include <term.h>

#include <string_view>

namespace kveltar::platform {
namespace {

constexpr char DEC_HIDE[] = "\x1b[?25l";
constexpr char DEC_SHOW[] = "\x1b[?25h";
// DECSCUSR: 4 a steady underline, 2 a steady block, 0 the terminal's default.
constexpr char DEC_UNDERLINE[] = "\x1b[4 q";
constexpr char DEC_BLOCK[] = "\x1b[2 q";
constexpr char DEC_RESET[] = "\x1b[0 q";
// The Linux console's own form: 2 an underline, 6 a full block, 0 its default.
constexpr char LINUX_CONSOLE_UNDERLINE[] = "\x1b[?2c";
constexpr char LINUX_CONSOLE_BLOCK[] = "\x1b[?6c";
constexpr char LINUX_CONSOLE_RESET[] = "\x1b[?0c";
constexpr int SS_UNDERLINE = 4;
constexpr int SS_BLOCK = 2;

// The capability without its padding ("$<2>": a delay that only a real
// terminal of old needed, and that the terminfo library's own output turns
// into waits, never into bytes).
std::string without_padding(std::string_view value) {
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::size_t end =
        value.substr(i, 2) == "$<" ? value.find('>', i) : std::string_view::npos;
    if (end != std::string_view::npos) {
      i = end;
      continue;
    }
    bytes += value[i];
  }
  return bytes;
}

// A string capability of the current entry, or empty when it has none.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return without_padding(value);
}

// A parameterised capability of the current entry with its one parameter, or empty.
std::string with_parameter(const std::string& form, int parameter) {
  if (form.empty()) return {};
  const char* value = tiparm(form.c_str(), parameter);
  return value == nullptr ? std::string() : std::string(value);
}

// Makes the entry named term the current one (fd -1: no terminal is looked
// at; with a status to fill nothing is printed); false when it is not found.
bool load_entry(const char* term) {
  int status = 0;
  // 0 is curses' OK: the entry was found.
  return term != nullptr && setupterm(term, -1, &status) == 0;
}

// The entry's form where it has one, else the built-in form.
std::string_view or_built_in(const std::string& from_entry, std::string_view built_in) {
  return from_entry.empty() ? built_in : std::string_view(from_entry);
}

// A shown cursor of a shape: the entry's cnorm first, since it may set a
// shape itself (the Linux console's does), or without one the shape and then
// the built-in CSI ? 25 h.
std::string shown(const CursorCapabilities& entry, std::string_view shape) {
  if (entry.show.empty()) return std::string(shape) + DEC_SHOW;
  return entry.show + std::string(shape);
}

}  // namespace

CursorCapabilities read_cursor_capabilities(const char* term) {
  if (!load_entry(term)) return {};
  CursorCapabilities entry;
  entry.hide = capability("civis");
  entry.show = capability("cnorm");
  const std::string style = capability("Ss");
  entry.underline = with_parameter(style, SS_UNDERLINE);
  entry.block = with_parameter(style, SS_BLOCK);
  entry.reset = capability("Se");
  del_curterm(cur_term);
  return entry;
}

CursorSequences cursor_sequences(const CursorCapabilities& entry, bool linux_console) {
  CursorSequences sequences;
  sequences.hidden = or_built_in(entry.hide, DEC_HIDE);
  sequences.underline = shown(
      entry, or_built_in(entry.underline, linux_console ? LINUX_CONSOLE_UNDERLINE : DEC_UNDERLINE));
  sequences.block =
      shown(entry, or_built_in(entry.block, linux_console ? LINUX_CONSOLE_BLOCK : DEC_BLOCK));
  sequences.normal =
      shown(entry, or_built_in(entry.reset, linux_console ? LINUX_CONSOLE_RESET : DEC_RESET));
  return sequences;
}

CursorSequences cursor_sequences_of(const char* term) {
  const std::string_view name = term == nullptr ? "" : term;
  const bool linux_console = name == "linux" || name.starts_with("linux-");
  return cursor_sequences(read_cursor_capabilities(term), linux_console);
}

const CursorSequences& dec_cursor_sequences() {
  static const CursorSequences sequences = cursor_sequences({}, false);
  return sequences;
}

std::optional<ColorCapabilities> read_color_capabilities(const char* term) {
  if (!load_entry(term)) return std::nullopt;
  ColorCapabilities entry;
  const int colors = tigetnum("colors");
  entry.colors = colors > 0 ? colors : 0;
  const std::string setaf = capability("setaf");
  const std::string setab = capability("setab");
  for (int n = 0; n < entry.colors && n < 16; ++n) {
    entry.foreground[n] = with_parameter(setaf, n);
    if (n < 8) entry.background[n] = with_parameter(setab, n);
  }
  entry.bold = capability("bold");
  entry.blink = capability("blink");
  entry.reset = capability("sgr0");
  del_curterm(cur_term);
  return entry;
}

const ColorCapabilities& ansi_color_capabilities() {
  static const ColorCapabilities built_in = [] {
    ColorCapabilities forms;
    forms.colors = 16;
    for (int n = 0; n < 8; ++n) {
      forms.foreground[n] = "\x1b[3" + std::to_string(n) + "m";
      forms.foreground[n + 8] = "\x1b[9" + std::to_string(n) + "m";
      forms.background[n] = "\x1b[4" + std::to_string(n) + "m";
    }
    forms.bold = "\x1b[1m";
    forms.blink = "\x1b[5m";
    forms.reset = "\x1b[0m";
    return forms;
  }();
  return built_in;
}

ColorCapabilities color_capabilities_of(const char* term) {
  return read_color_capabilities(term).value_or(ansi_color_capabilities());
}

}  // namespace kveltar::platform
