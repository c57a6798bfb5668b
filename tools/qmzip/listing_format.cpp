/*
 * Formats the columns of a listing by hand, appending to a string with std::to_chars instead of
 * streams. Small helpers write right-aligned or zero-padded numbers, a fixed-width hex CRC, a
 * saving percentage, the method name, a DOS date and time and attribute letters. AppendListingLine
 * strings them together in the order and widths of ListingHeader and ListingRule; the returning
 * functions wrap the same helpers for callers wanting a string of their own.
 */
#include "listing_format.h"

#include <charconv>

#include "archive/format/compression_methods.h"
#include "command_runner.h"
#include "terminal_text.h"

namespace qm::qmzip {
namespace {

// Formatting by hand: a listing of a hundred thousand entries should cost little more than
// reading the directory.
void AppendRight(std::string& out, std::uint64_t value, int width) {
  // 24 chars hold the 20 digits of the largest 64-bit value.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto length = static_cast<int>(end - digits);
  // Nothing is cut: a value wider than `width` runs over its column, and width 0 adds no padding.
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(digits, end);
}

void AppendPadded(std::string& out, unsigned value, int width) {
  // 12 chars hold any 32-bit unsigned value.
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto length = static_cast<int>(end - digits);
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(digits, end);
}

void AppendHex32(std::string& out, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Always eight lowercase digits from the top nibble down: 0x1A2B gives "00001a2b".
  for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

void AppendRatio(std::string& out, std::uint64_t length, std::uint64_t size) {
  // The share saved: length 1000, size 250 gives 75; an empty item or one that did not shrink
  // shows 0.
  const unsigned percent =
      (length == 0 || size >= length) ? 0 : static_cast<unsigned>((length - size) * 100 / length);
  AppendRight(out, percent, 3);
  out += '%';
}

void AppendMethodName(std::string& out, const archive::ArchiveItem& item) {
  // A nonzero key size puts e.g. "AES-256 " before the method's name.
  if (item.AesKeyBits != 0) {
    out += "AES-";
    AppendRight(out, item.AesKeyBits, 0);
    out += ' ';
  }
  out += archive::CompressionMethodName(item.ActualCompressionMethod);
}

void AppendDosDateTime(std::string& out, std::uint16_t date, std::uint16_t time) {
  // DOS date bits: 15-9 years since 1980, 8-5 month, 4-0 day; no range check, so a zero date
  // prints "1980-00-00".
  AppendPadded(out, 1980u + (date >> 9), 4);
  out += '-';
  AppendPadded(out, (date >> 5) & 0x0Fu, 2);
  out += '-';
  AppendPadded(out, date & 0x1Fu, 2);
  out += ' ';
  // DOS time bits: 15-11 hour, 10-5 minute, 4-0 seconds halved; 0x7BBC gives 15:29:56.
  AppendPadded(out, time >> 11, 2);
  out += ':';
  AppendPadded(out, (time >> 5) & 0x3Fu, 2);
  out += ':';
  AppendPadded(out, (time & 0x1Fu) * 2, 2);
}

void AppendAttributes(std::string& out, std::uint32_t a) {
  // The MS-DOS attribute bits in the low byte: directory, read-only, hidden, system, archive;
  // higher bits are not shown.
  out += (a & 0x10) ? 'd' : '.';
  out += (a & 0x01) ? 'r' : '.';
  out += (a & 0x02) ? 'h' : '.';
  out += (a & 0x04) ? 's' : '.';
  out += (a & 0x20) ? 'a' : '.';
}

}  // namespace

std::string MethodName(const archive::ArchiveItem& item) {
  std::string out;
  AppendMethodName(out, item);
  return out;
}

std::string FormatDosDateTime(std::uint16_t date, std::uint16_t time) {
  std::string out;
  AppendDosDateTime(out, date, time);
  return out;
}

std::string FormatAttributes(std::uint32_t a) {
  std::string out;
  AppendAttributes(out, a);
  return out;
}

// Column widths here must match AppendListingLine and ListingRule: 10, 9, 11, 4, then date, time,
// CRC, attributes and flag.
std::string ListingHeader() {
  return "    Length  Method            Size  Cmpr  Date       Time      CRC-32    Attr   E  "
         "Name";
}

std::string ListingRule() {
  return "----------  ---------  -----------  ----  ---------- --------  --------  -----  -  "
         "----";
}

void AppendListingLine(std::string& out, const archive::ArchiveItem& item) {
  const auto length = static_cast<std::uint64_t>(item.UncompressedSize);
  const auto size = static_cast<std::uint64_t>(item.CompressedSize);
  AppendRight(out, length, 10);
  out += "  ";
  const std::size_t method_at = out.size();
  AppendMethodName(out, item);
  // As wide as the longest plain name ("Deflate64"); an AES item's runs over.
  if (out.size() - method_at < 9) out.append(9 - (out.size() - method_at), ' ');
  out += "  ";
  AppendRight(out, size, 11);
  out += "  ";
  AppendRatio(out, length, size);
  out += "  ";
  AppendDosDateTime(out, item.LastModFileDate, item.LastModFileTime);
  out += "  ";
  AppendHex32(out, item.CRC);
  out += "  ";
  AppendAttributes(out, item.ExternalFileAttributes);
  out += "  ";
  // '*' marks an encrypted entry, '-' a plain one.
  out += item.Encrypted ? '*' : '-';
  out += "  ";
  // The name comes last and is escaped, so any length fits without breaking the columns.
  AppendForTerminal(out, item.StoredName);
}

std::string ListingLine(const archive::ArchiveItem& item) {
  std::string out;
  AppendListingLine(out, item);
  return out;
}

std::string ListingTotal(std::uint64_t length, std::uint64_t size, std::int64_t count) {
  std::string out;
  AppendRight(out, length, 10);
  // 13 spaces cover the two-space gap, the 9-wide method column and the next gap, so the size
  // total lines up under Size.
  out.append(13, ' ');
  AppendRight(out, size, 11);
  out += "  ";
  AppendRatio(out, length, size);
  out += "  ";
  out += std::to_string(count);
  // Only a count of 1 is "file"; 0 gives "0 files".
  out += count == 1 ? " file" : " files";
  return out;
}

}  // namespace qm::qmzip
