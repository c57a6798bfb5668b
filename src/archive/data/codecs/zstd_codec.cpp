// Zstandard items (method 93) through libzstd.
#include <zstd.h>

#include <algorithm>
#include <array>

#include "archive/data/codecs/growing_output.h"
#include "archive/data/codecs/library_codecs.h"
#include "archive/data/coding_errors.h"

namespace qm::archive {
namespace {

// Holds one ZSTD_DStream for the whole item, and each Decode is a single ZSTD_decompressStream
// call over whatever input and room it is given.
class ZstdDecoder final : public StreamDecoder {
 public:
  ZstdDecoder() : stream_(ZSTD_createDStream()) {
    if (stream_ == nullptr) throw DecompressionError("Cannot start decoding Zstandard data");
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }
  // Copying is deleted because each object owns the raw stream pointer that the destructor frees;
  // a copy would free it twice.
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  Status Decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                std::size_t& took, std::size_t& made) override {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    // Any result that is not an error and not 0 only means the frame goes on, so it is read as
    // kGoing whatever its value.
    const std::size_t rc = ZSTD_decompressStream(stream_, &out, &in);
    took = in.pos;
    made = out.pos;
    if (ZSTD_isError(rc)) return Status::kDamaged;
    // 0: the frame is decoded and all of it has been given out.
    return rc == 0 ? Status::kEnded : Status::kGoing;
  }

 private:
  ZSTD_DStream* stream_;
};

class ZstdEncoder final : public ChunkEncoder {
 public:
  explicit ZstdEncoder(int level) : context_(ZSTD_createCCtx()) {
    // The engine's levels 1 to 9 spread over Zstandard's useful range (1 to 19).
    static constexpr std::array<int, 9> kLevels = {1, 2, 3, 5, 7, 9, 12, 15, 19};
    // Example: level 4 picks index 3, Zstandard level 5; levels outside 1 to 9 are clamped first,
    // so 0 gives 1 and 12 gives 19.
    if (context_ == nullptr ||
        ZSTD_isError(ZSTD_CCtx_setParameter(
            context_, ZSTD_c_compressionLevel,
            kLevels[static_cast<std::size_t>(std::clamp(level, 1, 9) - 1)]))) {
      // Freed here because a constructor that throws never reaches the destructor.
      ZSTD_freeCCtx(context_);
      throw CompressionError("error");
    }
  }
  ~ZstdEncoder() override { ZSTD_freeCCtx(context_); }
  ZstdEncoder(const ZstdEncoder&) = delete;
  ZstdEncoder& operator=(const ZstdEncoder&) = delete;

  // The buffer is cleared on each call, so the returned span is valid only until the next
  // Compress.
  std::span<std::uint8_t> Compress(std::span<const std::uint8_t> input, bool last) override {
    output_.Clear();
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    for (;;) {
      const std::span<std::uint8_t> room = output_.Room();
      ZSTD_outBuffer out{room.data(), room.size(), 0};
      const std::size_t rc =
          ZSTD_compressStream2(context_, &out, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      output_.Grew(out.pos);
      if (ZSTD_isError(rc)) throw CompressionError("error");
      // With ZSTD_e_continue the loop stops once all input is taken, and compressed bytes may stay
      // inside the context. With ZSTD_e_end it stops only when rc is 0, meaning the frame is
      // flushed and closed; in both cases Room grows the buffer whenever it is full.
      if (last ? rc == 0 : in.pos == in.size) break;
    }
    return output_.Bytes();
  }

 private:
  ZSTD_CCtx* context_;
  GrowingOutput output_;
};

}  // namespace

bool ZstdBuiltIn() {
  return true;
}

std::unique_ptr<StreamDecoder> MakeZstdDecoder() {
  return std::make_unique<ZstdDecoder>();
}

std::unique_ptr<ChunkEncoder> MakeZstdEncoder(int level) {
  return std::make_unique<ZstdEncoder>(level);
}

}  // namespace qm::archive
