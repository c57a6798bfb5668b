// Built without libzstd: Zstandard items are refused as a method this build cannot decode.
#include "archive/data/codecs/library_codecs.h"

namespace qm::archive {

bool ZstdBuiltIn() {
  return false;
}

std::unique_ptr<StreamDecoder> MakeZstdDecoder() {
  return nullptr;
}

std::unique_ptr<ChunkEncoder> MakeZstdEncoder(int) {
  return nullptr;
}

}  // namespace qm::archive
