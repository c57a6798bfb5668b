/*
 * Reads and writes every fixed ZIP record by handing it, with a ReadField or WriteField functor,
 * to one field-listing template per record, so decoding and encoding walk one shared order. The
 * ten fields a local header and a central entry have in common are listed once in
 * SharedFieldPairs. Both records' listings reuse that list, and so do the two functions that copy
 * one record into the other. EscapedFields reports which central-entry values hold their escape
 * marker. CommentHoldsEndSignature searches a comment for the end-record signature bytes.
 */
#include "archive/format/records.h"

#include <cstdint>

namespace qm::archive {
namespace {

// Each record's fields are listed once, in their order on disk; reading and writing visit the
// same list.
struct ReadField {
  // The overload is picked by the field's own integer type, so each field consumes exactly 2, 4 or
  // 8 bytes. For a local header that is 4 + 5×2 + 3×4 + 2×2 = 30 bytes, its kEncodedLength.
  ByteReader& in;
  void operator()(std::uint16_t& field) const { field = in.U16(); }
  void operator()(std::uint32_t& field) const { field = in.U32(); }
  void operator()(std::uint64_t& field) const { field = in.U64(); }
};

// Takes fields by value so it works on the const records EncodeTo passes in; the width again
// follows the field's declared type.
struct WriteField {
  ByteWriter& out;
  void operator()(std::uint16_t field) const { out.U16(field); }
  void operator()(std::uint32_t field) const { out.U32(field); }
  void operator()(std::uint64_t field) const { out.U64(field); }
};

// The fields a local header shares with its central entry, in the order both records keep
// them: `visit(a's field, b's field)`, for copying one record's into the other's as well.
template <typename A, typename B, typename Visit>
void SharedFieldPairs(A& a, B& b, Visit&& visit) {
  // `a` and `b` may be the same record (SharedFields) or two different ones (the copy functions);
  // both get the fields in the same on-disk order.
  visit(a.extractVersion, b.extractVersion);
  visit(a.genPurposeFlag, b.genPurposeFlag);
  visit(a.compMethod, b.compMethod);
  visit(a.lastModTime, b.lastModTime);
  visit(a.lastModDate, b.lastModDate);
  visit(a.crc32, b.crc32);
  visit(a.compSize, b.compSize);
  visit(a.unCompSize, b.unCompSize);
  visit(a.nameLength, b.nameLength);
  visit(a.extraLength, b.extraLength);
}

template <typename Record, typename Visit>
void SharedFields(Record& r, Visit&& visit) {
  // Passes the record as both sides and drops the second reference, so a one-record visitor sees
  // each shared field once.
  SharedFieldPairs(r, r, [&](auto& field, auto&) { visit(field); });
}

template <typename Record, typename Visit>
void LocalHeaderFields(Record& r, Visit&& visit) {
  // Signature (4 bytes) plus the 26 shared bytes make the 30-byte local header.
  visit(r.signature);
  SharedFields(r, visit);
}

template <typename Record, typename Visit>
void DataDescriptorFields(Record& r, Visit&& visit) {
  // 4 × 4 = 16 bytes; only the form with a leading signature is handled.
  visit(r.signature);
  visit(r.crc32);
  visit(r.compSize);
  visit(r.unCompSize);
}

template <typename Record, typename Visit>
void CentralEntryFields(Record& r, Visit&& visit) {
  // 4 + 2 + 26 shared + 2 + 2 + 2 + 4 + 4 = 46 bytes, matching ZipCentralDir::kEncodedLength.
  visit(r.signature);
  visit(r.versionMadeBy);
  SharedFields(r, visit);
  visit(r.commentLength);
  visit(r.diskNumberStart);
  visit(r.internalAttr);
  visit(r.externalAttr);
  visit(r.relOffsetLH);
}

template <typename Record, typename Visit>
void EndRecordFields(Record& r, Visit&& visit) {
  // 4 + 4×2 + 2×4 + 2 = 22 bytes; the comment text after it is not part of this list.
  visit(r.signature);
  visit(r.diskNumber);
  visit(r.startDiskNumber);
  visit(r.entriesOnDisk);
  visit(r.entriesCentralDir);
  visit(r.centralDirSize);
  visit(r.offsetStartDir);
  visit(r.commentLength);
}

template <typename Record, typename Visit>
void Zip64EndRecordFields(Record& r, Visit&& visit) {
  // 4 + 8 + 2 + 2 + 4 + 4 + 4×8 = 56 bytes. centralDirEndSize is read and written as a plain
  // value; no extensible data follows.
  visit(r.signature);
  visit(r.centralDirEndSize);
  visit(r.versionMadeBy);
  visit(r.versionNeededToExtract);
  visit(r.diskNumber);
  visit(r.startDiskNumber);
  visit(r.entriesOnDisk);
  visit(r.entriesCentralDir);
  visit(r.centralDirSize);
  visit(r.offsetStartDir);
}

template <typename Record, typename Visit>
void Zip64LocatorFields(Record& r, Visit&& visit) {
  // 4 + 4 + 8 + 4 = 20 bytes.
  visit(r.signature);
  visit(r.startDiskNumber);
  visit(r.offsetStartDirEnd);
  visit(r.totalNumberOfDisks);
}

}  // namespace

void ZipLocalHeader::DecodeFrom(ByteReader& in) {
  // The signature is read into its field like any other value; nothing here compares it with the
  // expected constant.
  LocalHeaderFields(*this, ReadField{in});
}
void ZipLocalHeader::EncodeTo(ByteWriter& out) const {
  LocalHeaderFields(*this, WriteField{out});
}

void ZipDataDescriptor::DecodeFrom(ByteReader& in) {
  DataDescriptorFields(*this, ReadField{in});
}
void ZipDataDescriptor::EncodeTo(ByteWriter& out) const {
  DataDescriptorFields(*this, WriteField{out});
}

void ZipCentralDir::DecodeFrom(ByteReader& in) {
  CentralEntryFields(*this, ReadField{in});
}
void ZipCentralDir::EncodeTo(ByteWriter& out) const {
  CentralEntryFields(*this, WriteField{out});
}

void ZipCentralDirEnd::DecodeFrom(ByteReader& in) {
  EndRecordFields(*this, ReadField{in});
}
void ZipCentralDirEnd::EncodeTo(ByteWriter& out) const {
  EndRecordFields(*this, WriteField{out});
}

void Zip64CentralDirEnd::DecodeFrom(ByteReader& in) {
  Zip64EndRecordFields(*this, ReadField{in});
}
void Zip64CentralDirEnd::EncodeTo(ByteWriter& out) const {
  Zip64EndRecordFields(*this, WriteField{out});
}

void Zip64CentralDirEndLocator::DecodeFrom(ByteReader& in) {
  Zip64LocatorFields(*this, ReadField{in});
}
void Zip64CentralDirEndLocator::EncodeTo(ByteWriter& out) const {
  Zip64LocatorFields(*this, WriteField{out});
}

Zip64Fields EscapedFields(const ZipCentralDir& entry) {
  // Each flag is set when the fixed field equals its escape value. For example, compSize
  // 0xFFFFFFFF with the other fields below their escapes sets only compSize.
  return {.uncompSize = entry.unCompSize == kEscape32,
          .compSize = entry.compSize == kEscape32,
          .relOffsetLH = entry.relOffsetLH == kEscape32,
          .diskNumberStart = entry.diskNumberStart == kEscape16};
}

ZipCentralDir CentralDirFromLocal(const ZipLocalHeader& local) {
  ZipCentralDir cd;
  cd.versionMadeBy = local.extractVersion;
  // The signature is not in the shared list, so it keeps the central-directory default from the
  // member initializer rather than the local one.
  SharedFieldPairs(cd, local, [](auto& to, const auto& from) { to = from; });
  return cd;
}

ZipLocalHeader LocalHeaderFromCentral(const ZipCentralDir& entry) {
  ZipLocalHeader local;
  // versionMadeBy and the central entry's own fields have no local counterpart and are dropped.
  SharedFieldPairs(local, entry, [](auto& to, const auto& from) { to = from; });
  return local;
}

bool CommentHoldsEndSignature(std::string_view comment, bool zip_format) {
  const std::uint32_t signature = zip_format ? sig::kCentralDirEnd : sig::kAltCentralDirEnd;
  std::vector<std::uint8_t> bytes;
  // Written through ByteWriter so the searched bytes follow the on-disk byte order, not the host's
  // layout of the integer.
  ByteWriter(bytes).U32(signature);
  const std::string_view wanted(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A match at any offset counts, including one that straddles other text.
  return comment.find(wanted) != std::string_view::npos;
}

}  // namespace qm::archive
