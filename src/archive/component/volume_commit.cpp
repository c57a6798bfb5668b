// Writing a new multi-volume set: the records copied into the volumes, the
// directory at the end of the last volume, the last volume renamed after the archive.
#include <algorithm>

#include "archive/archive_error.h"
#include "archive/component/archive_medium.h"
#include "archive/directory/dir_manager.h"
#include "archive/volumes/volume_chain.h"
#include "archive/volumes/volume_names.h"
#include "archive/volumes/volume_writer.h"
#include "archive/writing/commit_plan.h"
#include "archive/writing/record_writer.h"
#include "archive/writing/tail_file.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/platform.h"
#include "platform/stream_errors.h"
#include "platform/text.h"

namespace qm::archive {
namespace {

// A new empty file for temporary data: "FC..." in `temp_dir`, else the system's folder.
std::u16string NewTempFile(const std::u16string& temp_dir) {
  platform::Platform& os = platform::Platform::Current();
  const std::u16string folder = temp_dir.empty() ? os.TempDirectory() : temp_dir;
  std::error_code error;
  std::u16string name = os.CreateTempFile(folder, u"FC", error);
  if (name.empty()) {
    // An empty name means creation failed; the error names the folder with the "FC" prefix.
    throw platform::FileCreateError(platform::Utf16ToUtf8(folder + u"FC"), error.message());
  }
  return name;
}

}  // namespace

// Adapts ArchiveMedium to the volume writer's host and directory-output interfaces. It holds only
// a reference, so each one is made on the stack for a single call and must not outlive its owner.
class ArchiveMedium::VolumeWriting final : public VolumeHost, public DirectoryVolumes {
 public:
  explicit VolumeWriting(ArchiveMedium& owner) : owner_(owner) {}

  archive::SpanningMode Mode() const override { return owner_.settings_.spanning_mode; }
  std::int64_t FreeSpace() override { return owner_.DiskFreeSpace(owner_.volume_file_name); }
  std::int64_t VolumeSize() override {
    return owner_.settings_.spanning_options.GetVolumeSize(owner_.volume_info);
  }
  platform::Stream& NextVolume() override {
    // A disk leaves the drive only once what was written to it is on it.
    if (owner_.settings_.spanning_mode == SpanningMode::smSpanning)
      FlushToMedium(*owner_.owned_stream);
    archive::VolumeNumberInfo next;
    // The next volume's number is one past the current one; OpenVolume replaces the owner's
    // stream, and it is that new stream that is returned.
    next.SetVolumeNumber(owner_.volume_info.VolumeNumber() + 1);
    owner_.OpenVolume(next);
    return *owner_.stream;
  }
  bool CopyProgress(double percent, ProgressPhase phase) override {
    bool cancel = false;
    owner_.events_.CopyTempFileProgress(percent, phase, cancel);
    // True means go on: a cancel from the event becomes false.
    return !cancel;
  }
  std::u16string_view ComponentName() const override { return owner_.component_name_; }

  void Write(const std::uint8_t* bytes, std::size_t count, std::int64_t keep_together) override {
    WriteToVolumeChecked(*this, bytes, static_cast<std::int64_t>(count), nullptr, keep_together,
                         owner_.stream);
  }
  void MakeRoom(std::int64_t length) override { KeepRoom(*this, length, nullptr, owner_.stream); }
  std::uint32_t Volume() const override {
    // A negative volume number is reported as volume 0.
    return static_cast<std::uint32_t>(std::max(owner_.volume_info.VolumeNumber(), 0));
  }
  std::int64_t Position() override { return owner_.stream->Position(); }

