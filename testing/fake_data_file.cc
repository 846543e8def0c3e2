// An in-memory data file system for tests.
#include "testing/fake_data_file.h"

#include <algorithm>
#include <utility>

namespace kveltar::platform {
namespace {

// An open fake file: its bytes, and the open count it keeps up to date.
class FakeDataFile final : public DataFile {
 public:
  FakeDataFile(StringByteSource source, int& open_files)
      : source_(std::move(source)), open_files_(open_files) {
    ++open_files_;
  }
  ~FakeDataFile() override { close(); }
  FakeDataFile(const FakeDataFile&) = delete;
  FakeDataFile& operator=(const FakeDataFile&) = delete;

  // The bytes of the file as added.
  ReadResult read() override { return source_.read(); }

  // Marks the file closed, once.
  void close() override {
    if (!open_) return;
    open_ = false;
    --open_files_;
  }

 private:
  StringByteSource source_;
  int& open_files_;
  bool open_ = true;
};

}  // namespace

StringByteSource::StringByteSource(std::string bytes, std::size_t chunk_size,
                                   std::optional<FileFailure> read_failure)
    : bytes_(std::move(bytes)),
      chunk_size_(std::max<std::size_t>(chunk_size, 1)),
      read_failure_(read_failure) {}

ReadResult StringByteSource::read() {
  if (next_ == bytes_.size()) return {{}, read_failure_};
  const std::size_t count = std::min(chunk_size_, bytes_.size() - next_);
  const std::string_view chunk = std::string_view(bytes_).substr(next_, count);
  next_ += count;
  return {chunk, std::nullopt};
}

void FakeFileSystem::add_file(const std::string& name, std::string bytes, std::size_t chunk_size,
                              std::optional<FileFailure> read_failure) {
  entries_[name] = {std::move(bytes), chunk_size, read_failure, std::nullopt};
}

void FakeFileSystem::add_open_failure(const std::string& name, FileFailure failure) {
  entries_[name] = {{}, 0, std::nullopt, failure};
}

OpenResult FakeFileSystem::open_for_reading(std::string_view path) {
  opened_.emplace_back(path);
  const auto entry = entries_.find(path);
  if (entry == entries_.end()) return {nullptr, FileFailure::NOT_FOUND};
  if (entry->second.open_failure) return {nullptr, entry->second.open_failure};
  StringByteSource source(entry->second.bytes, entry->second.chunk_size,
                          entry->second.read_failure);
  return {std::make_unique<FakeDataFile>(std::move(source), open_files_), std::nullopt};
}

}  // namespace kveltar::platform
