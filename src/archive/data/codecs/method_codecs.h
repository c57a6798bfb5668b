#pragma once

#include <cstdint>
#include <memory>

#include "archive/data/codecs/chunk_encoder.h"
#include "archive/data/codecs/stream_decoder.h"

namespace qm::archive {

// Which compression methods this build decodes and encodes, and their codecs. Stored and
// deflated items have stages of their own (StoredStage, InflateStage, DeflateStage); these
// cover the rest.

// Stored, deflate, Deflate64, and each library method built in.
bool CanDecode(std::uint16_t method);
// Stored, deflate, and each library method built in.
bool CanEncode(std::uint16_t method);

// The method an item whose entry records `method` is compressed with when its mode asks for
// compression: `method` where this build writes it, deflate for stored and anything else.
std::uint16_t CompressingMethodOf(std::uint16_t method);

// The decoder of `method` for an item of `size` bytes when decoded (negative: not known). Null for
// stored, deflate and any method this build cannot decode.
std::unique_ptr<StreamDecoder> MakeMethodDecoder(std::uint16_t method, std::int64_t size);
// The encoder of `method` at `level` (1 to 9). Null for stored, deflate and any method this
// build cannot encode.
std::unique_ptr<ChunkEncoder> MakeMethodEncoder(std::uint16_t method, int level);

}  // namespace qm::archive
