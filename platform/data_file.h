// Test data files: opened by name in the current directory or by path, read
// as plain bytes, in pieces; the folders they are looked up in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kveltar::platform {

// Why a file could not be opened or read, in the file system's own terms.
enum class FileFailure {
  NOT_FOUND,       // no such file
  PATH_NOT_FOUND,  // a folder on the way is not a folder
  ACCESS_DENIED,   // not allowed, read-only, a folder or not a regular file
  LOCKED,          // held by another program (a lock or sharing conflict)
  NO_MEDIUM,       // the drive has nothing in it
  WRONG_MEDIUM,    // the drive's medium cannot be read
  IO_ERROR,        // the drive failed
};

// What one read gave: the next bytes, the physical end (no bytes and no
// failure) or the failure the read ended with.
struct ReadResult {
  std::string_view bytes;  // valid until the next read
  std::optional<FileFailure> failure;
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
  std::optional<FileFailure> failure;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a regular file for reading only; anything else is refused. A bare
  // name is looked up in the current directory.
  virtual OpenResult open_for_reading(std::string_view path) = 0;
  // The current directory's path, to name it in a message ("." when the
  // system cannot tell it).
  virtual std::string current_folder() = 0;
  // The folder the program's own data files are installed in, share/kveltar
  // beside the folder that holds the program: "/usr/share/kveltar" for
  // /usr/bin/kveltar; empty when the program cannot tell where it lies.
  virtual std::string installed_data_folder() = 0;
};

// The real file system.
FileSystem& linux_file_system();

// The step of file access at which a C library error happened.
enum class FileStep { OPEN, READ };

// The failure that a C library errno at the given step stands for: an errno
// without a meaning of its own is NOT_FOUND when opening, ACCESS_DENIED when reading.
FileFailure file_failure_of_errno(int error_number, FileStep step);

}  // namespace kveltar::platform
