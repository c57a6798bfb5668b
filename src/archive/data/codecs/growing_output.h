#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qm::archive {

// An encoder's output for one chunk: the library writes into Room(), the encoder records what
// it wrote with Grew(), and the buffer doubles whenever it is full, so that a chunk of any
// size compresses in one call.
class GrowingOutput {
 public:
  void Clear() { used_ = 0; }
  std::span<std::uint8_t> Room() {
    if (used_ == bytes_.size()) bytes_.resize(bytes_.size() * 2 + 0x10000);
    return std::span(bytes_).subspan(used_);
  }
  void Grew(std::size_t count) { used_ += count; }
  std::span<std::uint8_t> Bytes() { return std::span(bytes_.data(), used_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
};

}  // namespace qm::archive
