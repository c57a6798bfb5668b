/*
 * Tells which compression methods this build can decode and encode, and hands out codecs for the
 * methods that have no stage of their own. CanDecode accepts Deflate64, which the engine decodes
 * itself, plus everything CanEncode accepts. CanEncode asks the library files whether bzip2,
 * LZMA/XZ or Zstd were built in. The Make functions return null for stored, deflate and unknown
 * methods, and a library method that was not built in also gives null, so callers check CanDecode
 * or CanEncode first.
 */
#include "archive/data/codecs/method_codecs.h"

#include "archive/data/codecs/deflate64_decoder.h"
#include "archive/data/codecs/library_codecs.h"
#include "archive/format/records.h"

namespace qm::archive {

bool CanDecode(std::uint16_t method) {
  switch (method) {
    case method::kStored:
    case method::kDeflated:
    case method::kDeflate64:
      return true;
    default:
      return CanEncode(method);
  }
}

bool CanEncode(std::uint16_t method) {
  switch (method) {
    case method::kStored:
    case method::kDeflated:
      return true;
    case method::kBzip2:
      return Bzip2BuiltIn();
    case method::kLzma:
    case method::kXz:
      return LzmaBuiltIn();
    case method::kZstd:
      return ZstdBuiltIn();
    default:
      return false;
  }
}

// Example: a stored entry, or an LZMA entry in a build without liblzma, gets deflate; a Zstd entry
// in a build with libzstd keeps Zstd.
std::uint16_t CompressingMethodOf(std::uint16_t method) {
  return method != method::kStored && CanEncode(method) ? method : method::kDeflated;
}

std::unique_ptr<StreamDecoder> MakeMethodDecoder(std::uint16_t method, std::int64_t size) {
  switch (method) {
    case method::kDeflate64:
      return std::make_unique<Deflate64Decoder>();
    case method::kBzip2:
      return MakeBzip2Decoder();
    case method::kLzma:
      return MakeLzmaDecoder(size);
    case method::kXz:
      return MakeXzDecoder();
    case method::kZstd:
      return MakeZstdDecoder();
    default:
      return nullptr;
  }
}

std::unique_ptr<ChunkEncoder> MakeMethodEncoder(std::uint16_t method, int level) {
  switch (method) {
    case method::kBzip2:
      return MakeBzip2Encoder(level);
    case method::kLzma:
      return MakeLzmaEncoder(level);
    case method::kXz:
      return MakeXzEncoder(level);
    case method::kZstd:
      return MakeZstdEncoder(level);
    default:
      return nullptr;
  }
}

}  // namespace qm::archive
