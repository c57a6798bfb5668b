#include "archive/directory/host_metadata.h"

#include <array>

#include "archive/format/byte_reader.h"
#include "archive/format/extra_fields.h"

namespace qm::archive {
namespace {

constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kRegularFile = 0100000;
constexpr std::uint32_t kSymbolicLink = 0120000;

std::optional<std::uint32_t> UnixMode(const DirItem& item) {
  if ((item.CentralDir.versionMadeBy >> 8) != kHostUnix) return std::nullopt;
  const std::uint32_t mode = item.CentralDir.externalAttr >> 16;
  // No mode at all is what DOS-minded writers leave: nothing to restore then.
  if (mode == 0) return std::nullopt;
  return mode;
}

// FILETIME ticks (100 ns since 1601) to Unix seconds, rounded down; nothing for 0, which
// writers leave for a time they do not have.
std::optional<std::int64_t> FileTimeToUnix(std::uint64_t ticks) {
  if (ticks == 0) return std::nullopt;
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  constexpr std::int64_t kEpochOffsetSeconds = 11'644'473'600;
  const auto seconds = static_cast<std::int64_t>(ticks / kTicksPerSecond);
  return seconds - kEpochOffsetSeconds;
}

template <typename Block>
std::optional<Block> Decode(const ExtraFieldDataBlock& block) {
  ByteReader in(block.data.data(), block.data.size());
  Block value;
  if (!value.DecodeFrom(in)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> TimeOf(const ExtraFieldDataBlock& block) {
  switch (block.headerID) {
    case extra_id::kExtendedTimestamp:
      if (auto stamp = Decode<ExtendedTimestamp>(block); stamp && stamp->modTime)
        return *stamp->modTime;
      return std::nullopt;
    case extra_id::kNtfsTimes:
      if (auto ntfs = Decode<NtfsTimes>(block)) return FileTimeToUnix(ntfs->modTime);
      return std::nullopt;
    // Taken as signed 32-bit seconds, as those of the extended timestamp are.
    case extra_id::kInfoZipUnixOld:
      if (auto old = Decode<InfoZipUnixOld>(block)) return static_cast<std::int32_t>(old->modTime);
      return std::nullopt;
    case extra_id::kPkwareUnix:
      if (auto pkware = Decode<PkwareUnix>(block))
        return static_cast<std::int32_t>(pkware->modTime);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::uint32_t> UnixPermissions(const DirItem& item) {
  const auto mode = UnixMode(item);
  if (!mode) return std::nullopt;
  const std::uint32_t type = *mode & kTypeMask;
  if (type != 0 && type != kRegularFile) return std::nullopt;
  return *mode & 0777;
}

bool IsUnixSymlink(const DirItem& item) {
  const auto mode = UnixMode(item);
  return mode && (*mode & kTypeMask) == kSymbolicLink;
}

std::optional<std::int64_t> ExactModificationTime(const DirItem& item) {
  // The extended timestamp first, as before these blocks were read; then the NTFS block (as
  // exact, finer even); the two Unix blocks are the oldest forms.
  constexpr std::array kPreference = {extra_id::kExtendedTimestamp, extra_id::kNtfsTimes,
                                      extra_id::kInfoZipUnixOld, extra_id::kPkwareUnix};
  for (const std::uint16_t id : kPreference) {
    for (const ExtraFieldDataBlock& block : item.Record().ExtraFields) {
      if (block.headerID != id) continue;
      if (auto time = TimeOf(block)) return time;
    }
  }
  return std::nullopt;
}

}  // namespace qm::archive
