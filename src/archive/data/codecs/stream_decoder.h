#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::archive {

// One compression method's decoder, fed an item's compressed bytes piece by piece. The
// decoding stage (data/read/decode_stage.h) drives it as it drives zlib for deflate.
class StreamDecoder {
 public:
  enum class Status {
    kGoing,    // more input or more room goes on with the stream
    kEnded,    // the stream is through; later input is not part of it
    kDamaged,  // the data is not a stream of this method, or asks more than is allowed
  };

  virtual ~StreamDecoder() = default;

  // Decodes from `input` into `output`; `took` and `made` say how much of each went. A
  // decoder may keep input it took and make its output on a later call (with empty input).
  virtual Status Decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                        std::size_t& took, std::size_t& made) = 0;
};

}  // namespace qm::archive
