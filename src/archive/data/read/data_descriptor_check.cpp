#include "archive/data/read/data_descriptor_check.h"

#include <array>

#include "archive/format/byte_reader.h"
#include "archive/format/records.h"

namespace qm::archive {

bool DataDescriptorAgrees(platform::Stream& archive, std::int64_t at, std::uint32_t crc) {
  std::array<std::uint8_t, 8> bytes{};
  archive.SetPosition(at);
  if (archive.Read(bytes.data(), bytes.size()) != bytes.size()) return true;
  ByteReader in(bytes.data(), bytes.size());
  const std::uint32_t first = in.U32();
  const std::uint32_t second = in.U32();
  // Without its signature the CRC comes first; a CRC that happens to equal the signature
  // reads right either way.
  return first == crc || (first == sig::kDataDescriptor && second == crc);
}

}  // namespace qm::archive
