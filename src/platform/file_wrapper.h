#pragma once

#include <memory>
#include <utility>

#include "platform/platform.h"

namespace qm::platform {

// Owns another open file and forwards every call to it. Derive from it and override the calls
// a test wants to watch or to fail, as PlatformWrapper does for the platform.
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  File& inner() { return *inner_; }

  std::size_t Read(void* buffer, std::size_t count, std::error_code& error) override {
    return inner_->Read(buffer, count, error);
  }
  std::size_t Write(const void* buffer, std::size_t count, std::error_code& error) override {
    return inner_->Write(buffer, count, error);
  }
  std::int64_t Seek(std::int64_t offset, Origin origin, std::error_code& error) override {
    return inner_->Seek(offset, origin, error);
  }
  std::int64_t Size(std::error_code& error) override { return inner_->Size(error); }
  std::error_code Truncate(std::int64_t size) override { return inner_->Truncate(size); }
  std::error_code Flush() override { return inner_->Flush(); }
  std::error_code SetLastWriteUnixTime(std::int64_t time) override {
    return inner_->SetLastWriteUnixTime(time);
  }
  std::error_code SetLastWriteDosTime(std::uint32_t dos_time) override {
    return inner_->SetLastWriteDosTime(dos_time);
  }
  std::error_code SetAttributes(std::uint32_t attributes,
                                std::optional<std::uint32_t> unix_mode) override {
    return inner_->SetAttributes(attributes, unix_mode);
  }
  std::optional<FileStatus> Status() override { return inner_->Status(); }
  std::error_code SetOwner(std::uint32_t owner, std::uint32_t group) override {
    return inner_->SetOwner(owner, group);
  }

 private:
  std::unique_ptr<File> inner_;
};

}  // namespace qm::platform
