// Loading a test data file into TestText: lines, pages and characters counted.
#include "datafile/text_loader.h"

#include <cstdint>

#include "base/control_codes.h"
#include "base/printable_text.h"
#include "base/program_end.h"
#include "base/text_store.h"
#include "console/colors.h"
#include "console/console.h"
#include "platform/data_file.h"

namespace kveltar {
namespace {

constexpr CodeLocation OPEN_FAILED{SEGMENT_DATAFILE, 0x0001};
constexpr CodeLocation READ_FAILED{SEGMENT_DATAFILE, 0x0002};
constexpr CodeLocation LINE_257{SEGMENT_DATAFILE, 0x0003};
constexpr CodeLocation LINE_OUT_OF_STORE{SEGMENT_DATAFILE, 0x0004};

// The longest row naming the folders a missing file was looked for in.
constexpr std::size_t NOT_FOUND_ROW_LIMIT = 240;

struct FailureCode {
  platform::FileFailure failure;
  ErrorCode code;
};

// The one table from the file system's failures to the program's error codes.
constexpr FailureCode FILE_FAILURE_CODES[] = {
    {platform::FileFailure::NOT_FOUND, ErrorCode::FILE_NOT_FOUND},
    {platform::FileFailure::PATH_NOT_FOUND, ErrorCode::PATH_NOT_FOUND},
    {platform::FileFailure::ACCESS_DENIED, ErrorCode::PATH_FILE_ACCESS_ERROR},
    {platform::FileFailure::LOCKED, ErrorCode::PERMISSION_DENIED},
    {platform::FileFailure::NO_MEDIUM, ErrorCode::DISK_NOT_READY},
    {platform::FileFailure::WRONG_MEDIUM, ErrorCode::DISK_MEDIA_ERROR},
    {platform::FileFailure::IO_ERROR, ErrorCode::DEVICE_IO_ERROR},
};

// The data of a test data file byte by byte. It ends at the physical end
// or at the first Ctrl-Z; nothing after a Ctrl-Z is ever asked for.
class DataBytes {
 public:
  explicit DataBytes(platform::ByteSource& source) : source_(source) {}

  // True when the next byte is the physical end or a Ctrl-Z; consumes nothing.
  bool at_end() {
    if (!ended_ && next_ == chunk_.size()) refill();
    if (!ended_ && chunk_[next_] == CTRL_Z) ended_ = true;
    return ended_;
  }
  // The next byte, left in place; only after at_end() said false.
  char peek() const { return chunk_[next_]; }
  // The next byte; only after at_end() said false.
  char take() { return chunk_[next_++]; }

 private:
  // Reads the next piece of the file; an empty one is the physical end.
  void refill() {
    const platform::ReadResult result = source_.read();
    if (result.failure) raise_fatal_error(error_code_of(*result.failure), READ_FAILED);
    chunk_ = result.bytes;
    next_ = 0;
    ended_ = chunk_.empty();
  }

  platform::ByteSource& source_;
  std::string_view chunk_;
  std::size_t next_ = 0;
  bool ended_ = false;
};

// Reads one line into the empty text `line`, charging each stored byte to
// the store: up to a CR that does not directly follow a LF of the line
// (a LF directly after that CR is consumed with it) or the end of the data.
// "A\n\rB\r\nC" gives the line "A\n\rB" and leaves "C" for the next one.
void read_line(DataBytes& data, std::string& line, TextStore& store) {
  bool after_line_feed = false;
  while (!data.at_end()) {
    const char byte = data.take();
    if (byte == CARRIAGE_RETURN && !after_line_feed) {
      if (!data.at_end() && data.peek() == LINE_FEED) data.take();
      return;
    }
    after_line_feed = byte == LINE_FEED;
    if (byte == NUL) continue;
    store.append(line, std::string_view(&byte, 1), LINE_OUT_OF_STORE);
  }
}

// The row under "File not found": the file and the folders it was looked
// for in, the second one empty when there was none.
std::string not_found_row(std::string_view file_name, std::string_view current,
                          std::string_view installed) {
  std::string row(file_name);
  if (installed.empty()) {
    row += " is not in " + std::string(current);
  } else {
    row += " is neither in " + std::string(current) + " nor in " + std::string(installed);
  }
  return printable_text(row, NOT_FOUND_ROW_LIMIT);
}

// Opens the test data file from the current directory, or else from the
// program's installed data folder. A file in neither ends the program with
// "File not found" and the row naming both; one that is there but cannot be
// opened, with its own failure.
platform::OpenResult open_test_file(std::string_view file_name, platform::FileSystem& files) {
  using platform::FileFailure;
  platform::OpenResult opened = files.open_for_reading(file_name);
  const std::string current = files.current_folder();
  std::string installed = files.installed_data_folder();
  if (installed == current) installed.clear();
  if (opened.failure == FileFailure::NOT_FOUND && !installed.empty())
    opened = files.open_for_reading(installed + "/" + std::string(file_name));
  if (opened.failure == FileFailure::NOT_FOUND) {
    raise_fatal_error(ErrorCode::FILE_NOT_FOUND, OPEN_FAILED,
                      not_found_row(file_name, current, installed));
  }
  if (opened.failure) raise_fatal_error(error_code_of(*opened.failure), OPEN_FAILED);
  return opened;
}

}  // namespace

ErrorCode error_code_of(platform::FileFailure failure) {
  for (const FailureCode& entry : FILE_FAILURE_CODES) {
    if (entry.failure == failure) return entry.code;
  }
  return ErrorCode::DEVICE_IO_ERROR;
}

TestText read_test_text(platform::ByteSource& source, TextStore& store) {
  DataBytes data(source);
  TestText text;
  std::size_t pages = 0;
  std::size_t chars = 0;
  text.lines.emplace_back();
  while (!data.at_end()) {
    std::string& line = text.lines.back();
    read_line(data, line, store);
    if (line.find(FORM_FEED) != std::string::npos) ++pages;
    if (data.at_end()) break;
    // More data means another line, and there is no slot for line 257.
    if (text.lines.size() == MAX_TEST_LINES)
      raise_fatal_error(ErrorCode::TOO_MANY_TEST_LINES, LINE_257);
    chars += line.size();
    text.lines.emplace_back();
  }
  text.line_count = static_cast<float>(text.lines.size());
  text.page_count = static_cast<float>(pages);
  text.char_count = static_cast<float>(chars);
  return text;
}

TestText load_test_text(std::string_view file_name, Console& console, TextStore& store,
                        platform::FileSystem& files) {
  platform::OpenResult opened = open_test_file(file_name, files);
  console.set_colors(YELLOW, BLUE);
  console.write_text("Loading Data . . . ");
  TestText text = read_test_text(*opened.file, store);
  opened.file->close();
  console.write_line("Done!");
  return text;
}

}  // namespace kveltar
