// Test data files: opened by bare name in the current directory and read
// as plain bytes, in pieces.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/fatal_error.h"

namespace kveltar::platform {

// What one read gave: the next bytes, the physical end (no bytes and no
// failure) or the failure the read ended with.
struct ReadResult {
  std::string_view bytes;  // valid until the next read
  std::optional<ErrorCode> failure;
};

// The bytes of a file, in order, in pieces of any size.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next bytes; empty without a failure at the physical end.
  virtual ReadResult read() = 0;
};

// A file opened for reading. Destroying it closes it too.
class DataFile : public ByteSource {
 public:
  // Closes the file; reading afterwards is not allowed.
  virtual void close() = 0;
};

// The file that was opened, or why it could not be.
struct OpenResult {
  std::unique_ptr<DataFile> file;  // null exactly when failure is set
  std::optional<ErrorCode> failure;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a regular file for reading only; anything else is refused.
  virtual OpenResult open_for_reading(std::string_view name) = 0;
};

// The real file system; names are looked up in the current directory.
FileSystem& linux_file_system();

// The step of file access at which a C library error happened.
enum class FileStep { OPEN, READ };

// The fatal error that a C library errno at the given step stands for.
ErrorCode file_error_code(int error_number, FileStep step);

}  // namespace kveltar::platform
