// The table of terminal byte sequences, each a PC key and the modifiers held with it.
#include "console/key_table.h"

#include <algorithm>
#include <vector>

namespace kveltar {
namespace {

struct KeySequence {
  std::string_view bytes;
  char scan_code;
};

// What xterm-compatible terminals, tmux, screen and the Linux console send.
constexpr KeySequence KEY_SEQUENCES[] = {
    {"\x1b[1~", SCAN_HOME},     {"\x1b[7~", SCAN_HOME},      {"\x1b[H", SCAN_HOME},
    {"\x1bOH", SCAN_HOME},      {"\x1b[4~", SCAN_END},       {"\x1b[8~", SCAN_END},
    {"\x1b[F", SCAN_END},       {"\x1bOF", SCAN_END},        {"\x1b[A", SCAN_UP},
    {"\x1bOA", SCAN_UP},        {"\x1b[B", SCAN_DOWN},       {"\x1bOB", SCAN_DOWN},
    {"\x1b[C", SCAN_RIGHT},     {"\x1bOC", SCAN_RIGHT},      {"\x1b[D", SCAN_LEFT},
    {"\x1bOD", SCAN_LEFT},      {"\x1b[2~", SCAN_INSERT},    {"\x1b[3~", SCAN_DELETE},
    {"\x1b[5~", SCAN_PAGE_UP},  {"\x1b[6~", SCAN_PAGE_DOWN}, {"\x1bOP", SCAN_F1},
    {"\x1bOQ", SCAN_F1 + 1},    {"\x1bOR", SCAN_F1 + 2},     {"\x1bOS", SCAN_F1 + 3},
    {"\x1b[11~", SCAN_F1},      {"\x1b[12~", SCAN_F1 + 1},   {"\x1b[13~", SCAN_F1 + 2},
    {"\x1b[14~", SCAN_F1 + 3},  {"\x1b[15~", SCAN_F1 + 4},   {"\x1b[17~", SCAN_F1 + 5},
    {"\x1b[18~", SCAN_F1 + 6},  {"\x1b[19~", SCAN_F1 + 7},   {"\x1b[20~", SCAN_F1 + 8},
    {"\x1b[21~", SCAN_F10},     {"\x1b[[A", SCAN_F1},        {"\x1b[[B", SCAN_F1 + 1},
    {"\x1b[[C", SCAN_F1 + 2},   {"\x1b[[D", SCAN_F1 + 3},    {"\x1b[[E", SCAN_F1 + 4},
    {"\x1b[Z", SCAN_SHIFT_TAB},
};

// The same keys with modifiers, in the terminal's own form: '_' stands for
// the modifier parameter.
constexpr KeySequence MODIFIED_TEMPLATES[] = {
    {"\x1b[1;_A", SCAN_UP},        {"\x1b[1;_B", SCAN_DOWN},    {"\x1b[1;_C", SCAN_RIGHT},
    {"\x1b[1;_D", SCAN_LEFT},      {"\x1b[1;_F", SCAN_END},     {"\x1b[1;_H", SCAN_HOME},
    {"\x1b[1;_P", SCAN_F1},        {"\x1b[1;_Q", SCAN_F1 + 1},  {"\x1b[1;_R", SCAN_F1 + 2},
    {"\x1b[1;_S", SCAN_F1 + 3},    {"\x1b[1;_~", SCAN_HOME},    {"\x1b[2;_~", SCAN_INSERT},
    {"\x1b[3;_~", SCAN_DELETE},    {"\x1b[4;_~", SCAN_END},     {"\x1b[5;_~", SCAN_PAGE_UP},
    {"\x1b[6;_~", SCAN_PAGE_DOWN}, {"\x1b[7;_~", SCAN_HOME},    {"\x1b[8;_~", SCAN_END},
    {"\x1b[11;_~", SCAN_F1},       {"\x1b[12;_~", SCAN_F1 + 1}, {"\x1b[13;_~", SCAN_F1 + 2},
    {"\x1b[14;_~", SCAN_F1 + 3},   {"\x1b[15;_~", SCAN_F1 + 4}, {"\x1b[17;_~", SCAN_F1 + 5},
    {"\x1b[18;_~", SCAN_F1 + 6},   {"\x1b[19;_~", SCAN_F1 + 7}, {"\x1b[20;_~", SCAN_F1 + 8},
    {"\x1b[21;_~", SCAN_F10},
};

// The modifier parameters and the modifiers each stands for.
struct Modifier {
  std::string_view parameter;
  int held;
};
constexpr Modifier MODIFIERS[] = {
    {"2", HELD_SHIFT},
    {"3", HELD_ALT},
    {"4", HELD_SHIFT | HELD_ALT},
    {"5", HELD_CTRL},
    {"6", HELD_SHIFT | HELD_CTRL},
    {"7", HELD_ALT | HELD_CTRL},
    {"8", HELD_SHIFT | HELD_ALT | HELD_CTRL},
    {"9", HELD_META},
    {"10", HELD_META | HELD_SHIFT},
    {"11", HELD_META | HELD_ALT},
    {"12", HELD_META | HELD_SHIFT | HELD_ALT},
    {"13", HELD_META | HELD_CTRL},
    {"14", HELD_META | HELD_SHIFT | HELD_CTRL},
    {"15", HELD_META | HELD_ALT | HELD_CTRL},
    {"16", HELD_META | HELD_SHIFT | HELD_ALT | HELD_CTRL},
};

struct TableEntry {
  std::string bytes;
  char scan_code;
  int held;
};

// Every sequence of the table, the plain ones and each template with each
// modifier, in byte order. None is the start of another.
std::vector<TableEntry> sorted_entries() {
  std::vector<TableEntry> entries;
  for (const KeySequence& plain : KEY_SEQUENCES) {
    entries.push_back({std::string(plain.bytes), plain.scan_code, 0});
  }
  for (const KeySequence& form : MODIFIED_TEMPLATES) {
    const std::size_t place = form.bytes.find('_');
    for (const Modifier& modifier : MODIFIERS) {
      std::string bytes(form.bytes);
      bytes.replace(place, 1, modifier.parameter);
      entries.push_back({std::move(bytes), form.scan_code, modifier.held});
    }
  }
  std::ranges::sort(entries, {}, &TableEntry::bytes);
  return entries;
}

// The first entry not before bytes in byte order.
std::vector<TableEntry>::const_iterator first_not_before(const std::vector<TableEntry>& entries,
                                                         std::string_view bytes) {
  return std::ranges::lower_bound(
      entries, bytes, {}, [](const TableEntry& entry) { return std::string_view(entry.bytes); });
}

}  // namespace

std::string scan_key(char scan_code) { return std::string{'\0', scan_code}; }

TableMatch find_key_sequence(std::string_view bytes) {
  static const std::vector<TableEntry> entries = sorted_entries();
  // An entry that the bytes begin with is found where its own bytes sort.
  for (std::size_t length = 1; length <= bytes.size(); ++length) {
    const auto entry = first_not_before(entries, bytes.substr(0, length));
    if (entry == entries.end() || !entry->bytes.starts_with(bytes.substr(0, length))) break;
    if (entry->bytes.size() == length) {
      return {KeyMatch::COMPLETE, entry->scan_code, entry->held, length};
    }
  }
  const auto entry = first_not_before(entries, bytes);
  const bool partial = !bytes.empty() && entry != entries.end() && entry->bytes.starts_with(bytes);
  return {partial ? KeyMatch::PARTIAL : KeyMatch::NONE};
}

}  // namespace kveltar