 private:
  ArchiveMedium& owner_;
};

void ArchiveMedium::StartVolumeRecords() {
  // Cleared so that a previous run's leftovers are never written; a buffer exists only when
  // spanning onto a floppy drive.
  floppy_buffer_.reset();
  if (settings_.spanning_mode == SpanningMode::smSpanning &&
      platform::Platform::Current().IsFloppyDrive(settings_.file_name)) {
    floppy_buffer_ = std::make_unique<platform::MemoryStream>();
  }
}

bool ArchiveMedium::CopyRecordToVolumes(platform::Stream& record, std::int64_t head_length,
                                        DirItem& item) {
  // Only zmAlways forces the 64-bit form of the offset.
  const bool zip64_offset = settings_.zip64_mode == Zip64Mode::zmAlways;
  VolumeWriting volumes(*this);
  platform::MemoryStream* buffer = floppy_buffer_.get();
  bool cancel = false;
  record.SetPosition(0);
  // The header, name and extra blocks lie in one volume, which the entry names.
  CopyToVolumes(volumes, record, stream, false, buffer, 0, head_length, cancel);
  // Clamped so that volume 70000 is recorded as 0xFFFE.
  item.CentralDir.diskNumberStart =
      static_cast<std::uint16_t>(std::min<std::int32_t>(volumes.Volume(), 0xFFFE));
  // Where the volume has got to: its file, and what waits in memory to follow it.
  const std::int64_t reached = stream->Position() + (buffer != nullptr ? buffer->Size() : 0);
  SetLocalHeaderOffset(item, static_cast<std::uint64_t>(reached - head_length), zip64_offset);
  // The rest of the record follows. A cancel from either copy makes the result false.
  CopyToVolumes(volumes, record, stream, true, buffer, -1, -1, cancel);
  return !cancel;
}

platform::Stream& ArchiveMedium::VolumeRecordFile() {
  // Created once and reused; each call empties it before returning it.
  if (!volume_record_file_) {
    volume_record_path_ = NewTempFile(settings_.temp_dir);
    try {
      volume_record_file_ =
          std::make_unique<platform::FileStream>(volume_record_path_, platform::file_mode::kCreate);
    } catch (...) {
      // Deletes the temporary file already made when its stream cannot be opened.
      DropVolumeRecordFile();
      throw;
    }
  }
  volume_record_file_->SetSize(0);
  volume_record_file_->SetPosition(0);
  return *volume_record_file_;
}

void ArchiveMedium::DropVolumeRecordFile() {
  volume_record_file_.reset();
  // The path is cleared afterwards, so a second call deletes nothing.
  if (!volume_record_path_.empty()) platform::Platform::Current().DeleteFile(volume_record_path_);
  volume_record_path_.clear();
}

void ArchiveMedium::WriteDirectoryToVolumes() {
  VolumeWriting volumes(*this);
  // The last floppy's records first; the room they took was counted when they were accepted.
  if (floppy_buffer_) {
    const auto& held = floppy_buffer_->Data();
    volumes.Write(held.data(), held.size(), -1);
    floppy_buffer_.reset();
  }
  directory->SaveDirToVolumes(volumes);
  FlushToMedium(*stream);
  RenameLastVolume();
}

void ArchiveMedium::RenameLastVolume() {
  // The volume being written becomes the last one of the set.
  volume_info.SetLastVolumeNumber(volume_info.VolumeNumber());
  const std::u16string last_name = MakeVolumeName(settings_.file_name, kLastVolume, false);
  // Already under the last volume's name, so nothing is renamed.
  if (volume_file_name == last_name) return;
  platform::Platform& os = platform::Platform::Current();
  const std::u16string current = volume_file_name;
  // The volume's stream is closed before its file is replaced.
  owned_stream.reset();
  stream = nullptr;
  if (const auto error = os.ReplaceFile(current, last_name)) {
    throw platform::WriteError("Stream write error: " + error.message());
  }
  // Flushing the folder makes the rename reach the medium as well as the data.
  os.FlushDirectory(FolderOf(last_name));
  // Keeping the list current lets DiscardVolumes delete the renamed file.
  for (auto& name : created_volumes_) {
    if (name == current) name = last_name;
  }
  owned_stream = std::make_unique<platform::FileStream>(
      last_name, platform::file_mode::kReadWrite | platform::file_mode::kShareDenyNone);
  stream = owned_stream.get();
  volume_file_name = last_name;
  // The directory reads through the reopened stream from now on.
  directory->SetCompressedStream(*stream);
}

void ArchiveMedium::DiscardVolumes() {
  floppy_buffer_.reset();
  owned_stream.reset();
  stream = nullptr;
  platform::Platform& os = platform::Platform::Current();
  // Every volume created in this run is deleted, and the directory and chain are dropped, leaving
  // the medium with no stream.
  for (const auto& name : created_volumes_) os.DeleteFile(name);
  created_volumes_.clear();
  directory.reset();
  volume_chain_.reset();
}

}  // namespace qm::archive
