#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_settings.h"
#include "archive/archive_types.h"
#include "archive/data/read/item_lookahead.h"
#include "archive/directory/dir_manager.h"
#include "archive/volume_number_info.h"
#include "archive/volumes/volume_chain.h"
#include "archive/volumes/volume_names.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "platform/stream.h"

namespace qm::archive {

struct DirItem;

// What opening volumes asks of the component: the volume requests and the full-disk and copy
// events. Volume numbers are internal here (from 0).
class MediumEvents {
 public:
  virtual ~MediumEvents() = default;
  virtual void RequestBlankVolume(int volume_number, std::u16string& volume_file_name,
                                  bool& cancel) = 0;
  virtual void RequestFirstVolume(std::u16string& volume_file_name, bool& cancel) = 0;
  virtual void RequestLastVolume(std::u16string& volume_file_name, bool& cancel) = 0;
  virtual void RequestMiddleVolume(int volume_number, std::u16string& volume_file_name,
                                   bool& cancel) = 0;
  virtual void DiskFull(int volume_number, const std::u16string& volume_file_name,
                        bool& cancel) = 0;
  virtual void CopyTempFileProgress(double percent, ProgressPhase phase, bool& cancel) = 0;
};

// The open archive as it lies on its medium: a file, a memory buffer, a caller's stream, or
// the volumes of a split or spanned set, with the directory manager on it. It creates and opens
// archive files (single, split, spanned, self-extracting), names and opens volumes (asking for
// disks through MediumEvents), reads a set as one stream, and writes a new set's records and
// directory into its volumes.
//
// A set's volumes are named by the spanning mode and SpanningOptions().AdvancedNaming() (see
// volumes/volume_names.h); the stream is the volume being written, or, reading a set, the
// volumes read as one stream (volumes/volume_chain.h).
class ArchiveMedium {
 public:
  // `settings` is the component's: opening an archive finds its spanning mode and naming.
  ArchiveMedium(ArchiveSettings& settings, MediumEvents& events,
                const std::u16string& component_name);
  ~ArchiveMedium();
  ArchiveMedium(const ArchiveMedium&) = delete;
  ArchiveMedium& operator=(const ArchiveMedium&) = delete;

  // --- The open archive, read and written by the component's operations
  // The archive stream: owned_stream unless a caller supplied it, or a set's volumes read as
  // one; null while closed.
  platform::Stream* stream = nullptr;
  // The file (or volume, or memory buffer) the medium opened.
  std::unique_ptr<platform::Stream> owned_stream;
  std::unique_ptr<DirManager> directory;
  // The volume in hand, and the file name it was opened under.
  archive::VolumeNumberInfo volume_info;
  std::u16string volume_file_name;
  // The mode word the archive was opened with (platform/file_mode.h).
  std::uint16_t open_mode = 0;
  // The archive is a caller's stream.
  bool custom_stream = false;

  // The entries of the open archive; null while there is no directory.
  DirArray* Entries() { return directory ? &directory->CDir : nullptr; }

  // --- Opening and closing (component/volumes.cpp)
  // Create when the file does not exist (or in memory), else read-write denying writers, else
  // read-only sharing everything.
  std::uint16_t ChooseOpenMode() const;
  // The first volume of a new archive (or a memory stream) and a directory manager in create
  // mode, with the SFX stub placed in front (`kSfxStubTooLarge` when the first volume cannot
  // hold it).
  void CreateArchiveFile();
  // Opens the file name as a single file, a split or spanned set or a self-extractor and loads
  // its directory; `kArchiveDamaged` when no end record is found and damaged archives are
  // refused.
  void OpenArchiveFile();
  // Lets go of the stream, the volumes and the directory.
  void Release();
  // Writes the in-memory directory back to the archive; `recreate_end` writes it at the end
  // of the stream, else over the directory that stands there.
  void WriteDirectory(bool recreate_end);
  // Whether the file `status` describes is this archive's own file (or its open volume).
  bool IsArchiveFile(const std::optional<platform::FileStatus>& status) const;
  // Reading ahead for a loop over the items, when the archive is one file of the engine's own
  // (a caller's stream may count or time its reads); null otherwise.
  std::unique_ptr<ItemLookahead> MakeLookahead() const;
  // Whether `candidate` is the stream a set is read through.
  bool IsVolumeChain(const platform::Stream* candidate) const;

