// Built without libbz2: bzip2 items are refused as a method this build cannot decode.
#include "archive/data/codecs/library_codecs.h"

namespace qm::archive {

bool Bzip2BuiltIn() {
  return false;
}

std::unique_ptr<StreamDecoder> MakeBzip2Decoder() {
  return nullptr;
}

std::unique_ptr<ChunkEncoder> MakeBzip2Encoder(int) {
  return nullptr;
}

}  // namespace qm::archive
