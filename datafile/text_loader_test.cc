// Tests of the loader: line ends, form feeds, Ctrl-Z, the line limit and file failures.
#include "datafile/text_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_store.h"
#include "console/console.h"
#include "testing/fake_data_file.h"
#include "testing/fake_terminal.h"
#include "testing/throwing_program_end.h"

namespace kveltar {
namespace {

using namespace std::string_literals;

// The bytes repeated count times.
std::string repeated(const std::string& bytes, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += bytes;
  return all;
}

// read_test_text over the bytes, delivered chunk_size bytes per read.
TestText read_bytes(const std::string& bytes, std::size_t chunk_size, TextStore& store) {
  platform::StringByteSource source(bytes, chunk_size);
  return read_test_text(source, store);
}

struct LoaderCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
  float page_count;
  float char_count;
};

const LoaderCase LOADER_CASES[] = {
    {"CR LF ends every line, no extra line at the end", "AB\r\nCD\r\n"s, {"AB", "CD"}, 0, 2},
    {"last line without terminator", "AB\r\nCDE"s, {"AB", "CDE"}, 0, 2},
    {"empty last line", "AB\r\nCD\r\n\r\n"s, {"AB", "CD", ""}, 0, 4},
    {"CR alone ends a line", "AB\rCD\rE"s, {"AB", "CD", "E"}, 0, 4},
    {"CR CR LF: an empty line", "A\r\r\n"s, {"A", ""}, 0, 1},
    {"CR LF LF: the second LF starts the next line", "A\r\n\nB"s, {"A", "\nB"}, 0, 1},
    {"CR right after a terminator ends an empty line", "A\r\n\rB"s, {"A", "", "B"}, 0, 1},
    {"LF-only line ends: one single line", "AB\nCD\nEF\n"s, {"AB\nCD\nEF\n"}, 0, 0},
    {"LF CR stays in the line", "AB\n\rCD\r\nEF"s, {"AB\n\rCD", "EF"}, 0, 6},
    {"LF CR LF CR all stay in the line", "A\n\r\n\rB\r"s, {"A\n\r\n\rB"}, 0, 0},
    {"NULs vanish and are not counted", "A\0B\r\n\0\0C\0"s, {"AB", "C"}, 0, 2},
    {"a NUL between LF and CR: the CR ends the line", "A\n\0\rB"s, {"A\n", "B"}, 0, 2},
    {"a NUL between CR and LF: the LF starts the next line", "A\r\0\nB"s, {"A", "\nB"}, 0, 1},
    {"a NUL after the last terminator is a line of its own", "AB\r\n\0"s, {"AB", ""}, 0, 2},
    {"Ctrl-Z inside a line ends line and data",
     "AB\r\nC\x1a"
     "D\r\nEF"s,
     {"AB", "C"},
     0,
     2},
    {"Ctrl-Z right after a CR: the LF behind it is never read", "A\r\x1a\nB"s, {"A"}, 0, 0},
    {"empty file", ""s, {""}, 0, 0},
    {"Ctrl-Z first",
     "\x1a"
     "AB\r\n"s,
     {""},
     0,
     0},
    {"a lone CR LF", "\r\n"s, {""}, 0, 0},
    {"two form feeds in a line count once", "\f\fX\r\nY\r\n"s, {"\f\fX", "Y"}, 1, 3},
    {"form feed in the last line counts as a page", "AB\r\n\fCD"s, {"AB", "\fCD"}, 1, 2},
    {"form feeds, tabs and high bytes are characters",
     "\tA\x7f\xff\r\n\fZ\r\n"s,
     {"\tA\x7f\xff", "\fZ"},
     1,
     4},
    {"a line longer than 255 characters is read whole",
     std::string(300, 'x') + "\r\nB\r\n",
     {std::string(300, 'x'), "B"},
     0,
     300},
};

TEST(ReadTestText, ByteRules) {
  for (const LoaderCase& c : LOADER_CASES) {
    // Every split of the data into reads must give the same result.
    for (const std::size_t chunk_size : {1u, 2u, 3u, 4096u}) {
      SCOPED_TRACE(std::string(c.what) + ", chunks of " + std::to_string(chunk_size));
      TextStore store;
      const TestText text = read_bytes(c.bytes, chunk_size, store);
      EXPECT_EQ(text.lines, c.lines);
      EXPECT_EQ(text.line_count, static_cast<float>(c.lines.size()));
      EXPECT_EQ(text.page_count, c.page_count);
      EXPECT_EQ(text.char_count, c.char_count);
      std::size_t cost = 0;
      for (const std::string& line : c.lines) cost += TextStore::cost(line.size());
      EXPECT_EQ(store.used(), cost);
    }
  }
}

TEST(ReadTestText, NothingAfterCtrlZIsRead) {
  TextStore store;
  platform::StringByteSource source("AB\x1a" + std::string(100, 'x'), 2);
  read_test_text(source, store);
  EXPECT_EQ(source.bytes_read(), 4u);  // the piece holding the Ctrl-Z, no further
}

TEST(ReadTestText, HoldsAtMost256Lines) {
  const struct {
    const char* what;
    std::string bytes;
    bool too_many;
  } cases[] = {
      {"256 lines ending with CR LF", repeated("L\r\n", 256), false},
      {"256 lines, the last without terminator", repeated("L\r\n", 255) + "L", false},
      {"256 lines, then Ctrl-Z and more", repeated("L\r\n", 256) + "\x1aL\r\n", false},
      {"257 lines", repeated("L\r\n", 257), true},
      {"256 lines and an unterminated 257th", repeated("L\r\n", 256) + "L", true},
      {"256 lines and a NUL", repeated("L\r\n", 256) + "\0"s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextStore store;
    TestText text;
    const auto ended = program_end_of([&] { text = read_bytes(c.bytes, 7, store); });
    if (!c.too_many) {
      ASSERT_FALSE(ended.has_value());
      EXPECT_EQ(text.lines.size(), 256u);
      EXPECT_EQ(text.line_count, 256.0f);
      EXPECT_EQ(text.char_count, 255.0f);
      continue;
    }
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->code, ErrorCode::TOO_MANY_TEST_LINES);
    EXPECT_EQ(ended->where.segment, SEGMENT_DATAFILE);
  }
}

TEST(ReadTestText, LinesAreChargedToTheStore) {
  // With 8 bytes left, a line of 6 bytes fits exactly and one of 7 does not.
  const struct {
    std::string bytes;
    bool fits;
  } cases[] = {
      {"ABCDEF"s, true},
      {"ABC\0\0\0DEF\r\n"s, true},  // NULs are not stored, so not charged
      {"ABCDEFG"s, false},
      {"AB\r\nCD\r\n"s, true},    // 4 + 4
      {"AB\r\nCDE\r\n"s, false},  // 4 + 6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    TextStore store;
    store.charge(TEXT_STORE_BYTES - 2 - 8, {SEGMENT_DATAFILE, 0x00F0});
    const auto ended = program_end_of([&] { read_bytes(c.bytes, 3, store); });
    if (c.fits) {
      EXPECT_FALSE(ended.has_value());
      EXPECT_EQ(store.free(), 0u);
    } else {
      ASSERT_TRUE(ended.has_value());
      EXPECT_EQ(ended->code, ErrorCode::OUT_OF_STRING_SPACE);
    }
  }
}

TEST(ReadTestText, OneLineAsLongAsTheWholeStore) {
  TextStore store;
  EXPECT_EQ(read_bytes(std::string(TEXT_STORE_BYTES - 2, 'x'), 4096, store).lines[0].size(),
            TEXT_STORE_BYTES - 2);
  TextStore other;
  const auto ended =
      program_end_of([&] { read_bytes(std::string(TEXT_STORE_BYTES - 1, 'x'), 4096, other); });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, ErrorCode::OUT_OF_STRING_SPACE);
}

