// libFuzzer target for the decoders of the methods beside deflate (Deflate64, bzip2, LZMA,
// XZ, Zstandard) on their own. The first byte chooses: bits 0 to 2 the method (by its place in
// kMethods), bits 3 to 6 the output's size, bit 7 an item size not known (LZMA then needs its
// end marker). The rest is the stream, fed in pieces whose sizes the stream's own bytes
// choose; no more output is taken than an item could have.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "archive/data/codecs/method_codecs.h"

namespace {

constexpr std::uint16_t kMethods[] = {9, 12, 14, 93, 95};
constexpr std::size_t kOutputCap = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const std::uint16_t method = kMethods[(choice & 7) % std::size(kMethods)];
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  try {
    std::unique_ptr<qm::archive::StreamDecoder> decoder =
        qm::archive::MakeMethodDecoder(method, choice & 0x80 ? -1 : 4096);
    if (!decoder) return 0;
    std::vector<std::uint8_t> output(1 + ((choice >> 3) & 0x0F) * 257u);
    std::size_t made_total = 0;
    std::size_t at = 0;
    for (int steps = 0; steps < 100000 && made_total < kOutputCap; ++steps) {
      const std::size_t piece = at < stream.size() ? 1 + stream[at] % 512 : 0;
      const auto input = stream.subspan(at, std::min(piece, stream.size() - at));
      std::size_t took = 0;
      std::size_t made = 0;
      const auto status = decoder->Decode(input, output, took, made);
      if (took > input.size() || made > output.size()) __builtin_trap();
      at += took;
      made_total += made;
      if (status != qm::archive::StreamDecoder::Status::kGoing) break;
      if (input.empty() && made < output.size()) break;
    }
  } catch (const std::exception&) {
    // A library that will not start is refused, not a crash.
  }
  return 0;
}
