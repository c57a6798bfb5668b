/*
 * Splits a raw extra field into blocks keyed by header ID, writes the blocks back or measures
 * them, and decodes or encodes the data of each known block type through ByteReader and
 * ByteWriter. The decoders are lenient with short input: most read their fixed part, check
 * in.ok(), then take optional values only while enough bytes remain. Values that are missing keep
 * whatever the struct already held.
 */
#include "archive/format/extra_fields.h"

#include <algorithm>

namespace qm::archive {

std::vector<ExtraFieldDataBlock> SplitExtraField(std::span<const std::uint8_t> field) {
  std::vector<ExtraFieldDataBlock> blocks;
  ByteReader in(field);
  while (in.remaining() > 0) {
    // A trailing fragment too short for a block header is padding or damage; it is dropped so
    // that a rewritten extra field stays well formed.
    if (in.remaining() < ExtraFieldDataBlock::kHeaderLength) break;
    ExtraFieldDataBlock block;
    block.headerID = in.U16();
    const std::uint16_t claimed = in.U16();
    // For example, a block claiming 10 bytes with only 5 left keeps those 5, and dataSize records
    // 5, so the field ends after this block.
    const auto size = static_cast<std::uint16_t>(std::min<std::size_t>(claimed, in.remaining()));
    const auto bytes = in.View(size);
    block.dataSize = size;
    block.data.assign(bytes.begin(), bytes.end());
    blocks.push_back(std::move(block));
  }
  return blocks;
}

void EncodeExtraField(const std::vector<ExtraFieldDataBlock>& blocks, ByteWriter& out) {
  for (const auto& block : blocks) {
    out.U16(block.headerID);
    out.U16(static_cast<std::uint16_t>(block.data.size()));
    out.Bytes(block.data.data(), block.data.size());
  }
}

std::size_t ExtraFieldLength(const std::vector<ExtraFieldDataBlock>& blocks,
                             std::optional<std::uint16_t> skipped_id) {
  std::size_t length = 0;
  for (const auto& block : blocks) {
    // With no skipped_id, the comparison against an empty optional is always unequal, so every
    // block is counted.
    if (block.headerID != skipped_id) length += block.EncodedLength();
  }
  return length;
}

void Zip64ExtendedInfo::DecodeFrom(ByteReader& in, Zip64Fields present) {
  auto take64 = [&in](std::uint64_t& target) {
    // Once a value is short, the rest of the block is skipped, so later values are not read
    // either. Given 12 bytes with both sizes present, uncompSize is read and compSize keeps its
    // old value.
    if (in.remaining() >= 8) {
      target = in.U64();
    } else {
      in.Skip(in.remaining());
    }
  };
  if (present.uncompSize) take64(uncompSize);
  if (present.compSize) take64(compSize);
  if (present.relOffsetLH) take64(relOffsetLH);
  if (present.diskNumberStart && in.remaining() >= 4) diskNumberStart = in.U32();
}

void Zip64ExtendedInfo::EncodeTo(ByteWriter& out, Zip64Fields present) const {
  if (present.uncompSize) out.U64(uncompSize);
  if (present.compSize) out.U64(compSize);
  if (present.relOffsetLH) out.U64(relOffsetLH);
  if (present.diskNumberStart) out.U32(diskNumberStart);
}

void AesExtraField::DecodeFrom(ByteReader& in) {
  vendorVersion = in.U16();
  vendorId = in.U16();
  strength = in.U8();
  actualCompMethod = in.U16();
}

void AesExtraField::EncodeTo(ByteWriter& out) const {
  out.U16(vendorVersion);
  out.U16(vendorId);
  out.U8(strength);
  out.U16(actualCompMethod);
}

bool UnicodeExtendedInfo::DecodeFrom(ByteReader& in) {
  FAdditionalSignature = in.U32();
  if (!in.ok() || FAdditionalSignature != kSignature) return false;
  const std::uint32_t count = in.U32();
  // Dividing by 2 checks the claim before allocating: with 6 bytes left, a count of at most 3 is
  // accepted. On failure FName is untouched.
  if (!in.ok() || count > in.remaining() / 2) return false;
  std::u16string name(count, u'\0');
  for (auto& c : name) c = in.U16();
  FName = std::move(name);
  return true;
}

void UnicodeExtendedInfo::EncodeTo(ByteWriter& out) const {
  out.U32(FAdditionalSignature);
  out.U32(static_cast<std::uint32_t>(FName.size()));
  for (char16_t c : FName) out.U16(c);
}

bool InfoZipUnicodePath::DecodeFrom(ByteReader& in) {
  version = in.U8();
  nameCrc32 = in.U32();
  if (!in.ok()) return false;
  utf8Name = in.Bytes(in.remaining());
  return true;
}

void InfoZipUnicodePath::EncodeTo(ByteWriter& out) const {
  out.U8(version);
  out.U32(nameCrc32);
  out.Bytes(utf8Name);
}

bool ExtendedTimestamp::DecodeFrom(ByteReader& in) {
  flags = in.U8();
  if (!in.ok()) return false;
  auto take = [&in](std::optional<std::int32_t>& target) {
    // A flagged time is filled only when its 4 bytes are present; flags stay as read, so EncodeTo
    // can write flags that name times it then omits.
    if (in.remaining() >= 4) target = static_cast<std::int32_t>(in.U32());
  };
  if (flags & kModTimeFlag) take(modTime);
  if (flags & kAccessTimeFlag) take(accessTime);
  if (flags & kCreateTimeFlag) take(createTime);
  return true;
}

void ExtendedTimestamp::EncodeTo(ByteWriter& out) const {
  out.U8(flags);
  for (const auto& time : {modTime, accessTime, createTime}) {
    if (time) out.U32(static_cast<std::uint32_t>(*time));
  }
}

bool NtfsTimes::DecodeFrom(ByteReader& in) {
  in.Skip(4);  // reserved
  while (in.ok() && in.remaining() >= 4) {
    const std::uint16_t tag = in.U16();
    const std::uint16_t size = in.U16();
    // An attribute that runs past the block ends the walk as a failure; any attribute other than a
    // whole times attribute is stepped over by its size.
    if (size > in.remaining()) return false;
    if (tag == kTimesTag && size >= kTimesSize) {
      modTime = in.U64();
      accessTime = in.U64();
      createTime = in.U64();
      return in.ok();
    }
    in.Skip(size);
  }
  return false;
}

// Only the times attribute is written back, so other attributes of a decoded block are not kept.
void NtfsTimes::EncodeTo(ByteWriter& out) const {
  out.U32(0);
  out.U16(kTimesTag);
  out.U16(kTimesSize);
  out.U64(modTime);
  out.U64(accessTime);
  out.U64(createTime);
}

bool InfoZipUnixOld::DecodeFrom(ByteReader& in) {
  accessTime = in.U32();
  modTime = in.U32();
  if (!in.ok()) return false;
  // User and group IDs are read only when both fit, and EncodeTo writes them only when both are
  // set.
  if (in.remaining() >= 4) {
    uid = in.U16();
    gid = in.U16();
  }
  return true;
}

void InfoZipUnixOld::EncodeTo(ByteWriter& out) const {
  out.U32(accessTime);
  out.U32(modTime);
  if (uid && gid) {
    out.U16(*uid);
    out.U16(*gid);
  }
}

bool PkwareUnix::DecodeFrom(ByteReader& in) {
  accessTime = in.U32();
  modTime = in.U32();
  uid = in.U16();
  gid = in.U16();
  if (!in.ok()) return false;
  // Everything after the fixed 12 bytes is kept as variable data and written back unchanged.
  data = in.Bytes(in.remaining());
  return true;
}

void PkwareUnix::EncodeTo(ByteWriter& out) const {
  out.U32(accessTime);
  out.U32(modTime);
  out.U16(uid);
  out.U16(gid);
  out.Bytes(data);
}

}  // namespace qm::archive
