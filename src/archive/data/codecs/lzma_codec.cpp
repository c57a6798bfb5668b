// LZMA (method 14) and XZ (method 95) items through liblzma.
#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "archive/data/codecs/growing_output.h"
#include "archive/data/codecs/library_codecs.h"
#include "archive/data/coding_errors.h"
#include "archive/format/records.h"

namespace qm::archive {
namespace {

// What an XZ item may make the decoder hold: far more than any preset needs (xz -9 needs
// 65 MiB), far less than a forged header could ask for.
constexpr std::uint64_t kXzMemoryLimit = 1ull << 30;
// ZIP's header in front of the LZMA properties: two version bytes, the properties' size.
constexpr std::size_t kLzmaHeaderSize = 4;
constexpr std::size_t kLzmaPropertiesSize = 5;

// One step of a liblzma stream, as a StreamDecoder's answer.
StreamDecoder::Status Step(lzma_stream& stream, std::span<const std::uint8_t> input,
                           std::span<std::uint8_t> output, std::size_t& took, std::size_t& made) {
  stream.next_in = input.data();
  stream.avail_in = input.size();
  stream.next_out = output.data();
  stream.avail_out = output.size();
  const lzma_ret rc = lzma_code(&stream, LZMA_RUN);
  took += input.size() - stream.avail_in;
  made += output.size() - stream.avail_out;
  if (rc == LZMA_STREAM_END) return StreamDecoder::Status::kEnded;
  // No progress possible with what was given: more input is wanted.
  if (rc == LZMA_OK || rc == LZMA_BUF_ERROR) return StreamDecoder::Status::kGoing;
  return StreamDecoder::Status::kDamaged;
}

class LibraryStream {
 public:
  LibraryStream() = default;
  ~LibraryStream() { lzma_end(&stream_); }
  LibraryStream(const LibraryStream&) = delete;
  LibraryStream& operator=(const LibraryStream&) = delete;

  lzma_stream& Get() { return stream_; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

class XzDecoder final : public StreamDecoder {
 public:
  XzDecoder() {
    const lzma_ret rc = lzma_stream_decoder(&stream_.Get(), kXzMemoryLimit, 0);
    if (rc != LZMA_OK) {
      throw DecompressionError("Cannot start decoding XZ data: liblzma error " +
                               std::to_string(rc));
    }
  }

  Status Decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                std::size_t& took, std::size_t& made) override {
    took = 0;
    made = 0;
    return Step(stream_.Get(), input, output, took, made);
  }

 private:
  LibraryStream stream_;
};

class LzmaDecoder final : public StreamDecoder {
 public:
  explicit LzmaDecoder(std::int64_t size) : size_(size) {}

  Status Decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                std::size_t& took, std::size_t& made) override {
    took = 0;
    made = 0;
    if (!started_) {
      // The header may come in pieces.
      const std::size_t n = std::min(header_.size() - header_used_, input.size());
      std::copy_n(input.begin(), n, header_.begin() + static_cast<std::ptrdiff_t>(header_used_));
      header_used_ += n;
      took = n;
      if (header_used_ < header_.size()) return Status::kGoing;
      if (!Start()) return Status::kDamaged;
      started_ = true;
    }
    return Step(stream_.Get(), input.subspan(took), output, took, made);
  }

 private:
  bool Start() {
    const auto properties_size = static_cast<std::size_t>(header_[2] | (header_[3] << 8));
    if (properties_size != kLzmaPropertiesSize) return false;
    lzma_filter filter{.id = LZMA_FILTER_LZMA1, .options = nullptr};
    if (lzma_properties_decode(&filter, nullptr, header_.data() + kLzmaHeaderSize,
                               kLzmaPropertiesSize) != LZMA_OK) {
      return false;
    }
    options_ = *static_cast<lzma_options_lzma*>(filter.options);
    free(filter.options);  // allocated by liblzma with malloc (no allocator given)
    if (size_ >= 0) {
      // The item needs no dictionary larger than itself: a forged size asks for no memory.
      if (size_ < static_cast<std::int64_t>(options_.dict_size)) {
        options_.dict_size =
            std::max(static_cast<std::uint32_t>(size_), std::uint32_t{LZMA_DICT_SIZE_MIN});
      }
      options_.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
      lzma_set_ext_size(options_, static_cast<std::uint64_t>(size_));
    } else {
      // Without a size the dictionary the header asks for is bounded by the memory XZ's
      // decoder may take: a forged header would have it allocate up to 4 GiB. A stream that
      // really reaches further back than that fails as damaged, never decodes wrongly.
      options_.dict_size =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(options_.dict_size, kXzMemoryLimit));
      options_.ext_flags = 0;
      lzma_set_ext_size(options_, UINT64_MAX);
    }
    const std::array<lzma_filter, 2> chain = {{{.id = LZMA_FILTER_LZMA1EXT, .options = &options_},
                                               {.id = LZMA_VLI_UNKNOWN, .options = nullptr}}};
    return lzma_raw_decoder(&stream_.Get(), chain.data()) == LZMA_OK;
  }

