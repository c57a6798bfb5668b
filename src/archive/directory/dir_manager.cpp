#include "archive/directory/dir_manager.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "archive/format/stream_reader.h"

namespace qm::archive {

DirManager::DirManager(platform::Stream& stream, bool create, DirSettings settings)
    : archive_stream_(&stream), create_(create), settings_(std::move(settings)) {
  ResetCentralDirEnd();
  // A new archive starts on its first volume; placing a self-extractor stub in front of it
  // (SFXStub) belongs to the volume logic and joins it there.
}

void DirManager::ResetCentralDirEnd() {
  central_dir_end_ = ZipCentralDirEnd{};
  central_dir_end_.signature = settings_.zip_format ? sig::kCentralDirEnd : sig::kAltCentralDirEnd;
  CDir.SetCount(0);
}

std::int64_t DirManager::FindCentralDirEnd(std::uint32_t signature) {
  archive_comment_.clear();
  central_dir_end_ = ZipCentralDirEnd{};
  central_dir_end_.signature = 0;
  platform::Stream& stream = *archive_stream_;
  const std::int64_t size = stream.Size();
  const std::int64_t length = std::min(size, kEndSearchLength);
  if (length < static_cast<std::int64_t>(ZipCentralDirEnd::kEncodedLength)) return -1;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(length));
  const std::int64_t base = size - length;
  if (!ReadAt(stream, base, tail.data(), tail.size())) return -1;

  // Candidates nearest the end first. A record whose comment reaches exactly to the end is
  // taken at once: that rejects signature bytes inside a comment. Archives are also sent with
  // bytes behind the record (padding, a comment length one short, a signature appended by a
  // signing tool), which every other reader accepts: the nearest record whose comment fits and
  // whose directory checks out is taken then.
  const std::uint8_t s0 = static_cast<std::uint8_t>(signature);
  const std::uint8_t s1 = static_cast<std::uint8_t>(signature >> 8);
  const std::uint8_t s2 = static_cast<std::uint8_t>(signature >> 16);
  const std::uint8_t s3 = static_cast<std::uint8_t>(signature >> 24);
  // An empty directory proves least (a run of zeros after a signature reads as one): it is
  // taken only when no record with entries checks out.
  std::optional<std::size_t> exact;
  std::optional<std::size_t> trailed;
  std::optional<std::size_t> trailed_empty;
  for (std::int64_t i = length - 1; i >= 3; --i) {
    const auto at = static_cast<std::size_t>(i);
    if (tail[at] != s3 || tail[at - 1] != s2 || tail[at - 2] != s1 || tail[at - 3] != s0) continue;
    const std::size_t start = at - 3;
    const std::size_t after = tail.size() - start;
    if (after < ZipCentralDirEnd::kEncodedLength) continue;
    ByteReader in(tail.data() + start, ZipCentralDirEnd::kEncodedLength);
    ZipCentralDirEnd record;
    record.DecodeFrom(in);
    const std::size_t behind = after - ZipCentralDirEnd::kEncodedLength;
    if (record.commentLength == behind) {
      exact = start;
      break;
    }
    std::optional<std::size_t>& slot = record.entriesCentralDir == 0 ? trailed_empty : trailed;
    if (!slot && record.commentLength < behind &&
        EndRecordChecksOut(record, base + static_cast<std::int64_t>(start))) {
      slot = start;
    }
  }
  const std::optional<std::size_t> found = exact ? exact : trailed ? trailed : trailed_empty;
  if (!found) return -1;
  ByteReader in(tail.data() + *found, ZipCentralDirEnd::kEncodedLength);
  central_dir_end_.DecodeFrom(in);
  const auto* comment = tail.data() + *found + ZipCentralDirEnd::kEncodedLength;
  archive_comment_.assign(reinterpret_cast<const char*>(comment), central_dir_end_.commentLength);
  return base + static_cast<std::int64_t>(*found);
}

bool DirManager::EndRecordChecksOut(const ZipCentralDirEnd& record, std::int64_t at) {
  platform::Stream& stream = *archive_stream_;
  std::array<std::uint8_t, 4> bytes{};
  auto signature_at = [&](std::int64_t offset) {
    if (offset < 0 || !ReadAt(stream, offset, bytes.data(), bytes.size())) return 0u;
    return ByteReader(bytes.data(), bytes.size()).U32();
  };
  // Zip64 values stand in the records before this one: their locator must be there.
  const bool escaped = record.entriesCentralDir == kEscape16 ||
                       record.centralDirSize == kEscape32 || record.offsetStartDir == kEscape32;
  if (escaped) {
    const auto locator = static_cast<std::int64_t>(Zip64CentralDirEndLocator::kEncodedLength);
    return signature_at(at - locator) == sig::kZip64CentralDirEndLocator;
  }
  // The last volume of a set: the directory may start on an earlier one, out of reach here.
  if (record.diskNumber != 0 || record.startDiskNumber != 0) return true;
  const std::int64_t directory = at - static_cast<std::int64_t>(record.centralDirSize);
  if (directory < 0 || record.offsetStartDir > static_cast<std::uint64_t>(directory)) return false;
  if (record.entriesCentralDir == 0) return record.centralDirSize == 0;
  const std::uint32_t first = signature_at(directory);
  return first == sig::kCentralDir || first == sig::kAltCentralDir;
}

bool DirManager::HasCentralDirEnd() {
  const bool found =
      FindCentralDirEnd(settings_.zip_format ? sig::kCentralDirEnd : sig::kAltCentralDirEnd) >= 0;
  return found || settings_.open_corrupted_archives;
}

void DirManager::TakeRollbackCopy() {
  RBCDir.Assign(CDir);
  rollback_end_ = EndRecords{archive_comment_, zip64_locator_, zip64_central_dir_end_,
                             central_dir_end_, zip64_,         central_dir_offset_};
}

void DirManager::RestoreRollbackCopy() {
  CDir.Assign(RBCDir);
  archive_comment_ = rollback_end_.archive_comment;
  zip64_locator_ = rollback_end_.zip64_locator;
  zip64_central_dir_end_ = rollback_end_.zip64_central_dir_end;
  central_dir_end_ = rollback_end_.central_dir_end;
  zip64_ = rollback_end_.zip64;
  central_dir_offset_ = rollback_end_.central_dir_offset;
}

bool DirManager::IsSFXArchive() const {
  return CDir.Count() > 0 && CDir.GetItem(0).CentralDir.relOffsetLH != 0;
}

bool DirManager::IsEncrypted() const {
  return CDir.Count() > 0 && CDir.GetItem(0).IsEncrypted();
}

}  // namespace qm::archive
