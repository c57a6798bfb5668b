#include "archive/format/compression_methods.h"

#include <array>
#include <string_view>
#include <utility>

namespace qm::archive {
namespace {

// Every method number the ZIP format has registered, so that a listing can say what an item
// is even where the engine cannot decode it.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 23> kNames = {{
    {0, "Store"},        {1, "Shrink"},  {2, "Reduce:1"}, {3, "Reduce:2"}, {4, "Reduce:3"},
    {5, "Reduce:4"},     {6, "Implode"}, {7, "Tokenize"}, {8, "Deflate"},  {9, "Deflate64"},
    {10, "DCL-Implode"}, {12, "BZip2"},  {14, "LZMA"},    {16, "CMPSC"},   {18, "TERSE"},
    {19, "LZ77"},        {20, "Zstd"},  // an early number for Zstandard, before 93 was assigned
    {93, "Zstd"},        {94, "MP3"},    {95, "XZ"},      {96, "JPEG"},    {97, "WavPack"},
    {98, "PPMd"},
}};

}  // namespace

std::string CompressionMethodName(std::uint16_t method) {
  for (const auto& [number, name] : kNames) {
    if (number == method) return std::string(name);
  }
  if (method == 99) return "AES";
  return "method " + std::to_string(method);
}

}  // namespace qm::archive
