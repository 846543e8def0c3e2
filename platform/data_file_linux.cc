#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/data_file.h"

namespace kveltar::platform {
namespace {

struct ErrnoMeaning {
  int error_number;
  ErrorCode code;
};

// Every C library error with a meaning of its own, at opening and reading
// alike. Lock and sharing conflicts show as EAGAIN, EBUSY or ETXTBSY.
constexpr ErrnoMeaning FILE_ERRORS[] = {
    {ENOENT, ErrorCode::FILE_NOT_FOUND},
    {ENOTDIR, ErrorCode::PATH_NOT_FOUND},
    {EACCES, ErrorCode::PATH_FILE_ACCESS_ERROR},
    {EPERM, ErrorCode::PATH_FILE_ACCESS_ERROR},
    {EROFS, ErrorCode::PATH_FILE_ACCESS_ERROR},
    {EISDIR, ErrorCode::PATH_FILE_ACCESS_ERROR},
    {EAGAIN, ErrorCode::PERMISSION_DENIED},
    {EWOULDBLOCK, ErrorCode::PERMISSION_DENIED},
    {EBUSY, ErrorCode::PERMISSION_DENIED},
    {ETXTBSY, ErrorCode::PERMISSION_DENIED},
    {ENOMEDIUM, ErrorCode::DISK_NOT_READY},
    {EMEDIUMTYPE, ErrorCode::DISK_MEDIA_ERROR},
    {EIO, ErrorCode::DEVICE_IO_ERROR},
};

constexpr std::size_t READ_BYTES = 4096;

// A regular file open for reading.
class LinuxDataFile final : public DataFile {
 public:
  explicit LinuxDataFile(int descriptor) : descriptor_(descriptor) {}
  ~LinuxDataFile() override { close(); }
  LinuxDataFile(const LinuxDataFile&) = delete;
  LinuxDataFile& operator=(const LinuxDataFile&) = delete;

  // One read(2) into the buffer; an interrupted read is not a failure.
  ReadResult read() override {
    for (;;) {
      const ssize_t count = ::read(descriptor_, buffer_.data(), buffer_.size());
      if (count >= 0) return {{buffer_.data(), static_cast<std::size_t>(count)}, std::nullopt};
      if (errno != EINTR) return {{}, file_error_code(errno, FileStep::READ)};
    }
  }

  // Closing a file that was only read loses nothing, so its result is moot.
  void close() override {
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_;
  std::array<char, READ_BYTES> buffer_{};
};

class LinuxFileSystem final : public FileSystem {
 public:
  // Non-blocking open, so that a FIFO or a device cannot hang the program
  // before fstat shows that it is not a regular file.
  OpenResult open_for_reading(std::string_view name) override {
    const std::string path(name);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return {nullptr, file_error_code(errno, FileStep::OPEN)};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
      const int error_number = errno;
      ::close(descriptor);
      return {nullptr, file_error_code(error_number, FileStep::OPEN)};
    }
    if (!S_ISREG(status.st_mode)) {
      ::close(descriptor);
      return {nullptr, ErrorCode::PATH_FILE_ACCESS_ERROR};
    }
    return {std::make_unique<LinuxDataFile>(descriptor), std::nullopt};
  }
};

}  // namespace

FileSystem& linux_file_system() {
  static LinuxFileSystem files;
  return files;
}

ErrorCode file_error_code(int error_number, FileStep step) {
  for (const ErrnoMeaning& meaning : FILE_ERRORS) {
    if (meaning.error_number == error_number) return meaning.code;
  }
  return step == FileStep::OPEN ? ErrorCode::FILE_NOT_FOUND : ErrorCode::PATH_FILE_ACCESS_ERROR;
}

}  // namespace kveltar::platform