TEST(ReadTestText, ReadFailureEndsTheProgram) {
  TextStore store;
  platform::StringByteSource source("AB\r\nCD", 3, platform::FileFailure::ACCESS_DENIED);
  const auto ended = program_end_of([&] { read_test_text(source, store); });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, ErrorCode::PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(ended->where.segment, SEGMENT_DATAFILE);
}

class LoadTestTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console.init_console();
    console.write_line("2");  // the data-file answer and its line end
  }

  // The text of a screen row without its trailing blanks.
  std::string row(int number) const {
    std::string text = console.screen().row_text(number);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // How loading the named file ends, if it does not return.
  std::optional<ProgramEnded> load_end(const std::string& name) {
    return program_end_of([&] { load_test_text(name, console, store, files); });
  }

  platform::FakeTerminal terminal;
  Console console{terminal};
  TextStore store;
  platform::FakeFileSystem files;
};

TEST_F(LoadTestTextTest, ShowsProgressAroundTheLoad) {
  files.add_file("KVELTARN.ASC", "Dear Sir,\r\n\fPage 2\r\n\x1a", 5);
  const TestText text = load_test_text("KVELTARN.ASC", console, store, files);
  EXPECT_EQ(text.lines, (std::vector<std::string>{"Dear Sir,", "\fPage 2"}));
  EXPECT_EQ(text.char_count, 9.0f);
  EXPECT_EQ(text.page_count, 1.0f);
  EXPECT_EQ(files.open_files(), 0);
  EXPECT_EQ(row(2), "Loading Data . . . Done!");
  EXPECT_EQ(console.screen().cell(2, 1).attribute, 0x1E);
  EXPECT_EQ(console.screen().cursor_row(), 3);
  EXPECT_EQ(console.screen().cursor_column(), 1);
  EXPECT_EQ(console.screen().attribute(), 0x1E);
}

