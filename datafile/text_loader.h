// The test text: the chosen test data file loaded into the line store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"

namespace kveltar {

namespace platform {
class ByteSource;
class FileSystem;
enum class FileFailure;
}  // namespace platform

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

// Opens the named file in the file system's current directory, or where it is
// not there in the program's installed data folder (a file in neither is
// "File not found", with a row naming the folders), writes "Loading Data . . . ",
// reads every line into the store, closes the file and writes "Done!".
TestText load_test_text(std::string_view file_name, Console& console, TextStore& store,
                        platform::FileSystem& files);

// The byte rules of a test data file: every line of the data, charged to
// the store as it is read, with the counts. A CR ends a line and takes a LF
// right after it along; a LF elsewhere, and a CR right after such a LF, are
// ordinary bytes; NULs are dropped; the data ends at the physical end or at
// the first Ctrl-Z. "AB\r\nCD\r\n" gives lines {"AB", "CD"}, N = 2,
// char_count = 2 (line N is not added), page_count = 0.
TestText read_test_text(platform::ByteSource& source, TextStore& store);

// The error a file failure ends the program with: NOT_FOUND -> "File not found".
ErrorCode error_code_of(platform::FileFailure failure);

}  // namespace kveltar