  std::int64_t size_;
  std::array<std::uint8_t, kLzmaHeaderSize + kLzmaPropertiesSize> header_{};
  std::size_t header_used_ = 0;
  bool started_ = false;
  lzma_options_lzma options_{};
  LibraryStream stream_;
};

// Runs `stream` over one chunk into `output`, finishing the stream with the last.
std::span<std::uint8_t> Encode(lzma_stream& stream, GrowingOutput& output,
                               std::span<const std::uint8_t> input, bool last) {
  stream.next_in = input.data();
  stream.avail_in = input.size();
  for (;;) {
    const std::span<std::uint8_t> room = output.Room();
    stream.next_out = room.data();
    stream.avail_out = room.size();
    const lzma_ret rc = lzma_code(&stream, last ? LZMA_FINISH : LZMA_RUN);
    output.Grew(room.size() - stream.avail_out);
    if (rc == LZMA_STREAM_END) break;
    if (rc != LZMA_OK) throw CompressionError("error");
    if (!last && stream.avail_in == 0) break;
  }
  return output.Bytes();
}

class XzEncoder final : public ChunkEncoder {
 public:
  explicit XzEncoder(int level) {
    const auto preset = static_cast<std::uint32_t>(std::clamp(level, 1, 9));
    if (lzma_easy_encoder(&stream_.Get(), preset, LZMA_CHECK_CRC64) != LZMA_OK) {
      throw CompressionError("error");
    }
  }

  std::span<std::uint8_t> Compress(std::span<const std::uint8_t> input, bool last) override {
    output_.Clear();
    return Encode(stream_.Get(), output_, input, last);
  }

 private:
  LibraryStream stream_;
  GrowingOutput output_;
};

class LzmaEncoder final : public ChunkEncoder {
 public:
  explicit LzmaEncoder(int level) {
    if (lzma_lzma_preset(&options_, static_cast<std::uint32_t>(std::clamp(level, 1, 9)))) {
      throw CompressionError("error");
    }
    const std::array<lzma_filter, 2> chain = {{{.id = LZMA_FILTER_LZMA1, .options = &options_},
                                               {.id = LZMA_VLI_UNKNOWN, .options = nullptr}}};
    header_[0] = LZMA_VERSION_MAJOR;
    header_[1] = LZMA_VERSION_MINOR;
    header_[2] = kLzmaPropertiesSize;
    header_[3] = 0;
    if (lzma_properties_encode(chain.data(), header_.data() + kLzmaHeaderSize) != LZMA_OK ||
        lzma_raw_encoder(&stream_.Get(), chain.data()) != LZMA_OK) {
      throw CompressionError("error");
    }
  }

  std::span<std::uint8_t> Compress(std::span<const std::uint8_t> input, bool last) override {
    output_.Clear();
    if (!header_written_) {
      const std::span<std::uint8_t> room = output_.Room();
      std::copy(header_.begin(), header_.end(), room.begin());
      output_.Grew(header_.size());
      header_written_ = true;
    }
    return Encode(stream_.Get(), output_, input, last);
  }
  // liblzma's raw LZMA encoder always ends the stream with the marker.
  std::uint16_t Flags() const override { return gpf::kLzmaEndMarker; }

 private:
  lzma_options_lzma options_{};
  std::array<std::uint8_t, kLzmaHeaderSize + kLzmaPropertiesSize> header_{};
  bool header_written_ = false;
  LibraryStream stream_;
  GrowingOutput output_;
};

}  // namespace

bool LzmaBuiltIn() {
  return true;
}

std::unique_ptr<StreamDecoder> MakeLzmaDecoder(std::int64_t size) {
  return std::make_unique<LzmaDecoder>(size);
}

std::unique_ptr<ChunkEncoder> MakeLzmaEncoder(int level) {
  return std::make_unique<LzmaEncoder>(level);
}

std::unique_ptr<StreamDecoder> MakeXzDecoder() {
  return std::make_unique<XzDecoder>();
}

std::unique_ptr<ChunkEncoder> MakeXzEncoder(int level) {
  return std::make_unique<XzEncoder>(level);
}

}  // namespace qm::archive
