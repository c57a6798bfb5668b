/*
 * Runs the update transaction of BaseArchiver. update_count_ is the nesting depth that every
 * method here shares. The first BeginUpdate clears each item's Modified flag and takes the
 * directory's rollback copy, which cancel and failure paths restore. EndUpdate and CancelUpdate
 * close levels, and CommitUpdate writes the marked changes either through commit_ or, for a new
 * multi-volume set, through CommitToVolumes.
 */
#include <stdexcept>
#include <vector>

#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_commit.h"
#include "archive/component/archive_medium.h"
#include "archive/component/operation_progress.h"
#include "archive/component/part_hooks.h"
#include "archive/directory/dir_manager.h"
#include "archive/writing/commit_plan.h"
#include "platform/file_mode.h"

namespace qm::archive {

void BaseArchiver::BeginUpdate() {
  // Once a multi-volume archive has had one committed transaction, another may not start.
  if (settings_.spanning_mode != SpanningMode::smNone && updated_)
    throw ArchiveError(ErrorSite::kSeveralVolumeTransactions);
  if (update_count_ == 0) {
    SetActive(true);
    // Read-only means opened neither for creation nor with any access bits; a custom stream is
    // allowed to update anyway.
    const bool read_only = !platform::file_mode::IsCreate(medium_->open_mode) &&
                           (medium_->open_mode & platform::file_mode::kAccessMask) == 0;
    if (read_only && !medium_->custom_stream)
      throw ArchiveError(ErrorSite::kArchiveReadOnly, ComponentName());
    DirArray& dir = medium_->directory->CDir;
    for (std::int32_t i = 0; i < dir.Count(); ++i) dir.ItemPtr(i)->Modified = false;
    medium_->directory->TakeRollbackCopy();
  }
  ++update_count_;
}

void BaseArchiver::EndUpdate() {
  if (update_count_ <= 0) return;
  // A nested EndUpdate only closes its level; the outermost one commits.
  if (update_count_ >= 2) {
    --update_count_;
    return;
  }
  // Set before committing, so on volumes a later BeginUpdate is refused even if this commit
  // throws.
  updated_ = true;
  CommitUpdate();
  if (settings_.spanning_mode != SpanningMode::smNone &&
      medium_->open_mode == platform::file_mode::kCreate) {
    medium_->open_mode = platform::file_mode::kReadWrite | platform::file_mode::kShareDenyWrite;
  }
}

// Changes made since BeginUpdate are undone in memory too: the archive file keeps its old
// content, and a directory that kept them would later be written without their data.
void BaseArchiver::CancelUpdate() {
  if (update_count_ <= 0) return;
  // Cancelling drops every nesting level at once.
  update_count_ = 0;
  if (medium_->directory) medium_->directory->RestoreRollbackCopy();
}

void BaseArchiver::CommitUpdate() {
  if (update_count_ <= 0) return;
  // Cleared before any writing, so a throw during the commit leaves no transaction open.
  update_count_ = 0;
  DirManager& dm = *medium_->directory;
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
  // Totals count only Modified items. The operation reported is the first modified item's, or
  // poDelete when none is modified.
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
  if (medium_->WritesVolumes()) {
    CommitToVolumes(op);
    return;
  }
  // Finish runs only when Rewrite reports that the rewrite went through.
  if (commit_->Rewrite()) commit_->Finish(op);
}

bool BaseArchiver::EncodeItem(platform::Stream& destination, platform::Stream& source,
                              DirItem& item, WholeSource* ready) {
  return commit_->EncodeItem(destination, source, item, ready);
}

void BaseArchiver::CommitToVolumes(ProcessOperation op) {
  DirManager& dm = *medium_->directory;
  // A set is written once, by the transaction of the open that created it.
  if (!platform::file_mode::IsCreate(medium_->open_mode)) {
    dm.RestoreRollbackCopy();
    throw ArchiveError(ErrorSite::kSpannedModification, ComponentName());
  }
  bool stopped = false;
  try {
    platform::Stream& first = *medium_->stream;
    // Truncating to the stub leaves the first volume holding only the stub before the records
    // follow it.
    first.SetSize(dm.StubSize());
    first.SetPosition(dm.StubSize());
    medium_->StartVolumeRecords();
    stopped = !commit_->WriteRecords(EveryEntryInOrder(dm.CDir), first, nullptr, 0);
    // The temporary record file is dropped before the directory is written, whether or not the
    // copy was stopped.
    medium_->DropVolumeRecordFile();
    if (!stopped) medium_->WriteDirectoryToVolumes();
  } catch (...) {
    // Nothing of a set that was not finished is left behind; the archive is closed.
    medium_->DropVolumeRecordFile();
    medium_->DiscardVolumes();
    active_ = false;
    throw;
  }
  // A stop requested during the copy discards the partial set and closes the archive, without an
  // error.
  if (stopped) {
    medium_->DiscardVolumes();
    active_ = false;
    return;
  }
  medium_->KeepVolumes();
  commit_->Finish(op);
}

}  // namespace qm::archive
