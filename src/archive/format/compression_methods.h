#pragma once

#include <cstdint>
#include <string>

namespace qm::archive {

// The name of compression method `method` as listings and messages show it: "Store",
// "Deflate", "BZip2", "LZMA", "XZ", "Zstd", "PPMd" and the other registered numbers by their
// names; any other number as "method N".
std::string CompressionMethodName(std::uint16_t method);

}  // namespace qm::archive
