#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_settings.h"
#include "archive/archive_types.h"
#include "platform/platform.h"
#include "platform/stream.h"

namespace qm::archive {

struct CommitPlan;
class DirManager;
struct DirItem;
class EncodeAhead;
class RecordSource;
struct OperationProgress;
struct PlannedEntry;
class TailFile;
struct WholeSource;

// The archive a commit works on, as the component holds it open.
struct CommitTarget {
  DirManager* directory = nullptr;
  // The archive stream; null once the archive was closed (by an event handler, or a set that
  // could not go on).
  platform::Stream* stream = nullptr;
  // The file under the stream where that is another stream (a set's open volume).
  platform::Stream* file = nullptr;
  // An archive file of its own on disk: the tail file goes beside it, and a rewrite beside it
  // replaces it. Archives in memory or in a caller's stream do not outlive the process.
  bool on_disk = false;
  // The mode the archive file was opened with (platform/file_mode.h).
  std::uint16_t open_mode = 0;
};

// Whether the file `status` describes is the target's archive file (or its open volume).
bool IsArchiveFile(const CommitTarget& target, const std::optional<platform::FileStatus>& status);

// What the commit asks of the component that owns it: the archive in hand, the events it
// raises, and the ways into a multi-volume set.
class CommitEvents {
 public:
  virtual ~CommitEvents() = default;
  virtual CommitTarget Target() = 0;
  virtual void FileProgress(const std::u16string& file_name, double percent,
                            ProcessOperation operation, ProgressPhase phase, bool& cancel) = 0;
  virtual void OverallProgress(double percent, ProcessOperation operation, ProgressPhase phase,
                               bool& cancel) = 0;
  virtual void ItemFailed(const std::u16string& file_name, ProcessOperation operation,
                          const ArchiveError& error, Action& action) = 0;
  // A write was refused for want of room; true to try again.
  virtual bool DiskFull() = 0;
  // The archive was written anew beside its file and renamed over it: `stream` is it now.
  virtual void ArchiveReplaced(std::unique_ptr<platform::Stream> stream) = 0;
  // A set's record is made whole in a file of its own (its header is written again once the
  // sizes are known, and the volume it began in may be gone by then), then copied into the
  // volumes. Null where records go straight into the archive stream.
  virtual platform::Stream* VolumeRecordFile() = 0;
  // Copies the record made in `record` into the volumes and gives `item` its volume and
  // offset; false when the copy was cancelled.
  virtual bool CopyRecordToVolumes(platform::Stream& record, std::int64_t head_length,
                                   DirItem& item) = 0;
};

// The commit: the component's pending changes written into the archive, and everything that
// makes that safe. The archive is rewritten in place from the lowest old record that moves or
// changes (writing/commit_plan.h), whatever the directory's order: what follows the cut is kept
// in a tail file (beside an archive file, flushed before the cut, deleted once the new
// directory is on the medium), new records are written and old ones copied back, then the
// directory. Any failure puts the archive back byte for byte and the directory in memory as
// the transaction found it. Where the folder cannot hold a tail file, the new archive is
// written beside the old one and renamed over it.
class ArchiveCommit {
 public:
  ArchiveCommit(const ArchiveSettings& settings, OperationProgress& progress, CommitEvents& events,
                const std::u16string& component_name);
  ~ArchiveCommit();
  ArchiveCommit(const ArchiveCommit&) = delete;
  ArchiveCommit& operator=(const ArchiveCommit&) = delete;

  // Plans and writes the pending changes of a single archive (not a set). False when stopped
  // (aborted or cancelled): file and directory are then as before.
  bool Rewrite();

  // Writes what follows the cut at `archive`'s position; the old records after the cut are
  // read from `old_records`, whose byte 0 is the old archive's byte `old_base`. False when
  // aborted, cancelled or short.
  using RecordsWriter = std::function<bool(platform::Stream& archive, platform::Stream* old_records,
                                           std::int64_t old_base)>;
  // The closing sequence of every change to the file (a commit, a merge): the archive is cut
  // where `find_cut` says, kept in the tail file from there, `write_records` writes what follows
  // the cut, then the directory is written, the archive flushed and the tail dropped. A failure
  // or a stop puts file and directory (from the rollback copy) back; false for a stop.
  bool RewriteFrom(const std::function<std::int64_t()>& find_cut,
                   const RecordsWriter& write_records);

  // Writes the records of `entries` (writing/commit_plan.h) in turn at `archive`'s position;
  // old records are read from `old_records`, whose byte 0 is the old archive's byte
  // `old_base`. False when aborted or cancelled.
  bool WriteRecords(std::vector<PlannedEntry> entries, platform::Stream& archive,
                    platform::Stream* old_records, std::int64_t old_base);

  // After the new archive is whole: moved sources deleted, marks cleared, the end event.
  void Finish(ProcessOperation operation);

  // Appends the stored form of all of `source` (read from position 0) at `destination`'s
  // position: stored or deflated by item.CompressionMode, encrypted when item.Password is set.
  // Fills the item's CRC, sizes (with their Zip64 escapes), methods and cipher. False when the
  // user cancelled. `kCompressedSizeMismatch` when the source gave fewer bytes than its size (or
  // changed between two reads), `kItemNeedsZip64` under zmDisabled, CompressionError when
  // the compressor fails. `ready`: `source` compressed ahead of its turn, used where it fits.
  bool EncodeItem(platform::Stream& destination, platform::Stream& source, DirItem& item,
                  WholeSource* ready = nullptr);

  // `kTailFileBlocked` while a tail that a failed rollback could not play back stands: it is
  // the only copy of old records, and nothing may run over it.
  void RefuseBlockedTail() const;

 private:
  // Where the commit of `plan` cuts the archive: the plan's cut, or where the old directory
  // starts when the plan only appends.
  std::int64_t CommitCut(const CommitPlan& plan, const CommitTarget& target) const;
  void SaveTail(const CommitTarget& target);
  // The rewrite without a tail file. False when aborted or cancelled (nothing changed then).
  bool CommitBeside(const CommitTarget& target, const RecordsWriter& write_records);
  // Undoes an unfinished rewrite: the directory from the rollback copy, the archive from the
  // tail file (or cut back where no tail was needed).
  void RollBack();
  // Writes entry `index`'s new record at `archive`'s position. False when the entry's failure
  // was ignored, aborted (action_) or the user cancelled.
  bool WriteItemRecord(std::int32_t index, platform::Stream& archive);
  // The record itself, its length up to the data in `head_length`; false when cancelled.
  bool WriteRecordAt(std::int32_t index, DirItem& item, platform::Stream& archive,
                     std::int64_t& head_length);
  // The data source of `item`: a caller's stream, its bytes read ahead, or its file opened;
  // none for a folder. Never the archive's own file.
  void OpenRecordSource(std::int32_t index, DirItem& item, RecordSource& source);
  // Deletes the sources this commit moved, each only while it is as it was read.
  void DeleteMovedSources(DirManager& dm);

  const ArchiveSettings& settings_;
  OperationProgress& progress_;
  CommitEvents& events_;
  const std::u16string& component_name_;
  std::unique_ptr<TailFile> tail_file_;
  std::int64_t cut_ = 0;
  // The failure event's answer for the record in hand.
  Action action_ = Action::fxaIgnore;
  // The sources of the items ahead, compressed on a second processor; null otherwise.
  EncodeAhead* encode_ahead_ = nullptr;
};

}  // namespace qm::archive
