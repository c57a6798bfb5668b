// bzip2 items (method 12) through libbz2.
#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "archive/data/codecs/growing_output.h"
#include "archive/data/codecs/library_codecs.h"
#include "archive/data/coding_errors.h"

namespace qm::archive {
namespace {

// libbz2 counts in unsigned int; the stages never hand it more than a few MiB at once.
unsigned int Count(std::size_t size) {
  // Sizes above UINT_MAX are cut to UINT_MAX, so libbz2 is never handed a count that wraps.
  return static_cast<unsigned int>(std::min<std::size_t>(size, UINT_MAX));
}

// Decodes one bzip2 stream through a single libbz2 stream whose state carries over from one Decode
// call to the next.
class Bzip2Decoder final : public StreamDecoder {
 public:
  Bzip2Decoder() {
    // The zeros ask libbz2 for no diagnostic output and for its faster, larger-memory decoder
    // rather than the small one.
    const int rc = BZ2_bzDecompressInit(&stream_, 0, 0);
    if (rc != BZ_OK) {
      throw DecompressionError("Cannot start decoding bzip2 data: libbz2 error " +
                               std::to_string(rc));
    }
  }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }
  // Copies are refused because two copies would end the same libbz2 stream twice.
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  Status Decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                std::size_t& took, std::size_t& made) override {
    // libbz2 only reads through next_in; its type lacks the const.
    stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    stream_.avail_in = Count(input.size());
    stream_.next_out = reinterpret_cast<char*>(output.data());
    stream_.avail_out = Count(output.size());
    const int rc = BZ2_bzDecompress(&stream_);
    // The counts are what libbz2 left unused: 100 bytes offered with avail_in left at 30 gives
    // took = 70.
    took = input.size() - stream_.avail_in;
    made = output.size() - stream_.avail_out;
    if (rc == BZ_STREAM_END) return Status::kEnded;
    // Any other code, such as a data or magic error, marks the item damaged.
    return rc == BZ_OK ? Status::kGoing : Status::kDamaged;
  }

 private:
  bz_stream stream_{};
};

class Bzip2Encoder final : public ChunkEncoder {
 public:
  explicit Bzip2Encoder(int level) {
    // bzip2's own levels are its block sizes, 100 to 900 kB.
    if (BZ2_bzCompressInit(&stream_, std::clamp(level, 1, 9), 0, 0) != BZ_OK) {
      throw CompressionError("error");
    }
  }
  ~Bzip2Encoder() override { BZ2_bzCompressEnd(&stream_); }
  Bzip2Encoder(const Bzip2Encoder&) = delete;
  Bzip2Encoder& operator=(const Bzip2Encoder&) = delete;

  std::span<std::uint8_t> Compress(std::span<const std::uint8_t> input, bool last) override {
    // The output is cleared on each call, which is why the bytes answered last only until the next
    // call.
    output_.Clear();
    // With nothing to take, libbz2 answers a run step with an error.
    if (input.empty() && !last) return output_.Bytes();
    stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    stream_.avail_in = Count(input.size());
    for (;;) {
      const std::span<std::uint8_t> room = output_.Room();
      stream_.next_out = reinterpret_cast<char*>(room.data());
      stream_.avail_out = Count(room.size());
      // BZ_FINISH loops until BZ_STREAM_END, draining every buffered byte; BZ_RUN stops at 527
      // once the input is consumed, possibly with no output yet.
      const int rc = BZ2_bzCompress(&stream_, last ? BZ_FINISH : BZ_RUN);
      output_.Grew(room.size() - stream_.avail_out);
      if (rc == BZ_STREAM_END) break;
      if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK) throw CompressionError("error");
      if (!last && stream_.avail_in == 0) break;
    }
    return output_.Bytes();
  }

 private:
  bz_stream stream_{};
  GrowingOutput output_;
};

}  // namespace

bool Bzip2BuiltIn() {
  return true;
}

std::unique_ptr<StreamDecoder> MakeBzip2Decoder() {
  return std::make_unique<Bzip2Decoder>();
}

// The level is passed through unchanged; the encoder clamps it to the range 1 to 9.
std::unique_ptr<ChunkEncoder> MakeBzip2Encoder(int level) {
  return std::make_unique<Bzip2Encoder>(level);
}

}  // namespace qm::archive
