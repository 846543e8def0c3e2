#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/data_file.h"

namespace kveltar::platform {
namespace {

TEST(FileErrorCode, ErrnoTable) {
  const struct {
    int error_number;
    ErrorCode at_open;
    ErrorCode at_read;
  } cases[] = {
      {ENOENT, ErrorCode::FILE_NOT_FOUND, ErrorCode::FILE_NOT_FOUND},
      {ENOTDIR, ErrorCode::PATH_NOT_FOUND, ErrorCode::PATH_NOT_FOUND},
      {EACCES, ErrorCode::PATH_FILE_ACCESS_ERROR, ErrorCode::PATH_FILE_ACCESS_ERROR},
      {EPERM, ErrorCode::PATH_FILE_ACCESS_ERROR, ErrorCode::PATH_FILE_ACCESS_ERROR},
      {EROFS, ErrorCode::PATH_FILE_ACCESS_ERROR, ErrorCode::PATH_FILE_ACCESS_ERROR},
      {EISDIR, ErrorCode::PATH_FILE_ACCESS_ERROR, ErrorCode::PATH_FILE_ACCESS_ERROR},
      {EAGAIN, ErrorCode::PERMISSION_DENIED, ErrorCode::PERMISSION_DENIED},
      {EWOULDBLOCK, ErrorCode::PERMISSION_DENIED, ErrorCode::PERMISSION_DENIED},
      {EBUSY, ErrorCode::PERMISSION_DENIED, ErrorCode::PERMISSION_DENIED},
      {ETXTBSY, ErrorCode::PERMISSION_DENIED, ErrorCode::PERMISSION_DENIED},
      {ENOMEDIUM, ErrorCode::DISK_NOT_READY, ErrorCode::DISK_NOT_READY},
      {EMEDIUMTYPE, ErrorCode::DISK_MEDIA_ERROR, ErrorCode::DISK_MEDIA_ERROR},
      {EIO, ErrorCode::DEVICE_IO_ERROR, ErrorCode::DEVICE_IO_ERROR},
      // Anything else: "File not found" when opening, an access error when reading.
      {EMFILE, ErrorCode::FILE_NOT_FOUND, ErrorCode::PATH_FILE_ACCESS_ERROR},
      {ENAMETOOLONG, ErrorCode::FILE_NOT_FOUND, ErrorCode::PATH_FILE_ACCESS_ERROR},
      {EINVAL, ErrorCode::FILE_NOT_FOUND, ErrorCode::PATH_FILE_ACCESS_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_error_code(c.error_number, FileStep::OPEN), c.at_open) << c.error_number;
    EXPECT_EQ(file_error_code(c.error_number, FileStep::READ), c.at_read) << c.error_number;
  }
}

// Runs each test in a fresh empty current directory, since data files are
// looked up by bare name there.
class LinuxFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "kveltar-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    std::filesystem::current_path(directory_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  // Writes a file in the current directory.
  static void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // The failure of opening name, if any.
  static std::optional<ErrorCode> open_failure(const std::string& name) {
    return linux_file_system().open_for_reading(name).failure;
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path directory_;
};

TEST_F(LinuxFileSystemTest, ReadsARegularFileToItsEnd) {
  const std::string bytes = std::string(5000, 'x') + "\r\n\x1a\0tail";
  write_file("DATA.ASC", bytes);
  OpenResult opened = linux_file_system().open_for_reading("DATA.ASC");
  ASSERT_FALSE(opened.failure.has_value());
  std::string read;
  for (ReadResult result = opened.file->read(); !result.bytes.empty();
       result = opened.file->read()) {
    ASSERT_FALSE(result.failure.has_value());
    read += result.bytes;
  }
  EXPECT_EQ(read, bytes);
  opened.file->close();
}

TEST_F(LinuxFileSystemTest, OpenFailures) {
  std::filesystem::create_directory("FOLDER.ASC");
  ASSERT_EQ(mkfifo("PIPE.ASC", 0600), 0);
  write_file("PLAIN", "x");
  std::filesystem::create_symlink("/dev/null", "DEVICE.ASC");

  EXPECT_EQ(open_failure("MISSING.ASC"), ErrorCode::FILE_NOT_FOUND);
  EXPECT_EQ(open_failure("PLAIN/DATA.ASC"), ErrorCode::PATH_NOT_FOUND);
  EXPECT_EQ(open_failure("FOLDER.ASC"), ErrorCode::PATH_FILE_ACCESS_ERROR);
  // A FIFO without a writer would block a plain open: it must be refused at once.
  EXPECT_EQ(open_failure("PIPE.ASC"), ErrorCode::PATH_FILE_ACCESS_ERROR);
  EXPECT_EQ(open_failure("DEVICE.ASC"), ErrorCode::PATH_FILE_ACCESS_ERROR);
}

TEST_F(LinuxFileSystemTest, UnreadableFileIsAnAccessError) {
  if (geteuid() == 0) GTEST_SKIP() << "file modes do not stop root";
  write_file("LOCKED.ASC", "x");
  ASSERT_EQ(chmod("LOCKED.ASC", 0), 0);
  EXPECT_EQ(open_failure("LOCKED.ASC"), ErrorCode::PATH_FILE_ACCESS_ERROR);
}

}  // namespace
}  // namespace kveltar::platform
