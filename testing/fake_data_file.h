// In-memory test data files, for tests and the fuzz target.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_file.h"

namespace kveltar::platform {

// Fixed bytes handed out chunk_size bytes per read; after the last byte
// comes the physical end, or read_failure when one is given.
class StringByteSource : public ByteSource {
 public:
  explicit StringByteSource(std::string bytes, std::size_t chunk_size = 4096,
                            std::optional<FileFailure> read_failure = std::nullopt);

  // The next chunk_size bytes, then the end or the failure.
  ReadResult read() override;
  // How many bytes have been handed out so far.
  std::size_t bytes_read() const { return next_; }

 private:
  std::string bytes_;
  std::size_t chunk_size_;
  std::optional<FileFailure> read_failure_;
  std::size_t next_ = 0;
};

// Files by name; counts how many are open at a time.
class FakeFileSystem final : public FileSystem {
 public:
  // A file with these bytes (see StringByteSource).
  void add_file(const std::string& name, std::string bytes, std::size_t chunk_size = 4096,
                std::optional<FileFailure> read_failure = std::nullopt);
  // Opening this name fails with failure.
  void add_open_failure(const std::string& name, FileFailure failure);

  // A file that was added, by its bare name (the current directory's) or its
  // path; any other is "File not found".
  OpenResult open_for_reading(std::string_view path) override;
  // "/home/operator" unless set.
  std::string current_folder() override { return current_folder_; }
  // "/usr/share/kveltar" unless set.
  std::string installed_data_folder() override { return installed_data_folder_; }
  void set_current_folder(std::string folder) { current_folder_ = std::move(folder); }
  void set_installed_data_folder(std::string folder) { installed_data_folder_ = std::move(folder); }
  // The paths opened, in order.
  const std::vector<std::string>& opened() const { return opened_; }
  // Files opened and not yet closed or destroyed.
  int open_files() const { return open_files_; }

 private:
  struct Entry {
    std::string bytes;
    std::size_t chunk_size = 0;
    std::optional<FileFailure> read_failure;
    std::optional<FileFailure> open_failure;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  int open_files_ = 0;
  std::string current_folder_ = "/home/operator";
  std::string installed_data_folder_ = "/usr/share/kveltar";
  std::vector<std::string> opened_;
};

}  // namespace kveltar::platform
