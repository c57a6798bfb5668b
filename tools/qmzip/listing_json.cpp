/*
 * Builds the JSON form of an archive listing in pieces. JsonListingStart opens the object with the
 * archive name and comment. AppendJsonEntry adds one entry object per call, and JsonListingEnd
 * closes the array and the object. Every string passes through AppendJsonString, which escapes
 * quotes, backslashes and control characters and replaces any byte that Utf8SequenceLength rejects
 * with U+FFFD. Callers pass first=true for the first entry only, so commas fall between entries
 * and never before the first one.
 */
#include "listing_json.h"

#include <cstdio>

#include "archive/format/records.h"
#include "listing_format.h"
#include "platform/file_attributes.h"
#include "platform/text.h"
#include "terminal_text.h"

namespace qm::qmzip {
namespace {

void AppendEscapedCode(std::string& out, unsigned code) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
  out += buffer;
}

void AppendField(std::string& out, const char* name) {
  out += ", \"";
  out += name;
  out += "\": ";
}

const char* EncryptionName(const archive::ArchiveItem& item) {
  if (!item.Encrypted) return "none";
  return item.CompressionMethod == archive::method::kAes ? "aes" : "classic";
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8SequenceLength(text, at);
    // A length of zero marks a byte that begins no valid sequence: only that one byte is replaced
    // and skipped, so the scan picks up again at the next byte.
    if (length == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscapedCode(out, c);
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      AppendEscapedCode(out, static_cast<unsigned char>(text[at + 1]));
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  out += '"';
}

std::string JsonListingStart(std::string_view archive_utf8, std::string_view comment) {
  std::string out = "{\"archive\": ";
  AppendJsonString(out, archive_utf8);
  AppendField(out, "comment");
  AppendJsonString(out, comment);
  out += ", \"entries\": [";
  return out;
}

void AppendJsonEntry(std::string& out, const archive::ArchiveItem& item, bool first) {
  out += first ? "\n  {\"name\": " : ",\n  {\"name\": ";
  AppendJsonString(out, platform::Utf16ToUtf8(item.StoredName));
  AppendField(out, "size");
  out += std::to_string(item.UncompressedSize);
  AppendField(out, "compressed_size");
  out += std::to_string(item.CompressedSize);
  AppendField(out, "method");
  out += std::to_string(item.CompressionMethod);
  AppendField(out, "method_name");
  AppendJsonString(out, MethodName(item));
  AppendField(out, "modified");
  std::string time = FormatDosDateTime(item.LastModFileDate, item.LastModFileTime);
  // FormatDosDateTime gives "YYYY-MM-DD HH:MM:SS"; the space at index 10 becomes the ISO 8601 'T'
  // separator, as in "2020-01-31T08:05:00".
  time[10] = 'T';
  AppendJsonString(out, time);
  AppendField(out, "crc32");
  char crc[12];
  // %08x pads to eight hex digits: a CRC of 0x1A2B is written as "00001a2b".
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(item.CRC));
  AppendJsonString(out, crc);
  AppendField(out, "attributes");
  AppendJsonString(out, FormatAttributes(item.ExternalFileAttributes));
  AppendField(out, "external_attributes");
  out += std::to_string(item.ExternalFileAttributes);
  AppendField(out, "directory");
  // An entry counts as a folder by either the directory attribute bit or a trailing '/' in its
  // stored name, because an archive may record only one of them.
  const bool directory = (item.ExternalFileAttributes & platform::attr::kDirectory) != 0 ||
                         item.StoredName.ends_with(u'/');
  out += directory ? "true" : "false";
  AppendField(out, "encrypted");
  out += item.Encrypted ? "true" : "false";
  AppendField(out, "encryption");
  AppendJsonString(out, EncryptionName(item));
  AppendField(out, "comment");
  AppendJsonString(out, item.Comment);
  out += '}';
}

// The newline before "]" is written even when there are no entries, which gives "[\n]".
std::string JsonListingEnd() {
  return "\n]}\n";
}

}  // namespace qm::qmzip
