// Encoding one item's data into the archive: the component's settings and events around the
// writing stages of data/ (source, CRC, deflate, encipher, archive), then the sizes, CRC,
// method and Zip64 marks recorded in the item for the record writer.
#include <algorithm>

#include "archive/archive_error.h"
#include "archive/component/archive_commit.h"
#include "archive/component/derived_settings.h"
#include "archive/component/operation_progress.h"
#include "archive/data/codecs/method_codecs.h"
#include "archive/data/item_data_events.h"
#include "archive/data/write/item_encoder.h"
#include "archive/encryption/cipher_factory.h"
#include "archive/format/records.h"

namespace qm::archive {

namespace {

// The commit's events as the encoder's: progress goes to the file and overall progress events
// (the share of all bytes of the commit), a refused write to the disk-full event. Encoding
// never asks for a password.
class EncodingEvents final : public ItemDataEvents {
 public:
  EncodingEvents(OperationProgress& progress, CommitEvents& events, const DirItem& item)
      : progress_(progress), events_(events), item_(item) {}

  bool Progress(std::int64_t done, std::int64_t total) override {
    if (!progress_.enabled) return true;
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0;
    events_.FileProgress(item_.Change().SrcFileName, part * 100.0, item_.Operation,
                         ProgressPhase::ppProcess, progress_.cancelled);
    if (progress_.cancelled) return false;
    const double overall = progress_.total_size > 0
                               ? static_cast<double>(progress_.done_size + done) /
                                     static_cast<double>(progress_.total_size) * 100.0
                               : 50.0;
    events_.OverallProgress(std::min(overall, 100.0), item_.Operation, ProgressPhase::ppProcess,
                            progress_.cancelled);
    return !progress_.cancelled;
  }

  bool DiskFull() override {
    const bool retry = events_.DiskFull();
    if (!retry) progress_.cancelled = true;
    return retry;
  }

  bool AskPassword(std::string&) override { return false; }

 private:
  OperationProgress& progress_;
  CommitEvents& events_;
  const DirItem& item_;
};

}  // namespace

bool ArchiveCommit::EncodeItem(platform::Stream& destination, platform::Stream& source,
                               DirItem& item, WholeSource* ready) {
  EncodeSettings settings;
  settings.compression_mode = item.CompressionMode;
  settings.method = CompressingMethodOf(item.CompressionMethod);
  settings.password = item.Change().Password;
  settings.algorithm = EntryCipherOf(settings_);
  const bool aes = !settings.password.empty() && AesKeyBits(settings.algorithm) != 0;
  if (aes) item.EncryptionAlgorithm = settings.algorithm;

  EncodingEvents events(progress_, events_, item);
  ItemEncoder encoder(std::move(settings), events);
  const EncodeOutcome outcome = encoder.Encode(destination, source, item, ready);
  progress_.done_size += outcome.source_size;

  if (outcome.consumed != outcome.source_size || outcome.source_changed) {
    if (progress_.cancelled || outcome.cancelled) return false;
    // A file on disk that ends early (or reads otherwise in the second pass) was changed by
    // someone while it was read: that is what its user needs to hear. A caller's stream that
    // fails its own size is a fault of the caller.
    const DirItemChange& change = item.Change();
    if (!change.Stream && !change.SrcFileName.empty()) {
      throw ArchiveError(ErrorSite::kSourceChangedWhileRead, {change.SrcFileName}, component_name_);
    }
    throw ArchiveError(ErrorSite::kCompressedSizeMismatch, {outcome.source_size, outcome.consumed},
                       component_name_);
  }

  // The record writer takes everything from here: sizes (with their Zip64 escapes), CRC and
  // method. An empty source is stored whatever the mode; an AES item keeps 99 in compMethod,
  // its real method travels in the AES block.
  item.CompressionMethod = outcome.method;
  item.CentralDir.compMethod = aes ? method::kAes : outcome.method;
  item.CentralDir.genPurposeFlag |= outcome.flags;
  item.CentralDir.crc32 = outcome.crc32;
  const auto uncompressed = static_cast<std::uint64_t>(outcome.source_size);
  const std::uint64_t compressed = outcome.compressed_size;
  const bool always = settings_.zip64_mode == Zip64Mode::zmAlways;
  const bool huge_uncompressed = always || uncompressed >= kEscape32;
  const bool huge_compressed = always || compressed >= kEscape32;
  if (huge_uncompressed || huge_compressed) {
    if (settings_.zip64_mode == Zip64Mode::zmDisabled) {
      throw ArchiveError(ErrorSite::kItemNeedsZip64, {item.Change().SrcFileName}, component_name_);
    }
    item.bHugeFile = true;
  }
  item.CentralDir.unCompSize =
      huge_uncompressed ? kEscape32 : static_cast<std::uint32_t>(uncompressed);
  item.CentralDir.compSize = huge_compressed ? kEscape32 : static_cast<std::uint32_t>(compressed);
  if (huge_uncompressed || huge_compressed || item.HasRecord()) {
    Zip64ExtendedInfo& zip64 = item.EditRecord().Zip64ExtInfo;
    zip64.uncompSize = huge_uncompressed ? uncompressed : 0;
    zip64.compSize = huge_compressed ? compressed : 0;
  }
  return true;
}

}  // namespace qm::archive
