// The archive's medium: naming and opening volumes, creating and opening archive files (single,
// split, spanned, self-extracting), and reading a set as one stream.
#include <algorithm>
#include <system_error>

#include "archive/archive_error.h"
#include "archive/component/archive_commit.h"
#include "archive/component/archive_medium.h"
#include "archive/component/derived_settings.h"
#include "archive/data/codecs/fast_decoding.h"
#include "archive/directory/dir_manager.h"
#include "archive/names/path_rules.h"
#include "archive/volumes/stub_placement.h"
#include "archive/volumes/volume_chain.h"
#include "archive/volumes/volume_names.h"
#include "archive/writing/same_file.h"
#include "archive/writing/tail_file.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "platform/processors.h"
#include "platform/stream_errors.h"
#include "platform/text.h"

namespace qm::archive {
namespace {

namespace fm = platform::file_mode;

// Blank disks with no more room than this are refused.
constexpr std::int64_t kMinBlankDiskSpace = 65536;

bool FileExists(const std::u16string& path) {
  const auto attributes = platform::Platform::Current().GetAttributes(path);
  return attributes != platform::attr::kInvalid && (attributes & platform::attr::kDirectory) == 0;
}

bool FolderExists(const std::u16string& path) {
  const auto attributes = platform::Platform::Current().GetAttributes(path);
  return attributes != platform::attr::kInvalid && (attributes & platform::attr::kDirectory) != 0;
}

// The volume number as names and labels show it, "%.3d".
std::u16string ThreeDigits(std::int32_t number) {
  std::u16string digits;
  for (std::int32_t n = number; n > 0 || digits.size() < 3; n /= 10) {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
  }
  return digits;
}

constexpr std::uint16_t kReadWriteDenyWrite = fm::kReadWrite | fm::kShareDenyWrite;  // 0x0022
constexpr std::uint16_t kReadShareAll = fm::kRead | fm::kShareDenyNone;              // 0x0040

}  // namespace

ArchiveMedium::ArchiveMedium(ArchiveSettings& settings, MediumEvents& events,
                             const std::u16string& component_name)
    : settings_(settings), events_(events), component_name_(component_name) {}

ArchiveMedium::~ArchiveMedium() {
  Release();
}

bool ArchiveMedium::FileExistsNamed() const {
  return !settings_.file_name.empty() && FileExists(settings_.file_name);
}

void ArchiveMedium::WriteDirectory(bool recreate_end) {
  if (WritesVolumes() && fm::IsCreate(open_mode)) {
    WriteDirectoryToVolumes();
    return;
  }
  directory->SaveDir(recreate_end, stream);
}

bool ArchiveMedium::IsArchiveFile(const std::optional<platform::FileStatus>& status) const {
  return archive::IsArchiveFile(CommitTarget{.stream = stream, .file = owned_stream.get()}, status);
}

std::unique_ptr<ItemLookahead> ArchiveMedium::MakeLookahead() const {
  const bool own_file = settings_.spanning_mode == SpanningMode::smNone && !custom_stream &&
                        !settings_.in_memory && owned_stream && stream == owned_stream.get();
  if (!own_file || !directory) return nullptr;
  // On one processor a worker would only take turns with the loop.
  const bool worker = WholeInflateBuiltIn() && platform::UsableProcessors() > 1;
  return std::make_unique<ItemLookahead>(*stream, directory->CentralDirOffset(), worker);
}

bool ArchiveMedium::IsVolumeChain(const platform::Stream* candidate) const {
  return volume_chain_ && candidate == volume_chain_.get();
}

bool ArchiveMedium::WritesVolumes() const {
  return settings_.spanning_mode != SpanningMode::smNone && !settings_.in_memory && !custom_stream;
}

std::uint16_t ArchiveMedium::ChooseOpenMode() const {
  if (settings_.in_memory || !FileExistsNamed()) return fm::kCreate;
  try {
    platform::FileStream probe(settings_.file_name, kReadWriteDenyWrite);
    return kReadWriteDenyWrite;
  } catch (const platform::FileStreamError&) {
    return kReadShareAll;  // someone else writes it, or we may not
  }
}

void ArchiveMedium::Release() {
  directory.reset();
  stream = nullptr;
  volume_chain_.reset();
  owned_stream.reset();
  floppy_buffer_.reset();
  DropVolumeRecordFile();
}

VolumeNaming ArchiveMedium::CurrentNaming() const {
  const bool has_stub = directory && directory->StubSize() != 0;
  return VolumeNaming{
      .mode = settings_.spanning_mode,
      .advanced = settings_.spanning_options.AdvancedNaming(),
      .exe = has_stub || !settings_.sfx_stub.empty() || IsExeName(settings_.file_name),
      .alternative_extensions =
          settings_.compression_method > 251 && settings_.compression_method != 0xFFFF};
}

std::u16string ArchiveMedium::MakeVolumeName(const std::u16string& name, std::int32_t number,
                                             bool try_alternative) const {
  VolumeNaming naming = CurrentNaming();
  std::u16string built = archive::MakeVolumeName(name, number, naming);
  const bool creating = platform::file_mode::IsCreate(open_mode);
  if (creating || FileExists(built)) return built;
  if (settings_.spanning_mode == SpanningMode::smSpanning && number >= 0 && try_alternative) {
    naming.advanced = !naming.advanced;
    std::u16string other = archive::MakeVolumeName(name, number, naming);
    if (FileExists(other)) return other;
  }
  // A set made where case does not matter (or by a tool that writes ".z01" beside ".ZIP").
  std::u16string other_case = OtherCaseExtension(built);
  if (!other_case.empty() && FileExists(other_case)) return other_case;
  return built;
}

std::int64_t ArchiveMedium::DiskFreeSpace(const std::u16string& name) const {
  // A disk that does not say how much room it has is taken as roomy: the write itself then
  // tells whether it fits.
  const auto free = platform::Platform::Current().FreeSpace(FolderOf(name));
  if (!free) return INT64_MAX;
  return static_cast<std::int64_t>(std::min<std::uint64_t>(*free, INT64_MAX));
}

void ArchiveMedium::OpenVolumeFile(const std::u16string& name) {
  const bool chained = volume_chain_ && stream == volume_chain_.get();
  if (!chained) stream = nullptr;
  owned_stream.reset();
  owned_stream = std::make_unique<platform::FileStream>(name, open_mode);
  volume_file_name = name;
  if (chained) return;
  stream = owned_stream.get();
  if (directory) directory->SetCompressedStream(*stream);
}

void ArchiveMedium::OpenVolume(const archive::VolumeNumberInfo& info) {
  if (settings_.spanning_mode == SpanningMode::smNone) {
    if (!owned_stream) OpenVolumeFile(settings_.file_name);
    volume_info = info;
    return;
  }
  if (fm::IsCreate(open_mode)) {
    CreateVolume(info);
    return;
  }
  bool cancel = false;
  if (owned_stream && volume_info.IsEqualTo(info)) return;
  for (;;) {
    std::u16string name = settings_.file_name;
    if (info.FirstVolume()) {
      events_.RequestFirstVolume(name, cancel);
    } else if (info.LastVolume()) {
      events_.RequestLastVolume(name, cancel);
    } else {
      events_.RequestMiddleVolume(info.VolumeNumber(), name, cancel);
    }
    // A split volume that is not there is named, with its place in the set, so that the user
    // knows which file to bring back.
    if (cancel && settings_.spanning_mode == SpanningMode::smSplitting && !name.empty() &&
        !FileExists(name) && !FolderExists(name)) {
      const std::int32_t number = info.FirstVolume()  ? 0
                                  : info.LastVolume() ? info.LastVolumeNumber()
                                                      : info.VolumeNumber();
      if (number >= 0) {
        throw ArchiveError(
            ErrorSite::kVolumeMissing,
            {std::int64_t{number} + 1, platform::Platform::Current().ExpandPath(name)},
            component_name_);
      }
    }
    if (cancel) throw ArchiveError(ErrorSite::kVolumeOpenAborted, component_name_);
    if (name.empty() && settings_.spanning_mode != SpanningMode::smSpanning) return;
    if (FileExists(name)) {
      OpenVolumeFile(name);
      volume_info = info;
      return;
    }
    // No disk change puts a file where a folder stands: asking again would never end.
    if (FolderExists(name)) {
      throw platform::FileOpenError(
          platform::Utf16ToUtf8(platform::Platform::Current().ExpandPath(name)),
          std::make_error_code(std::errc::is_a_directory).message());
    }
  }
}

void ArchiveMedium::CreateVolume(const archive::VolumeNumberInfo& info) {
  bool cancel = false;
  owned_stream.reset();
  stream = nullptr;
  const std::int64_t size = settings_.spanning_options.GetVolumeSize(info);
  std::u16string name;
  for (;;) {
    name = settings_.file_name;
    events_.RequestBlankVolume(info.VolumeNumber(), name, cancel);
    if (cancel) throw ArchiveError(ErrorSite::kVolumeOpenAborted, component_name_);
    const std::int64_t free = DiskFreeSpace(name);
    if (free > kMinBlankDiskSpace &&
        (size < 0 || settings_.spanning_mode != SpanningMode::smSpanning || free >= size)) {
      break;
    }
    events_.DiskFull(info.VolumeNumber(), name, cancel);
    if (cancel) throw ArchiveError(ErrorSite::kVolumeOpenAborted, component_name_);
  }
  RefuseVolumeClash(name);
  OpenVolumeFile(name);
  created_volumes_.push_back(name);
  volume_info = info;
  // Labels are for removable disks; a fixed disk keeps its own, and a platform that cannot
  // label a disk (POSIX) simply does not.
  if (settings_.spanning_mode == SpanningMode::smSpanning && IsRemovableDrive(name)) {
    platform::Platform::Current().SetVolumeLabel(
        name, u"pkback# " + ThreeDigits(std::max(info.VolumeNumber(), 0) + 1));
  }
}

void ArchiveMedium::RefuseVolumeClash(const std::u16string& name) const {
  // Split volumes lie side by side: one made under the name the last volume takes in the end
  // (RenameLastVolume), or under the name of one made before, would be lost to the other.
  // Spanned volumes share one name on different disks.
  if (settings_.spanning_mode != SpanningMode::smSplitting) return;
  bool clash = SameFile(name, MakeVolumeName(settings_.file_name, kLastVolume, false));
  for (const std::u16string& made : created_volumes_) clash = clash || SameFile(name, made);
  if (clash) throw ArchiveError(ErrorSite::kVolumeNameClash, {name}, component_name_);
}

void ArchiveMedium::CreateArchiveFile() {
  if (settings_.in_memory) {
    owned_stream = std::make_unique<platform::MemoryStream>();
    stream = owned_stream.get();
  } else {
    // A tail file left beside the name is dealt with as an open would: left there, it would be
    // taken for the new archive's at its next open, or stand in the way of its first commit.
    if (settings_.spanning_mode == SpanningMode::smNone)
      RecoverArchive(settings_.file_name, component_name_);
    // The stub is read into the new file once it is made: making it first would empty it.
    if (!settings_.sfx_stub.empty() &&
        (SameFile(settings_.sfx_stub, settings_.file_name) ||
         SameFile(settings_.sfx_stub, MakeVolumeName(settings_.file_name, 0, false)))) {
      throw ArchiveError(ErrorSite::kOutputIsInput, {settings_.file_name}, component_name_);
    }
    created_volumes_.clear();
    archive::VolumeNumberInfo first;
    first.SetFirstVolume(true);
    OpenVolume(first);
  }
  directory = std::make_unique<DirManager>(
      *stream, true, DirSettingsOf(settings_, custom_stream, component_name_));
  volume_info.SetFirstVolume(true);
  if (settings_.sfx_stub.empty()) return;
  archive::VolumeNumberInfo first;
  first.SetFirstVolume(true);
  const std::int64_t limit = settings_.spanning_mode == SpanningMode::smNone
                                 ? -1
                                 : settings_.spanning_options.GetVolumeSize(first);
  try {
    directory->SetStubSize(PlaceStub(*stream, settings_.sfx_stub, limit, component_name_));
  } catch (...) {
    // The archive was never made: the file created for it goes again.
    if (!settings_.in_memory) {
      const std::u16string created = volume_file_name;
      Release();
      platform::Platform::Current().DeleteFile(created);
    }
    throw;
  }
}

void ArchiveMedium::OpenArchiveFile() {
  settings_.spanning_mode = SpanningMode::smNone;
  volume_info.Init();
  volume_file_name = settings_.file_name;
  // A commit cut off by a crash left its tail file: the archive is put back first.
  if (FileExistsNamed()) RecoverArchive(settings_.file_name, component_name_);
  const bool found = IsExeName(settings_.file_name) ? OpenExeArchive() : OpenSingleOrSpanned();
  if (!found && !settings_.open_corrupted_archives)
    throw ArchiveError(ErrorSite::kArchiveDamaged, component_name_);
  DirSettings settings = DirSettingsOf(settings_, custom_stream, component_name_);
  if (settings_.spanning_mode != SpanningMode::smNone) {
    settings.open_volumes = [this](std::int32_t first, std::int32_t last) -> platform::Stream& {
      // The end record was read on the last volume, which is open.
      volume_info.SetLastVolumeNumber(last);
      volume_info.SetLastVolume(true);
      return VolumeStream(first, last);
    };
  }
  directory->SetSettings(std::move(settings));
  directory->LoadDir();
}

bool ArchiveMedium::FindEndOnOpenVolume() {
  directory.reset();
  volume_info.Init();
  archive::VolumeNumberInfo last;
  last.SetLastVolume(true);
  OpenVolume(last);
  if (!owned_stream) throw ArchiveError(ErrorSite::kVolumeOpenAborted, component_name_);
  stream = owned_stream.get();
  DirSettings settings = DirSettingsOf(settings_, custom_stream, component_name_);
  // The search must say what it found, not what a corrupted archive would be taken for.
  settings.open_corrupted_archives = false;
  directory = std::make_unique<DirManager>(*stream, false, std::move(settings));
  const bool found = directory->HasCentralDirEnd();
  DetectSpanningMode(found);
  return found;
}

bool ArchiveMedium::OpenSingleOrSpanned() {
  bool found = false;
  do {
    if (!FileExistsNamed() && IsRemovableDrive(settings_.file_name))
      settings_.spanning_mode = SpanningMode::smSpanning;
    owned_stream.reset();
    stream = nullptr;
    found = FindEndOnOpenVolume();
  } while (!found && settings_.spanning_mode != SpanningMode::smNone);
  return found;
}

bool ArchiveMedium::OpenExeArchive() {
  if (FindEndOnOpenVolume()) return true;
  // The first volume of a split self-extractor holds the stub and no end record: the set ends
  // in the volume named like the archive with ".zip".
  settings_.spanning_mode = SpanningMode::smSplitting;
  const std::u16string last_name = MakeVolumeName(settings_.file_name, kLastVolume, false);
  if (FileExists(last_name)) {
    volume_info.Init();
    archive::VolumeNumberInfo last;
    last.SetLastVolume(true);
    OpenVolume(last);
  }
  settings_.spanning_mode = SpanningMode::smNone;
  bool found = false;
  do {
    found = FindEndOnOpenVolume();
  } while (!found && settings_.spanning_mode != SpanningMode::smNone);
  return found;
}

void ArchiveMedium::DetectSpanningMode(bool found) {
  if (!found) {
    settings_.spanning_mode =
        IsRemovableDrive(settings_.file_name) ? SpanningMode::smSpanning : SpanningMode::smNone;
    return;
  }
  const std::int32_t last = directory->CentralDirEnd().diskNumber;
  if (last == 0) {
    settings_.spanning_mode = SpanningMode::smNone;
    return;
  }
  settings_.spanning_mode = SpanningMode::smSplitting;
  if (FileExists(MakeVolumeName(settings_.file_name, last - 1, false))) return;
  const bool advanced = settings_.spanning_options.AdvancedNaming();
  settings_.spanning_options.SetAdvancedNaming(!advanced);
  if (FileExists(MakeVolumeName(settings_.file_name, last - 1, false))) return;
  settings_.spanning_options.SetAdvancedNaming(advanced);
  if (platform::AsciiLower(settings_.file_name).find(u".exe") != std::u16string::npos) {
    settings_.spanning_mode = SpanningMode::smNone;
    return;
  }
  // Spanned sets live on removable disks, one volume a disk. On a fixed disk the volume before
  // the last is missing from a split set: it stays one, so that the volume is named, by the
  // naming its first volume shows, when reading comes to it.
  if (IsRemovableDrive(settings_.file_name)) {
    settings_.spanning_mode = SpanningMode::smSpanning;
    return;
  }
  if (!FileExists(MakeVolumeName(settings_.file_name, 0, false))) {
    settings_.spanning_options.SetAdvancedNaming(!advanced);
    if (!FileExists(MakeVolumeName(settings_.file_name, 0, false)))
      settings_.spanning_options.SetAdvancedNaming(advanced);
  }
}

platform::Stream& ArchiveMedium::VolumeStream(std::int32_t first, std::int32_t last) {
  if (!volume_chain_ || volume_chain_last_ != last) {
    volume_chain_last_ = last;
    volume_chain_ = std::make_unique<VolumeChain>(
        [this, last](std::int32_t number) -> platform::Stream& {
          archive::VolumeNumberInfo info;
          info.SetLastVolumeNumber(last);
          if (number == last) {
            info.SetLastVolume(true);
          } else if (number == 0) {
            info.SetFirstVolume(true);
          } else {
            info.SetVolumeNumber(number);
          }
          OpenVolume(info);
          if (!owned_stream || volume_info.VolumeNumber() != number)
            throw ArchiveError(ErrorSite::kVolumeOpenAborted, component_name_);
          return *owned_stream;
        },
        first, last);
  } else {
    volume_chain_->Rebase(first);
  }
  stream = volume_chain_.get();
  if (directory) directory->SetCompressedStream(*stream);
  return *volume_chain_;
}

platform::Stream& ArchiveMedium::ItemStream(const DirItem& item) {
  if (settings_.spanning_mode == SpanningMode::smNone || custom_stream) return *stream;
  const DirManager& dm = *directory;
  const ZipCentralDirEnd& end = dm.CentralDirEnd();
  const std::int32_t last =
      end.diskNumber != kEscape16
          ? end.diskNumber
          : (dm.Zip64() ? static_cast<std::int32_t>(dm.Zip64Locator().totalNumberOfDisks) - 1 : 0);
  const std::int32_t volume =
      item.CentralDir.diskNumberStart != kEscape16
          ? item.CentralDir.diskNumberStart
          : (dm.Zip64() ? static_cast<std::int32_t>(item.Record().Zip64ExtInfo.diskNumberStart)
                        : 0);
  return VolumeStream(std::clamp(volume, 0, std::max(last, 0)), last);
}

}  // namespace qm::archive