TEST_F(LoadTestTextTest, OpenFailureEndsBeforeLoadingIsShown) {
  using platform::FileFailure;
  const struct {
    FileFailure failure;
    ErrorCode code;
  } cases[] = {
      {FileFailure::PATH_NOT_FOUND, ErrorCode::PATH_NOT_FOUND},
      {FileFailure::LOCKED, ErrorCode::PERMISSION_DENIED},
      {FileFailure::ACCESS_DENIED, ErrorCode::PATH_FILE_ACCESS_ERROR},
      {FileFailure::NO_MEDIUM, ErrorCode::DISK_NOT_READY},
      {FileFailure::WRONG_MEDIUM, ErrorCode::DISK_MEDIA_ERROR},
      {FileFailure::IO_ERROR, ErrorCode::DEVICE_IO_ERROR},
  };
  for (const auto& c : cases) {
    files.add_open_failure("KVELTARW.ASC", c.failure);
    const auto ended = load_end("KVELTARW.ASC");
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->code, c.code);
    EXPECT_EQ(ended->where.segment, SEGMENT_DATAFILE);
  }
  EXPECT_EQ(load_end("MISSING.ASC")->code, ErrorCode::FILE_NOT_FOUND);
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(console.screen().cursor_row(), 2);
}

// The current directory's letter first, then the installed one; a letter in
// neither is "File not found" with a row naming both folders, or the one
// folder when the program runs in its installed folder or cannot tell it.
TEST_F(LoadTestTextTest, LooksInTheCurrentDirectoryThenInTheInstalledFolder) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::string installed_folder;
    std::vector<std::string> opened;
    std::string row;  // under "File not found"; empty when the letter was loaded
  } cases[] = {
      {"in the current directory",
       {"KVELTARN.ASC", "/usr/share/kveltar/KVELTARN.ASC"},
       "/usr/share/kveltar",
       {"KVELTARN.ASC"},
       ""},
      {"installed only",
       {"/usr/share/kveltar/KVELTARN.ASC"},
       "/usr/share/kveltar",
       {"KVELTARN.ASC", "/usr/share/kveltar/KVELTARN.ASC"},
       ""},
      {"in neither",
       {"/usr/share/kveltar/KVELTARW.ASC"},
       "/usr/share/kveltar",
       {"KVELTARN.ASC", "/usr/share/kveltar/KVELTARN.ASC"},
       "KVELTARN.ASC is neither in /home/ann nor in /usr/share/kveltar"},
      {"run in the installed folder",
       {},
       "/home/ann",
       {"KVELTARN.ASC"},
       "KVELTARN.ASC is not in /home/ann"},
      {"no installed folder known", {}, "", {"KVELTARN.ASC"}, "KVELTARN.ASC is not in /home/ann"},
      {"a folder's name shown in printable bytes",
       {},
       "/opt/\x1b[2J\xc3\xa9",
       {"KVELTARN.ASC", "/opt/\x1b[2J\xc3\xa9/KVELTARN.ASC"},
       "KVELTARN.ASC is neither in /home/ann nor in /opt/?[2J??"},
  };
  for (const auto& test : cases) {
    platform::FakeFileSystem files;
    files.set_current_folder("/home/ann");
    files.set_installed_data_folder(test.installed_folder);
    for (const std::string& path : test.files) files.add_file(path, "Dear Sir,\r\n");
    const auto ended =
        program_end_of([&] { load_test_text("KVELTARN.ASC", console, store, files); });
    EXPECT_EQ(files.opened(), test.opened) << test.what;
    if (test.row.empty()) {
      EXPECT_FALSE(ended.has_value()) << test.what;
      continue;
    }
    ASSERT_TRUE(ended.has_value()) << test.what;
    EXPECT_EQ(ended->code, ErrorCode::FILE_NOT_FOUND) << test.what;
    EXPECT_EQ(ended->detail, test.row) << test.what;
  }
}

// A letter that is there but cannot be opened is that failure, not a reason
// to look elsewhere.
TEST_F(LoadTestTextTest, LetterThatCannotBeOpenedIsNotLookedForElsewhere) {
  files.add_open_failure("KVELTARN.ASC", platform::FileFailure::ACCESS_DENIED);
  files.add_file("/usr/share/kveltar/KVELTARN.ASC", "Dear Sir,\r\n");
  const auto ended = load_end("KVELTARN.ASC");
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, ErrorCode::PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(ended->detail, "");
  EXPECT_EQ(files.opened(), std::vector<std::string>{"KVELTARN.ASC"});
}

TEST_F(LoadTestTextTest, ReadFailureEndsAfterLoadingIsShown) {
  files.add_file("KVELTARN.ASC", "AB\r\nCD", 3, platform::FileFailure::IO_ERROR);
  const auto ended = load_end("KVELTARN.ASC");
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, ErrorCode::DEVICE_IO_ERROR);
  EXPECT_EQ(row(2), "Loading Data . . .");
  EXPECT_EQ(files.open_files(), 0);  // the end of the program closed it
}

TEST_F(LoadTestTextTest, TooManyLinesHasItsOwnMessage) {
  files.add_file("KVELTARN.ASC", repeated("L\r\n", 257));
  const auto ended = load_end("KVELTARN.ASC");
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(error_message(static_cast<int>(ended->code)), "Test data file has more than 256 lines");
}

}  // namespace
}  // namespace kveltar
