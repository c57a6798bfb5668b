#pragma once

#include <cstdint>

#include "platform/stream.h"

namespace qm::archive {

// Whether the data descriptor at `at` (behind an item's data, with or without its signature)
// gives `crc`, the CRC the directory records. A descriptor the stream does not hold whole is
// not held against the item: only one that is there and says otherwise is damage.
bool DataDescriptorAgrees(platform::Stream& archive, std::int64_t at, std::uint32_t crc);

}  // namespace qm::archive
