/*
 * Adapts BaseArchiver to the CommitEvents interface that ArchiveCommit calls back through. Target
 * bundles what a commit works on: the directory manager, the stream the archive is read and
 * written through, the stream the owner holds, whether the archive is a file on disk, and the mode
 * it was opened with. Progress, failure and disk-full calls pass straight to the owner's
 * dispatchers. ArchiveReplaced is the one call that changes the owner's state, after a new archive
 * was renamed over the old one.
 */
#pragma once

#include <memory>
#include <string>

#include "archive/base_archiver.h"
#include "archive/component/archive_commit.h"
#include "archive/directory/dir_manager.h"

namespace qm::archive {

// The component as the commit sees it: the archive it holds open and the event dispatchers.
// It only forwards; the commit's state and steps are ArchiveCommit's.
class BaseArchiver::CommitHooks final : public CommitEvents {
 public:
  explicit CommitHooks(BaseArchiver& owner) : owner_(owner) {}

  CommitTarget Target() override {
    return CommitTarget{.directory = owner_.dir_manager_.get(),
                        .stream = owner_.archive_stream_,
                        .file = owner_.owned_stream_.get(),
                        .on_disk = !owner_.settings_.in_memory && !owner_.is_custom_stream_,
                        .open_mode = owner_.file_open_mode_};
  }
  void FileProgress(const std::u16string& file_name, double percent, ProcessOperation operation,
                    ProgressPhase phase, bool& cancel) override {
    owner_.DoFileProgress(file_name, percent, operation, phase, cancel);
  }
  void OverallProgress(double percent, ProcessOperation operation, ProgressPhase phase,
                       bool& cancel) override {
    owner_.DoOverallProgress(percent, operation, phase, cancel);
  }
  void ItemFailed(const std::u16string& file_name, ProcessOperation operation,
                  const ArchiveError& error, Action& action) override {
    owner_.DoProcessFileFailure(file_name, operation, error.NativeError(), error.ErrorCode(),
                                error.Message(), action);
  }
  bool DiskFull() override {
    // Cancel starts true, so the commit goes on only if a handler clears it.
    bool cancel = true;
    owner_.DoDiskFull(-1, owner_.settings_.file_name, cancel);
    return !cancel;
  }
  void ArchiveReplaced(std::unique_ptr<platform::Stream> stream) override {
    // Assigning owned_stream_ releases the stream it held before; archive_stream_ and the
    // directory manager are then pointed at the new one, so no later access goes through the
    // released stream.
    owner_.owned_stream_ = std::move(stream);
    owner_.archive_stream_ = owner_.owned_stream_.get();
    owner_.dir_manager_->SetCompressedStream(*owner_.archive_stream_);
  }
  platform::Stream* VolumeRecordFile() override {
    // This is null when the owner writes no volumes.
    return owner_.WritesVolumes() ? &owner_.VolumeRecordFile() : nullptr;
  }
  bool CopyRecordToVolumes(platform::Stream& record, std::int64_t head_length,
                           DirItem& item) override {
    return owner_.CopyRecordToVolumes(record, head_length, item);
  }

 private:
  BaseArchiver& owner_;
};

}  // namespace qm::archive
