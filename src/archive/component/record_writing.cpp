// One new item record: the local header with placeholders, the name and the extra blocks, the
// encoded data, then the header (and blocks) written again with the final CRC, sizes and
// method. No size needs to be known before the data has passed.
#include <algorithm>

#include "archive/archive_error.h"
#include "archive/component/archive_commit.h"
#include "archive/component/derived_settings.h"
#include "archive/component/encode_ahead.h"
#include "archive/component/operation_progress.h"
#include "archive/directory/dir_manager.h"
#include "archive/encryption/cipher_factory.h"
#include "archive/writing/disk_paths.h"
#include "archive/writing/guarded_source.h"
#include "archive/writing/record_writer.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"

namespace qm::archive {
namespace {

// The blocks of a new local header: Zip64 space (filled once the sizes are known), the name
// blocks, the AES block.
std::vector<ExtraFieldDataBlock> LocalBlocks(const DirItem& item, bool zip64_space,
                                             std::uint64_t source_size,
                                             const std::optional<platform::FileStatus>& times) {
  std::vector<ExtraFieldDataBlock> blocks;
  if (zip64_space) {
    Zip64ExtendedInfo sizes;
    sizes.uncompSize = source_size;
    sizes.compSize = item.CompressedSize();
    ExtraFieldDataBlock block;
    block.headerID = extra_id::kZip64;
    ByteWriter out(block.data);
    sizes.EncodeTo(out, Zip64Fields{.uncompSize = true, .compSize = true});
    block.dataSize = static_cast<std::uint16_t>(block.data.size());
    blocks.push_back(std::move(block));
  }
  auto rest = LocalNameAndCipherBlocks(item);
  blocks.insert(blocks.end(), rest.begin(), rest.end());
  auto time_blocks = LocalTimeBlocks(times);
  blocks.insert(blocks.end(), time_blocks.begin(), time_blocks.end());
  return blocks;
}

std::vector<std::uint8_t> EncodeLocalRecordHead(const ZipLocalHeader& header,
                                                const std::string& name,
                                                const std::vector<ExtraFieldDataBlock>& blocks) {
  std::vector<std::uint8_t> bytes;
  ByteWriter out(bytes);
  header.EncodeTo(out);
  out.Bytes(name);
  EncodeExtraField(blocks, out);
  return bytes;
}

}  // namespace

// The source of one record's data, given back when the record is done with it: a file
// opened for it (or its bytes read ahead) is closed, a caller's stream goes back to where the
// caller left it, or is destroyed when the item owns it.
class RecordSource {
 public:
  explicit RecordSource(DirItem& item) : item_(item) {}
  ~RecordSource() {
    // Unwinding already: the failure in hand is the one to report.
    try {
      Release();
    } catch (...) {
    }
  }
  RecordSource(const RecordSource&) = delete;
  RecordSource& operator=(const RecordSource&) = delete;

  platform::Stream* Stream() const { return source_; }
  WholeSource* Ready() const { return ready_.get(); }

  void UseCallerStream() {
    source_ = item_.Change().Stream.get();
    caller_position_ = source_->Position();
  }
  void UseReadAhead(std::shared_ptr<WholeSource> ready) {
    ready_ = std::move(ready);
    read_ahead_ = std::make_unique<platform::MemoryStream>(std::move(ready_->bytes));
    source_ = read_ahead_.get();
    item_.EditChange().SourceStatus = ready_->status;
  }
  void UseFile(std::unique_ptr<platform::FileStream> file) {
    opened_ = std::move(file);
    source_ = opened_.get();
    item_.EditChange().SourceStatus = opened_->Handle().Status();
  }

  void Release() {
    opened_.reset();
    read_ahead_.reset();
    ready_.reset();
    if (item_.Change().Stream && source_ == item_.Change().Stream.get()) {
      DirItemChange& change = item_.EditChange();
      if (change.bDestroyStream) {
        change.Stream.reset();
        change.bDestroyStream = false;
      } else {
        change.Stream->SetPosition(caller_position_);
      }
    }
    source_ = nullptr;
  }

