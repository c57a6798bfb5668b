#pragma once

#include <cstdint>
#include <span>

namespace qm::archive {

// One compression method's encoder, fed a source chunk by chunk (data/write/item_encoder.h).
// Throws CompressionError when its library refuses.
class ChunkEncoder {
 public:
  virtual ~ChunkEncoder() = default;

  // Compresses `input`; `last` ends the stream. The bytes answered are valid until the next
  // call (a chunk may answer none: the encoder holds them for the next one).
  virtual std::span<std::uint8_t> Compress(std::span<const std::uint8_t> input, bool last) = 0;
  // General purpose flag bits the stream needs in the item's headers (LZMA's end marker).
  virtual std::uint16_t Flags() const { return 0; }
};

}  // namespace qm::archive
