/*
 * Converts names between UTF-16 in memory and the 8-bit bytes records hold. Encoding chooses plain
 * ASCII, the ANSI or OEM page, or UTF-8. Decoding chooses UTF-8 or a code page from the bytes
 * alone. Also checks UTF-8 byte patterns, and builds and verifies Info-ZIP Unicode Path blocks
 * tied to their name by a zlib CRC-32 of the stored bytes. Every page conversion goes through the
 * platform text functions.
 */
#include "archive/names/stored_names.h"

#include <zlib.h>

#include "platform/text.h"

namespace qm::archive {

StoredName EncodeStoredName(std::u16string_view name) {
  std::string ansi = platform::Utf16ToAnsi(name);
  // A name with a character the ANSI page lacks reads back differently, so it is stored as UTF-8
  // instead.
  if (platform::AnsiToUtf16(ansi) == name) return {std::move(ansi), false};
  return {platform::Utf16ToUtf8(name), true};
}

namespace {

bool IsAsciiName(std::u16string_view name) {
  for (const char16_t c : name) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

RecordName EncodeRecordName(std::u16string_view name, NameWriting writing) {
  if (!writing.code_page_names) {
    // Each ASCII char16_t narrows to one byte unchanged, so the bytes read back exactly.
    if (IsAsciiName(name)) return {std::string(name.begin(), name.end()), false, true};
    return {platform::Utf16ToUtf8(name), true, true};
  }
  StoredName stored = EncodeStoredName(name);
  RecordName out{std::move(stored.bytes), stored.utf8, true};
  if (writing.oem_file_names && !out.utf8) {
    out.bytes = platform::AnsiToOem(out.bytes);
    // Decoding with `whole` also compares whatever follows a zero byte, so an exact result means
    // the full byte string maps back to the name.
    out.exact = DecodeOemName(out.bytes, true) == name;
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // The bounds test makes a sequence cut off at the end of the bytes fail, not read past it.
  auto cont = [&](std::size_t at, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return at < n && p[at] >= lo && p[at] <= hi;
  };
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      i += 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(i + 1)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      // After 0xE0 the second byte must be at least 0xA0, which rejects overlong three-byte forms.
      const bool second = c == 0xE0 ? cont(i + 1, 0xA0, 0xBF) : cont(i + 1);
      if (!second || !cont(i + 2)) return false;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      // 0xF0 needs at least 0x90 (no overlongs); 0xF4 allows at most 0x8F, which keeps the value
      // at or below U+10FFFF.
      const bool second = c == 0xF0   ? cont(i + 1, 0x90, 0xBF)
                          : c == 0xF4 ? cont(i + 1, 0x80, 0x8F)
                                      : cont(i + 1);
      if (!second || !cont(i + 2) || !cont(i + 3)) return false;
      i += 4;
    } else {
      // Continuation bytes used as leads, and 0xF5 to 0xFF, end up here.
      return false;
    }
  }
  return true;
}

namespace {

bool IsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::u16string DecodeStoredName(std::string_view bytes, bool* as_utf8) {
  // Cleared first so the ASCII path reports false without touching the flag again.
  if (as_utf8) *as_utf8 = false;
  if (IsAscii(bytes)) {
    // ASCII reads the same in every page: no conversion needed (most names of most archives).
    return std::u16string(bytes.begin(), bytes.end());
  }
  const bool utf8 = IsValidUtf8(bytes);
  if (as_utf8) *as_utf8 = utf8;
  // Non-ASCII bytes that fail the UTF-8 check fall back to the ANSI page.
  return utf8 ? platform::Utf8ToUtf16(bytes) : platform::AnsiToUtf16(bytes);
}

std::string OemNameToAnsi(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  const auto zero = bytes.find('\0');
  if (zero == std::string_view::npos) return platform::OemToAnsi(bytes);
  std::string out = platform::OemToAnsi(bytes.substr(0, zero));
  // The tail, starting at the zero byte itself, is appended unconverted.
  out.append(bytes.substr(zero));
  return out;
}

std::u16string DecodeOemName(std::string_view bytes, bool whole) {
  if (!whole) bytes = bytes.substr(0, bytes.find('\0'));
  if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
  const auto zero = bytes.find('\0');
  std::u16string name = platform::OemToUtf16(bytes.substr(0, zero));
  // The tail from the zero byte on is read through the ANSI page, not the OEM one.
  if (whole && zero != std::string_view::npos) name += platform::AnsiToUtf16(bytes.substr(zero));
  return name;
}

namespace {

std::uint32_t NameCrc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

std::optional<std::u16string> DecodeInfoZipUnicodePath(std::span<const std::uint8_t> data,
                                                       std::string_view stored_name_bytes) {
  ByteReader in(data);
  InfoZipUnicodePath block;
  if (!block.DecodeFrom(in) || block.version != InfoZipUnicodePath::kVersion) return std::nullopt;
  // The CRC must cover the record's name bytes exactly as stored; otherwise the block is taken to
  // belong to another name.
  if (block.nameCrc32 != NameCrc32(stored_name_bytes)) return std::nullopt;
  if (block.utf8Name.empty() || !IsValidUtf8(block.utf8Name)) return std::nullopt;
  return platform::Utf8ToUtf16(block.utf8Name);
}

InfoZipUnicodePath MakeInfoZipUnicodePath(std::u16string_view name,
                                          std::string_view stored_name_bytes) {
  InfoZipUnicodePath block;
  // The CRC is taken over the bytes passed in, so these must be the final stored bytes (after any
  // OEM step) for DecodeInfoZipUnicodePath to accept the block.
  block.nameCrc32 = NameCrc32(stored_name_bytes);
  block.utf8Name = platform::Utf16ToUtf8(name);
  return block;
}

UnicodeExtendedInfo MakeUnicodeExtendedInfo(std::u16string_view name) {
  UnicodeExtendedInfo info;
  info.FName = std::u16string(name);
  return info;
}

}  // namespace qm::archive