 private:
  DirItem& item_;
  platform::Stream* source_ = nullptr;
  std::int64_t caller_position_ = 0;
  std::unique_ptr<platform::FileStream> opened_;
  // A source read and compressed ahead of its turn (component/encode_ahead.h).
  std::shared_ptr<WholeSource> ready_;
  std::unique_ptr<platform::MemoryStream> read_ahead_;
};

namespace {

// How one record is laid out, decided before its data is encoded.
struct RecordLayout {
  bool folder = false;
  // Every size and offset through Zip64 (zmAlways).
  bool always = false;
  // The local header carries a Zip64 block for the sizes.
  bool zip64_space = false;
  // The AES key size; 0 without AES.
  int aes_bits = 0;
  std::uint64_t source_size = 0;
  std::int64_t start = 0;
  // The disk file's status, for its exact times; none for other sources.
  std::optional<platform::FileStatus> times;
};

// The name the record is stored under, with its name blocks; refuses a record whose name or
// blocks do not fit.
RecordName PrepareRecordName(DirItem& item, const RecordSettings& settings,
                             std::u16string_view component_name) {
  CheckRecordLengths(item, settings, component_name);
  RecordName name = EncodeRecordName(item.Name, NameWritingOf(settings));
  std::erase_if(item.EditRecord().ExtraFields, [](const ExtraFieldDataBlock& b) {
    return b.headerID == extra_id::kZip64 || b.headerID == extra_id::kAes;
  });
  RefreshNameBlocks(item, name, settings);
  item.SetStoredName(name.bytes);
  return name;
}

void AddAesBlock(DirItem& item, int aes_bits) {
  std::erase_if(item.EditRecord().ExtraFields,
                [](const ExtraFieldDataBlock& b) { return b.headerID == extra_id::kAes; });
  AesExtraField aes;
  aes.strength = static_cast<std::uint8_t>(aes_bits / 64 - 1);
  aes.actualCompMethod = item.CompressionMethod;
  item.EditRecord().ExtraFields.push_back(MakeBlock(aes));
}

// Plans the record of `item` at `start` for a source of `source_size` bytes and marks the
// entry accordingly: Zip64, encryption, a folder's empty data, the AES block.
RecordLayout PlanRecord(DirItem& item, std::int64_t start, std::uint64_t source_size, bool folder,
                        const ArchiveSettings& settings, std::u16string_view component_name) {
  RecordLayout layout{.folder = folder,
                      .always = settings.zip64_mode == Zip64Mode::zmAlways,
                      .source_size = source_size,
                      .start = start};
  const bool huge_offset = static_cast<std::uint64_t>(start) >= kEscape32;
  const bool huge_source = source_size >= kEscape32;
  if (settings.zip64_mode == Zip64Mode::zmDisabled && (huge_offset || huge_source)) {
    throw ArchiveError(ErrorSite::kDirectoryNeedsZip64, {item.Change().SrcFileName},
                       component_name);
  }
  layout.zip64_space = layout.always || huge_source;
  item.bHugeFile = layout.always || huge_offset || huge_source;
  SetLocalHeaderOffset(item, static_cast<std::uint64_t>(start), layout.always);

  ZipCentralDir& cd = item.CentralDir;
  const bool encrypted = !folder && !item.Change().Password.empty();
  layout.aes_bits = encrypted ? AesKeyBits(EntryCipherOf(settings)) : 0;
  if (encrypted) cd.genPurposeFlag |= gpf::kEncrypted;
  if (folder) {
    cd.crc32 = 0;
    cd.compSize = 0;
    cd.unCompSize = 0;
    cd.compMethod = method::kStored;
  }
  if (layout.aes_bits != 0) AddAesBlock(item, layout.aes_bits);
  return layout;
}

// The local header, name and blocks of the record: with placeholders for what the data has
// yet to tell, or `final` with the CRC and sizes the encoding found.
std::vector<std::uint8_t> RecordHead(DirItem& item, const RecordLayout& layout,
                                     const RecordName& name, const RecordSettings& settings,
                                     bool final) {
  ZipCentralDir& cd = item.CentralDir;
  ZipLocalHeader header = LocalHeaderFromCentral(cd);
  header.signature = settings.alternate_signatures ? sig::kAltLocalHeader : sig::kLocalHeader;
  std::uint16_t version = RecordVersion(item.bHugeFile, settings);
  // unzip on Unix takes the name of an MS-DOS host for an OEM one, flag bit 11 or not, and
  // turns UTF-8 into other letters: a record with a UTF-8 name names NTFS as its host.
  if (name.utf8 && (version >> 8) == 0) {
    version = static_cast<std::uint16_t>(version | (kVersionNtfs & 0xFF00));
  }
  // An entry made as Unix has it (a symbolic link) keeps its host, so that readers take the
  // mode in its attributes; the version needed says nothing of hosts.
  if ((cd.versionMadeBy >> 8) == kHostUnix) {
    version &= 0xFF;
    cd.versionMadeBy = static_cast<std::uint16_t>((kHostUnix << 8) | version);
  } else {
    cd.versionMadeBy = version;
  }
  cd.extractVersion = version;
  header.extractVersion = version;
  header.nameLength = static_cast<std::uint16_t>(name.bytes.size());
  header.unCompSize =
      layout.zip64_space ? kEscape32 : static_cast<std::uint32_t>(layout.source_size);
  if (!final) {
    header.crc32 = layout.folder ? 0 : kEscape32;
    header.compSize = 0;
  } else {
    // A local Zip64 block holds both sizes, and readers take both from it only when both
    // fixed fields say so: a 4 GiB source that deflates small still escapes its compSize.
    header.compSize =
        layout.always || layout.zip64_space || cd.compSize == kEscape32 ? kEscape32 : cd.compSize;
  }
  const auto blocks = LocalBlocks(item, layout.zip64_space, layout.source_size, layout.times);
  header.extraLength = static_cast<std::uint16_t>(ExtraFieldLength(blocks));
  return EncodeLocalRecordHead(header, name.bytes, blocks);
}

// The name progress events show for `item`: its source on disk where it has one.
std::u16string ProgressName(const DirItem& item) {
  const bool from_disk =
      item.Operation == ProcessOperation::poAdd || item.Operation == ProcessOperation::poMove;
  return from_disk && !item.Change().SrcFileName.empty() ? item.Change().SrcFileName : item.Name;
}

void TakeBack(platform::Stream& archive, std::int64_t start) {
  archive.SetSize(start);
  archive.SetPosition(start);
}

}  // namespace

bool IsArchiveFile(const CommitTarget& target, const std::optional<platform::FileStatus>& status) {
  if (!status) return false;
  // The archive's stream, and the volume file open under it when that is a set.
  for (platform::Stream* stream : {target.stream, target.file}) {
    auto* file = dynamic_cast<platform::FileStream*>(stream);
    if (file == nullptr) continue;
    const auto archive_status = file->Handle().Status();
    if (archive_status && archive_status->SameFile(*status)) return true;
  }
  return false;
}

void ArchiveCommit::OpenRecordSource(std::int32_t index, DirItem& item, RecordSource& source) {
  if (item.Change().Stream) {
    source.UseCallerStream();
    return;
  }
  if ((item.CentralDir.externalAttr & platform::attr::kDirectory) != 0) return;
  const std::u16string& path = item.Change().SrcFileName;
  platform::Platform& os = platform::Platform::Current();
  // A path the system's file calls cannot take is said to be too long, not unopenable: the
  // user may pass the file over.
  if (os.PathTooLong(path)) throw ArchiveError(ErrorSite::kNameTooLong, {path}, component_name_);
  // The archive never swallows itself. (Full paths are compared only where the names are
  // alike: making a relative archive name full asks the system every time.)
  if (events_.Target().on_disk && NamePart(path) == NamePart(settings_.file_name) &&
      os.ExpandPath(path) == os.ExpandPath(settings_.file_name)) {
    throw ArchiveError(ErrorSite::kCannotOpenSource, {path}, component_name_);
  }
  std::shared_ptr<WholeSource> ready =
      encode_ahead_ != nullptr ? encode_ahead_->Take(index) : nullptr;
  if (ready) {
    source.UseReadAhead(std::move(ready));
  } else {
    try {
      source.UseFile(OpenSource(item, settings_.options));
    } catch (const platform::FileStreamError&) {
      throw ArchiveError(ErrorSite::kCannotOpenSource, {path}, component_name_);
    }
  }
  // Nor through a link or another name of its file.
  if (IsArchiveFile(events_.Target(), item.Change().SourceStatus))
    throw ArchiveError(ErrorSite::kCannotOpenSource, {path}, component_name_);
}

bool ArchiveCommit::WriteRecordAt(std::int32_t index, DirItem& item, platform::Stream& archive,
                                  std::int64_t& head_length) {
  const RecordSettings settings = RecordSettingsOf(settings_);
  const std::int64_t start = archive.Position();
  const RecordName name = PrepareRecordName(item, settings, component_name_);
  RecordSource source(item);
  OpenRecordSource(index, item, source);
  const bool from_disk =
      item.Operation == ProcessOperation::poAdd || item.Operation == ProcessOperation::poMove;
  GuardedSource guarded(source.Stream() != nullptr ? *source.Stream() : archive,
                        from_disk ? item.Change().SrcFileName : item.Name, component_name_);
  const std::uint64_t source_size =
      source.Stream() != nullptr ? static_cast<std::uint64_t>(guarded.Size()) : 0;
  const bool folder =
      !item.Change().Stream && (item.CentralDir.externalAttr & platform::attr::kDirectory) != 0;
  RecordLayout layout = PlanRecord(item, start, source_size, folder, settings_, component_name_);
  // The status taken when the source was opened; asked by path where the open file could not
  // tell (a file's exact times are not lost to one failed call).
  layout.times = item.Change().SourceStatus;
  if (!layout.times && !item.Change().SrcFileName.empty() && !item.Change().Stream && !folder) {
    layout.times = platform::Platform::Current().GetFileStatus(item.Change().SrcFileName, true);
  }
  AddTimeBlocks(item, layout.times);

  auto head = RecordHead(item, layout, name, settings, false);
  archive.WriteBuffer(head.data(), head.size());
  head_length = static_cast<std::int64_t>(head.size());
  if (source.Stream() == nullptr) return true;

  if (!EncodeItem(archive, guarded, item, source.Ready())) return false;
  source.Release();
  // The sizes found while encoding may call for Zip64 the header has no room for.
  if (item.CentralDir.compSize == kEscape32 && !layout.zip64_space) {
    throw ArchiveError(ErrorSite::kItemNeedsZip64, {item.Change().SrcFileName}, component_name_);
  }
  if (layout.aes_bits != 0) AddAesBlock(item, layout.aes_bits);
  if (item.bHugeFile) SetLocalHeaderOffset(item, static_cast<std::uint64_t>(start), true);
  head = RecordHead(item, layout, name, settings, true);
  const std::int64_t end = archive.Position();
  archive.SetPosition(start);
  archive.WriteBuffer(head.data(), head.size());
  archive.SetPosition(end);
  return true;
}

bool ArchiveCommit::WriteItemRecord(std::int32_t index, platform::Stream& archive_stream) {
  DirItem& item = *events_.Target().directory->CDir.ItemPtr(index);
  const std::u16string progress_name = ProgressName(item);
  events_.FileProgress(progress_name, 0, item.Operation, ProgressPhase::ppStart,
                       progress_.cancelled);
  if (progress_.cancelled) return false;

  platform::Stream* record_file = events_.VolumeRecordFile();
  platform::Stream& archive = record_file ? *record_file : archive_stream;
  const std::int64_t start = archive.Position();
  std::int64_t head_length = 0;
  try {
    if (!WriteRecordAt(index, item, archive, head_length)) {
      TakeBack(archive, start);
      return false;
    }
  } catch (const ArchiveError& e) {
    TakeBack(archive, start);
    // Without an archive stream there is nothing left to go on with.
    if (events_.Target().stream == nullptr) {
      action_ = Action::fxaAbort;
      return false;
    }
    events_.ItemFailed(item.Operation == ProcessOperation::poUpdate ? item.Name : progress_name,
                       item.Operation, e, action_);
    return false;
  }
  // Outside the item's failure handling: a set that took part of a record cannot go on. A
  // record cut short by a cancel is never taken for a whole one.
  if (record_file && !events_.CopyRecordToVolumes(*record_file, head_length, item))
    action_ = Action::fxaAbort;
  events_.FileProgress(progress_name, 100, item.Operation, ProgressPhase::ppEnd,
                       progress_.cancelled);
  return true;
}

}  // namespace qm::archive