  // --- Volumes
  // Records are written into volumes (a file archive with a spanning mode).
  bool WritesVolumes() const;
  // The name of volume `number` (kLastVolume: the last) of the archive `name`. Reading, the
  // other naming scheme is taken when `try_alternative` is set (spanning) and only it names a
  // file, and an extension of the other case when only that names one.
  std::u16string MakeVolumeName(const std::u16string& name, std::int32_t number,
                                bool try_alternative) const;
  // Makes the volume `info` names the current one: created (after the blank-volume request and
  // the free-space test) while a new archive is being made, else requested and opened.
  // `kVolumeOpenAborted` when a request is cancelled.
  void OpenVolume(const archive::VolumeNumberInfo& info);
  // The stream to read `item` from: the archive stream, or for a set the volumes from the
  // item's own on, read as one stream.
  platform::Stream& ItemStream(const DirItem& item);

  // --- Writing a new set (component/volume_commit.cpp)
  // Before the first record: a set spanned over floppy disks collects each disk's bytes in
  // memory and writes them when the disk is full (or the set complete), so that every disk is
  // written in one pass.
  void StartVolumeRecords();
  // The temporary file a set's record is made in (one per commit), emptied.
  platform::Stream& VolumeRecordFile();
  void DropVolumeRecordFile();
  // Copies a record made in `record` into the volumes and gives `item` its volume and offset;
  // false when cancelled.
  bool CopyRecordToVolumes(platform::Stream& record, std::int64_t head_length, DirItem& item);
  // The directory at the end of the last volume, which is renamed after the archive.
  void WriteDirectoryToVolumes();
  // The set is whole: its volumes are no longer the medium's to take back.
  void KeepVolumes() { created_volumes_.clear(); }
  // Deletes the volumes made so far and lets go of the archive.
  void DiscardVolumes();

 private:
  // The medium as the volume writer's host and as the directory's way into the volumes.
  class VolumeWriting;
  VolumeNaming CurrentNaming() const;
  // Free bytes on the disk that holds `name` (a disk that cannot tell counts as roomy).
  std::int64_t DiskFreeSpace(const std::u16string& name) const;
  // A file stream on `name` with the open mode becomes the current volume.
  void OpenVolumeFile(const std::u16string& name);
  void CreateVolume(const archive::VolumeNumberInfo& info);
  // `kVolumeNameClash` when a new split volume named `name` would be lost to another volume of
  // the set.
  void RefuseVolumeClash(const std::u16string& name) const;
  // The open steps; true when an end record was found.
  bool OpenSingleOrSpanned();
  bool OpenExeArchive();
  // The last volume of the end record's search: opened, a directory manager made on it.
  bool FindEndOnOpenVolume();
  // The spanning mode (and maybe the naming) from the end record just searched for.
  void DetectSpanningMode(bool found);
  // The volumes from `first` to `last` as one stream, which becomes the archive stream.
  platform::Stream& VolumeStream(std::int32_t first, std::int32_t last);
  void RenameLastVolume();
  bool FileExistsNamed() const;

  ArchiveSettings& settings_;
  MediumEvents& events_;
  const std::u16string& component_name_;
  std::unique_ptr<VolumeChain> volume_chain_;
  std::int32_t volume_chain_last_ = -1;
  // The volume files made for the set being written.
  std::vector<std::u16string> created_volumes_;
  std::unique_ptr<platform::Stream> volume_record_file_;
  std::u16string volume_record_path_;
  // The floppy disk's bytes not yet written to it (StartVolumeRecords); null elsewhere.
  std::unique_ptr<platform::MemoryStream> floppy_buffer_;
};

}  // namespace qm::archive
