// Arbitrary bytes as a test data file: the loader must not crash, and its
// counts must agree with the lines it returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text_store.h"
#include "datafile/text_loader.h"
#include "testing/fake_data_file.h"
#include "testing/throwing_program_end.h"

namespace {

// Stops the fuzzer with a crash report when a count disagrees.
void check(bool holds) {
  if (!holds) std::abort();
}

// The counts that the returned lines themselves give.
void check_counts(const kveltar::TestText& text) {
  check(!text.lines.empty() && text.lines.size() <= kveltar::MAX_TEST_LINES);
  check(text.line_count == static_cast<float>(text.lines.size()));
  std::size_t pages = 0;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const std::string& line = text.lines[i];
    check(line.find('\0') == std::string::npos && line.find('\x1a') == std::string::npos);
    if (line.find('\f') != std::string::npos) ++pages;
    if (i + 1 < text.lines.size()) chars += line.size();
  }
  check(text.page_count == static_cast<float>(pages));
  check(text.char_count == static_cast<float>(chars));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how the data is split into reads.
  const std::size_t chunk_size = data[0] % 16 + 1;
  kveltar::platform::StringByteSource source(
      std::string(reinterpret_cast<const char*>(data) + 1, size - 1), chunk_size);
  kveltar::TextStore store;
  kveltar::ThrowingProgramEnd end;
  try {
    check_counts(kveltar::read_test_text(source, store));
  } catch (const kveltar::ProgramEnded& ended) {
    // Too many lines and a full store are the only ways this data can fail.
    check(ended.code == kveltar::ErrorCode::TOO_MANY_TEST_LINES ||
          ended.code == kveltar::ErrorCode::OUT_OF_STRING_SPACE);
  }
  return 0;
}
