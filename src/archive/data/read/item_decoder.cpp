#include "archive/data/read/item_decoder.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "archive/archive_error.h"
#include "archive/data/codecs/method_codecs.h"
#include "archive/data/read/archive_source.h"
#include "archive/data/read/crc_check.h"
#include "archive/data/read/data_descriptor_check.h"
#include "archive/data/read/decipher_stage.h"
#include "archive/data/read/decode_stage.h"
#include "archive/data/read/inflate_stage.h"
#include "archive/data/read/length_limit.h"
#include "archive/data/read/local_header.h"
#include "archive/data/read/output_writer.h"
#include "archive/data/read/partial_window.h"
#include "archive/data/read/stored_stage.h"
#include "archive/encryption/cipher_factory.h"
#include "archive/format/compression_methods.h"
#include "archive/format/records.h"
#include "archive/names/path_rules.h"
#include "platform/text.h"

namespace qm::archive {

namespace {

// The length of an item's stored data from `data_start`: its compressed size, cut where the
// central directory starts (`directory_offset`, when known): item data never runs into it, and
// a damaged size must not lead there.
std::int64_t StoredLength(const DirItem& item, std::int64_t data_start,
                          std::int64_t directory_offset) {
  const auto compressed =
      static_cast<std::int64_t>(std::min<std::uint64_t>(item.CompressedSize(), INT64_MAX / 2));
  if (directory_offset >= 0 && data_start + compressed > directory_offset) {
    return std::max<std::int64_t>(0, directory_offset - data_start);
  }
  return compressed;
}

// The stage that undoes `method` into `next`, for an item of `expected` bytes.
std::unique_ptr<ItemSink> MakeDecoder(std::uint16_t method, ItemSink& next, ItemDataEvents& events,
                                      std::int64_t progress_total, std::int64_t compressed,
                                      std::int64_t expected, DeflatedReread reread,
                                      const InflatedAhead* inflated) {
  if (method == method::kDeflated) {
    return std::make_unique<InflateStage>(next, events, progress_total, compressed,
                                          std::move(reread), inflated);
  }
  if (method == method::kStored) {
    return std::make_unique<StoredStage>(next, events, progress_total);
  }
  return std::make_unique<DecodeStage>(MakeMethodDecoder(method, expected), next, events,
                                       progress_total);
}

}  // namespace

bool ItemDecoder::Decode(platform::Stream& archive, platform::Stream& out,
                         std::int64_t start_position, std::int32_t count, const DirItem& item,
                         ItemLookahead* lookahead) {
  // For the classic cipher the local header's flags, time and CRC give the check byte.
  const ZipLocalHeader local = SkipLocalHeader(archive);
  // An offset into other bytes (another item's data) must not be decoded from there.
  const bool alternate = item.CentralDir.signature == sig::kAltCentralDir;
  if (local.signature != (alternate ? sig::kAltLocalHeader : sig::kLocalHeader)) {
    throw ArchiveError(ErrorSite::kLocalHeaderMissing, {ForCallers(item.Name)},
                       settings_.component_name);
  }
  const std::int64_t data_start = archive.Position();
  std::int64_t compressed = StoredLength(item, data_start, settings_.directory_offset);
  // Where a data descriptor follows the data (none when the data is cut short).
  const std::int64_t descriptor_at =
      (local.genPurposeFlag & gpf::kDataDescriptor) != 0 &&
              static_cast<std::uint64_t>(compressed) == item.CompressedSize()
          ? data_start + compressed
          : -1;
  const std::int64_t expected =
      static_cast<std::int64_t>(std::min<std::uint64_t>(item.UncompressedSize(), INT64_MAX / 2));

  std::int64_t progress_total = start_position + count != 0 ? start_position + count : expected;
  if (progress_total == 0) progress_total = 2;

  const std::uint16_t method = item.CompressionMethod;
  // Told apart from damage before anything is read or a password asked for.
  if (!CanDecode(method)) {
    throw ArchiveError(ErrorSite::kUnsupportedMethod,
                       {ForCallers(item.Name), platform::Utf8ToUtf16(CompressionMethodName(method)),
                        std::int64_t{method}},
                       settings_.component_name);
  }

  ItemDataEvents& events = events_;
  std::unique_ptr<ItemDecipher> decipher;
  if (item.IsEncrypted()) {
    decipher = MakeItemDecipher(item, local);
    compressed -= decipher->HeaderSize() + decipher->TrailerSize();
    if (!OpenWithPassword(*decipher, archive, settings_.password, events)) return false;
    if (compressed < 0) return false;
  }
  const std::int64_t data_begin = archive.Position();

  // The room below the inflater is the item's size and one byte more (LengthLimit).
  std::optional<InflatedAhead> ahead;
  if (lookahead && !decipher && count == 0 && method == method::kDeflated) {
    ahead = lookahead->Inflated(data_begin, compressed, expected + 1);
  }
  const InflatedAhead* inflated = ahead ? &*ahead : nullptr;
  OutputWriter writer(out, events);
  CrcCheck crc(writer, inflated);
  LengthLimit limit(crc, expected);
  // The faster inflater goes over the item's bytes again when it finds them damaged: only
  // plain items in a single archive file (a spanned one would ask for its disks again).
  DeflatedReread reread;
  if (!decipher && settings_.single_file) {
    reread = [&archive, data_begin](std::int64_t offset, std::span<std::uint8_t> into) {
      return ReadAgain(archive, data_begin + offset, into);
    };
  }
  const std::unique_ptr<ItemSink> decoder = MakeDecoder(
      method, limit, events, progress_total, compressed, expected, std::move(reread), inflated);
  std::unique_ptr<DecipherStage> deciphering;
  if (decipher) deciphering = std::make_unique<DecipherStage>(*decoder, *decipher);
  ItemSink& first = deciphering ? static_cast<ItemSink&>(*deciphering) : *decoder;

  ArchiveSource source(archive, compressed);
  if (count > 0) {
    // Only the window is wanted: decoding stops once it is covered, and nothing is checked.
    PartialWindow window(out, start_position, count);
    std::int64_t before = 0;
    return source.Run(first, [&] {
      const std::int64_t after = limit.Produced();
      const bool covered = window.AfterChunk(before, after);
      before = after;
      return covered;
    });
  }
  if (!source.Run(first, {})) return false;

  if (limit.Produced() != expected) return false;
  if (SkipsZipChecks(alternate, item.CentralDir.extractVersion)) return true;
  // A descriptor that contradicts the directory is damage, whatever the data decodes to.
  if (descriptor_at >= 0 && !DataDescriptorAgrees(archive, descriptor_at, item.CentralDir.crc32)) {
    return false;
  }
  if (decipher) {
    // The cipher's own check after the data (AES: the authentication code).
    archive.SetPosition(data_begin + compressed);
    return decipher->Verify(archive, item, crc.Crc());
  }
  return crc.Matches(item.CentralDir.crc32);
}

}  // namespace qm::archive
