// The test text: the chosen test data file loaded into the line store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kveltar {

class Console;
class TextStore;

inline constexpr int MAX_TEST_LINES = 256;

struct TestText {
  // lines[i] is line i + 1 of the file, without its terminator;
  // lines.size() == line_count, never more than MAX_TEST_LINES.
  std::vector<std::string> lines;
  float line_count = 0;  // N
  float page_count = 0;  // lines holding at least one form feed
  float char_count = 0;  // lengths of lines 1 to N-1 (line N is never added)
};

// Opens the named file in the current directory, writes "Loading Data . . . ",
// reads every line into the store, closes the file and writes "Done!".
TestText load_test_text(std::string_view file_name, Console& console, TextStore& store);

}  // namespace kveltar
