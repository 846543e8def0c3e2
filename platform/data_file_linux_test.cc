// Tests of the Linux data files: reads, missing, unreadable and odd files.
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

// Each errno is checked at both steps because one missing from the lookup table depends on the
// step: EMFILE matches no entry, so it gives NOT_FOUND for OPEN and ACCESS_DENIED for READ.
TEST(FileFailureOfErrno, ErrnoTable) {
  const struct {
    int error_number;
    FileFailure at_open;
    FileFailure at_read;
  } cases[] = {
      {ENOENT, FileFailure::NOT_FOUND, FileFailure::NOT_FOUND},
      {ENOTDIR, FileFailure::PATH_NOT_FOUND, FileFailure::PATH_NOT_FOUND},
      {EACCES, FileFailure::ACCESS_DENIED, FileFailure::ACCESS_DENIED},
      {EPERM, FileFailure::ACCESS_DENIED, FileFailure::ACCESS_DENIED},
      {EROFS, FileFailure::ACCESS_DENIED, FileFailure::ACCESS_DENIED},
      {EISDIR, FileFailure::ACCESS_DENIED, FileFailure::ACCESS_DENIED},
      {EAGAIN, FileFailure::LOCKED, FileFailure::LOCKED},
      {EWOULDBLOCK, FileFailure::LOCKED, FileFailure::LOCKED},
      {EBUSY, FileFailure::LOCKED, FileFailure::LOCKED},
      {ETXTBSY, FileFailure::LOCKED, FileFailure::LOCKED},
      {ENOMEDIUM, FileFailure::NO_MEDIUM, FileFailure::NO_MEDIUM},
      {EMEDIUMTYPE, FileFailure::WRONG_MEDIUM, FileFailure::WRONG_MEDIUM},
      {EIO, FileFailure::IO_ERROR, FileFailure::IO_ERROR},
      // Anything else: not found when opening, access denied when reading.
      {EMFILE, FileFailure::NOT_FOUND, FileFailure::ACCESS_DENIED},
      {ENAMETOOLONG, FileFailure::NOT_FOUND, FileFailure::ACCESS_DENIED},
      {EINVAL, FileFailure::NOT_FOUND, FileFailure::ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    // The errno goes into the message because all rows share these two checks, and a failure would
    // otherwise not tell which row it came from.
    EXPECT_EQ(file_failure_of_errno(c.error_number, FileStep::OPEN), c.at_open) << c.error_number;
    EXPECT_EQ(file_failure_of_errno(c.error_number, FileStep::READ), c.at_read) << c.error_number;
  }
}

// Runs each test in a fresh empty current directory, since data files are
// looked up by bare name there.
class LinuxFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kveltar-files-XXXXXX").string();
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
    // The temporary stream ends with this statement, which flushes and closes the file, so its
    // bytes can be read once this returns.
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // The failure of opening name, if any.
  static std::optional<FileFailure> open_failure(const std::string& name) {
    // A file that did open is closed again as the temporary result is destroyed; the test sees an
    // empty optional.
    return linux_file_system().open_for_reading(name).failure;
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path directory_;
};

TEST_F(LinuxFileSystemTest, ReadsARegularFileToItsEnd) {
  // 5000 bytes are more than the 4096 of one read, so the content has to be joined from several
  // pieces; CR, LF and 0x1A must come through unchanged.
  const std::string bytes = std::string(5000, 'x') + "\r\n\x1a\0tail";
  write_file("DATA.ASC", bytes);
  OpenResult opened = linux_file_system().open_for_reading("DATA.ASC");
  ASSERT_FALSE(opened.failure.has_value());
  std::string read;
  for (ReadResult result = opened.file->read(); !result.bytes.empty();
       result = opened.file->read()) {
    ASSERT_FALSE(result.failure.has_value());
    // Copied at once, because the view points into the file's own buffer, which the next read
    // overwrites.
    read += result.bytes;
  }
  EXPECT_EQ(read, bytes);
  // The destructor closes once more later; that is harmless, since the first close sets the
  // descriptor to -1.
  opened.file->close();
}

TEST_F(LinuxFileSystemTest, OpenFailures) {
  std::filesystem::create_directory("FOLDER.ASC");
  ASSERT_EQ(mkfifo("PIPE.ASC", 0600), 0);
  write_file("PLAIN", "x");
  std::filesystem::create_symlink("/dev/null", "DEVICE.ASC");

  EXPECT_EQ(open_failure("MISSING.ASC"), FileFailure::NOT_FOUND);
  // PLAIN is a regular file used as a folder, which open reports as ENOTDIR.
  EXPECT_EQ(open_failure("PLAIN/DATA.ASC"), FileFailure::PATH_NOT_FOUND);
  // Linux opens a folder for reading without an error, so it is the regular-file check after fstat
  // that refuses it.
  EXPECT_EQ(open_failure("FOLDER.ASC"), FileFailure::ACCESS_DENIED);
  // A FIFO without a writer would block a plain open: it must be refused at once.
  EXPECT_EQ(open_failure("PIPE.ASC"), FileFailure::ACCESS_DENIED);
  // open follows the link, so fstat sees the character device behind it.
  EXPECT_EQ(open_failure("DEVICE.ASC"), FileFailure::ACCESS_DENIED);
}

TEST_F(LinuxFileSystemTest, CurrentFolderIsTheDirectoryItRunsIn) {
  EXPECT_EQ(std::filesystem::path(linux_file_system().current_folder()),
            std::filesystem::current_path());
}

// The test program lies in the build's top folder: its installed data
// folder is share/kveltar beside it, as ../share/kveltar seen from a bin/.
TEST_F(LinuxFileSystemTest, InstalledDataFolderLiesBesideTheProgramsFolder) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path expected =
      (program.parent_path() / ".." / "share" / "kveltar").lexically_normal();
  EXPECT_EQ(linux_file_system().installed_data_folder(), expected.string());
}

TEST_F(LinuxFileSystemTest, UnreadableFileIsAnAccessError) {
  if (geteuid() == 0) GTEST_SKIP() << "file modes do not stop root";
  write_file("LOCKED.ASC", "x");
  // Mode 0 stops even the owner from opening the file; removing it in TearDown needs rights on the
  // directory only.
  ASSERT_EQ(chmod("LOCKED.ASC", 0), 0);
  EXPECT_EQ(open_failure("LOCKED.ASC"), FileFailure::ACCESS_DENIED);
}

}  // namespace
}  // namespace kveltar::platform
