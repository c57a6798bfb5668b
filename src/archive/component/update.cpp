#include <stdexcept>
#include <vector>

#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_commit.h"
#include "archive/component/commit_hooks.h"
#include "archive/component/operation_progress.h"
#include "archive/directory/dir_manager.h"
#include "platform/file_mode.h"

namespace qm::archive {

void BaseArchiver::BeginUpdate() {
  if (settings_.spanning_mode != SpanningMode::smNone && updated_)
    throw ArchiveError(ErrorSite::kSeveralVolumeTransactions);
  if (update_count_ == 0) {
    SetActive(true);
    const bool read_only = !platform::file_mode::IsCreate(file_open_mode_) &&
                           (file_open_mode_ & platform::file_mode::kAccessMask) == 0;
    if (read_only && !is_custom_stream_)
      throw ArchiveError(ErrorSite::kArchiveReadOnly, ComponentName());
    DirArray& dir = dir_manager_->CDir;
    for (std::int32_t i = 0; i < dir.Count(); ++i) dir.ItemPtr(i)->Modified = false;
    dir_manager_->TakeRollbackCopy();
  }
  ++update_count_;
}

void BaseArchiver::EndUpdate() {
  if (update_count_ <= 0) return;
  if (update_count_ >= 2) {
    --update_count_;
    return;
  }
  updated_ = true;
  CommitUpdate();
  if (settings_.spanning_mode != SpanningMode::smNone &&
      file_open_mode_ == platform::file_mode::kCreate) {
    file_open_mode_ = platform::file_mode::kReadWrite | platform::file_mode::kShareDenyWrite;
  }
}

// Changes made since BeginUpdate are undone in memory too: the archive file keeps its old
// content, and a directory that kept them would later be written without their data.
void BaseArchiver::CancelUpdate() {
  if (update_count_ <= 0) return;
  update_count_ = 0;
  if (dir_manager_) dir_manager_->RestoreRollbackCopy();
}

void BaseArchiver::WriteDirectory(bool recreate_end) {
  if (WritesVolumes() && platform::file_mode::IsCreate(file_open_mode_)) {
    WriteDirectoryToVolumes();
    return;
  }
  dir_manager_->SaveDir(recreate_end, archive_stream_);
}

void BaseArchiver::CommitUpdate() {
  if (update_count_ <= 0) return;
  update_count_ = 0;
  DirManager& dm = *dir_manager_;
  UpdateCompressionMethod();

  OperationProgress& progress = *progress_;
  progress.file_no = 0;
  progress.file_count = 0;
  progress.cancelled = false;
  progress.enabled = true;
  progress.total_size = 0;
  progress.done_size = 0;
  ProcessOperation op = ProcessOperation::poDelete;
  bool any_modified = false;
  for (std::int32_t i = 0; i < dm.CDir.Count(); ++i) {
    const DirItem& item = dm.CDir.GetItem(i);
    if (!item.Modified) continue;
    progress.total_size += static_cast<std::int64_t>(item.UncompressedSize());
    ++progress.file_count;
    if (!any_modified) op = item.Operation;
    any_modified = true;
  }
  DoOverallProgress(0, op, ProgressPhase::ppStart, progress.cancelled);
  if (progress.cancelled) {
    // Nothing was written; the directory goes back with the file so that both agree.
    dm.RestoreRollbackCopy();
    return;
  }
  if (WritesVolumes()) {
    CommitToVolumes(op);
    return;
  }
  if (commit_->Rewrite()) commit_->Finish(op);
}

bool BaseArchiver::IsArchiveFile(const std::optional<platform::FileStatus>& status) const {
  return archive::IsArchiveFile(
      CommitTarget{.stream = archive_stream_, .file = owned_stream_.get()}, status);
}

bool BaseArchiver::EncodeItem(platform::Stream& destination, platform::Stream& source,
                              DirItem& item, WholeSource* ready) {
  return commit_->EncodeItem(destination, source, item, ready);
}

}  // namespace qm::archive
