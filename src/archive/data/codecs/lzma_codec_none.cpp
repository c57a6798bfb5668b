// Built without liblzma: LZMA and XZ items are refused as methods this build cannot decode.
#include "archive/data/codecs/library_codecs.h"

namespace qm::archive {

bool LzmaBuiltIn() {
  return false;
}

std::unique_ptr<StreamDecoder> MakeLzmaDecoder(std::int64_t) {
  return nullptr;
}

std::unique_ptr<ChunkEncoder> MakeLzmaEncoder(int) {
  return nullptr;
}

std::unique_ptr<StreamDecoder> MakeXzDecoder() {
  return nullptr;
}

std::unique_ptr<ChunkEncoder> MakeXzEncoder(int) {
  return nullptr;
}

}  // namespace qm::archive
