// The two test data files shipped in data/, loaded as the program loads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/text_store.h"
#include "console/console.h"
#include "datafile/text_loader.h"
#include "platform/data_file.h"
#include "testing/fake_terminal.h"

namespace kveltar {
namespace {

// data/ of the source tree, found from this file's own path.
const std::filesystem::path DATA_DIRECTORY =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "data";

struct ShippedFile {
  const char* name;
  std::size_t max_columns;
  float line_count;
  float page_count;
  float char_count;
};

constexpr ShippedFile SHIPPED_FILES[] = {
    {"KVELTARN.ASC", 80, 96, 2, 3759},
    {"KVELTARW.ASC", 132, 115, 3, 7880},
};

// Runs each test in data/, since data files are opened by bare name.
class ShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(DATA_DIRECTORY);
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // The whole file as bytes.
  static std::string file_bytes(const char* name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path previous_;
};

TEST_F(ShippedData, CountsAndFormat) {
  for (const ShippedFile& shipped : SHIPPED_FILES) {
    SCOPED_TRACE(shipped.name);
    platform::FakeTerminal terminal;
    Console console(terminal);
    TextStore store;
    const TestText text =
        load_test_text(shipped.name, console, store, platform::linux_file_system());
    EXPECT_EQ(text.line_count, shipped.line_count);
    EXPECT_EQ(text.page_count, shipped.page_count);
    EXPECT_EQ(text.char_count, shipped.char_count);
    // Well inside the line store and the text store, with room for the other texts.
    EXPECT_LE(text.line_count, MAX_TEST_LINES / 2);
    EXPECT_LE(store.used(), TEXT_STORE_BYTES / 4);

    for (const std::string& line : text.lines) {
      // A form feed stands only at the start of a line and takes no column.
      const std::size_t form_feeds = line.starts_with('\f') ? 1 : 0;
      EXPECT_EQ(line.find('\f', form_feeds), std::string::npos) << line;
      EXPECT_LE(line.size() - form_feeds, shipped.max_columns) << line;
      for (const char byte : line.substr(form_feeds)) {
        EXPECT_TRUE(byte >= ' ' && byte <= '~') << "unexpected byte in: " << line;
      }
    }
    // The last line is a lone form feed that ejects the last page.
    EXPECT_EQ(text.lines.back(), "\f");

    // CR LF line ends throughout, then a Ctrl-Z.
    const std::string bytes = file_bytes(shipped.name);
    EXPECT_TRUE(bytes.ends_with("\r\n\x1a"));
    std::size_t line_ends = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        EXPECT_EQ(bytes[i - 1], '\r') << "bare LF at byte " << i;
      }
      if (bytes[i] == '\r') {
        EXPECT_EQ(bytes[i + 1], '\n') << "bare CR at byte " << i;
        ++line_ends;
      }
    }
    EXPECT_EQ(static_cast<float>(line_ends), shipped.line_count);
  }
}

}  // namespace
}  // namespace kveltar
