#pragma once

#include <cstdint>
#include <memory>

#include "archive/data/codecs/chunk_encoder.h"
#include "archive/data/codecs/stream_decoder.h"

namespace qm::archive {

// The methods whose codecs come from a library: bzip2 (libbz2), LZMA and XZ (liblzma), Zstd
// (libzstd). CMake builds each library's file where the library is installed and a file that
// answers "not built in" where it is not (the Windows cross build), so the rest of the engine
// asks these functions and never the build. Levels are 1 (fastest) to 9 (smallest).

bool Bzip2BuiltIn();
std::unique_ptr<StreamDecoder> MakeBzip2Decoder();
std::unique_ptr<ChunkEncoder> MakeBzip2Encoder(int level);

bool LzmaBuiltIn();
// ZIP's LZMA: a 4-byte header (the encoder's version, the properties' size), the properties,
// then raw LZMA. The item's flag bit 1 says whether the stream ends with an end marker, but
// writers disagree on it, so a decoder given the item's `size` takes the stream as ended after
// `size` bytes, with or without a marker there (negative `size`: the marker must be there).
// It never keeps a dictionary larger than `size`: the whole item fits in that much. The
// encoder always writes the marker (flag bit 1).
std::unique_ptr<StreamDecoder> MakeLzmaDecoder(std::int64_t size);
std::unique_ptr<ChunkEncoder> MakeLzmaEncoder(int level);
std::unique_ptr<StreamDecoder> MakeXzDecoder();
std::unique_ptr<ChunkEncoder> MakeXzEncoder(int level);

bool ZstdBuiltIn();
std::unique_ptr<StreamDecoder> MakeZstdDecoder();
std::unique_ptr<ChunkEncoder> MakeZstdEncoder(int level);

}  // namespace qm::archive
