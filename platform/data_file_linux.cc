// Data files on Linux: open by name or path, read, close, failures by kind;
// the current directory and the program's installed data folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/data_file.h"

namespace kveltar::platform {
namespace {

struct ErrnoMeaning {
  int error_number;
  FileFailure failure;
};

// Every C library error with a meaning of its own, at opening and reading
// alike. Lock and sharing conflicts show as EAGAIN, EBUSY or ETXTBSY.
constexpr ErrnoMeaning FILE_ERRORS[] = {
    {ENOENT, FileFailure::NOT_FOUND},     {ENOTDIR, FileFailure::PATH_NOT_FOUND},
    {EACCES, FileFailure::ACCESS_DENIED}, {EPERM, FileFailure::ACCESS_DENIED},
    {EROFS, FileFailure::ACCESS_DENIED},  {EISDIR, FileFailure::ACCESS_DENIED},
    {EAGAIN, FileFailure::LOCKED},        {EWOULDBLOCK, FileFailure::LOCKED},
    {EBUSY, FileFailure::LOCKED},         {ETXTBSY, FileFailure::LOCKED},
    {ENOMEDIUM, FileFailure::NO_MEDIUM},  {EMEDIUMTYPE, FileFailure::WRONG_MEDIUM},
    {EIO, FileFailure::IO_ERROR},
};

constexpr std::size_t READ_BYTES = 4096;

// The installed data folder as seen from the program's folder, as the build
// installs them ("../share/kveltar").
constexpr const char* DATA_FOLDER_FROM_PROGRAM = KVELTAR_DATA_FOLDER_FROM_PROGRAM;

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
      if (errno != EINTR) return {{}, file_failure_of_errno(errno, FileStep::READ)};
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
  OpenResult open_for_reading(std::string_view path) override {
    const std::string name(path);
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return {nullptr, file_failure_of_errno(errno, FileStep::OPEN)};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
      const int error_number = errno;
      ::close(descriptor);
      return {nullptr, file_failure_of_errno(error_number, FileStep::OPEN)};
    }
    if (!S_ISREG(status.st_mode)) {
      ::close(descriptor);
      return {nullptr, FileFailure::ACCESS_DENIED};
    }
    return {std::make_unique<LinuxDataFile>(descriptor), std::nullopt};
  }

  std::string current_folder() override {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? "." : folder.string();
  }

  // The program's own path, from the kernel, with the path from its folder
  // to the data folder that the build installs them with.
  std::string installed_data_folder() override {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (program.parent_path() / DATA_FOLDER_FROM_PROGRAM).lexically_normal().string();
  }
};

}  // namespace

FileSystem& linux_file_system() {
  static LinuxFileSystem files;
  return files;
}

FileFailure file_failure_of_errno(int error_number, FileStep step) {
  for (const ErrnoMeaning& meaning : FILE_ERRORS) {
    if (meaning.error_number == error_number) return meaning.failure;
  }
  return step == FileStep::OPEN ? FileFailure::NOT_FOUND : FileFailure::ACCESS_DENIED;
}

}  // namespace kveltar::platform
