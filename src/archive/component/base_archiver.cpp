/*
 * BaseArchiver's core: the constructor wires its parts together, the getters pass on state held by
 * the medium, the progress record and the run, and the setters keep the settings consistent. A
 * PartHooks on the archiver is the event sink that ArchiveCommit, ArchiveMedium and ItemAdder all
 * report to, and all of them share settings_ and name_. CheckOpen, CheckNoUpdate and
 * CheckVolumeModification are guards that throw ArchiveError before an operation starts.
 * SetComment checks the comment, then either stores it for a later commit or writes it at once
 * through an update of its own.
 */
#include "archive/base_archiver.h"

#include <stdexcept>

#include "archive/archive_error.h"
#include "archive/component/archive_commit.h"
#include "archive/component/archive_medium.h"
#include "archive/component/item_adder.h"
#include "archive/component/operation_progress.h"
#include "archive/component/part_hooks.h"
#include "archive/component/processing_run.h"
#include "archive/directory/dir_manager.h"
#include "archive/format/records.h"
#include "archive/names/file_masks.h"
#include "archive/volumes/volume_chain.h"
#include "archive/writing/tail_file.h"
#include "platform/file_attributes.h"
#include "platform/platform.h"

namespace qm::archive {

BaseArchiver::BaseArchiver(std::u16string name)
    : name_(std::move(name)),
      progress_(std::make_unique<OperationProgress>()),
      run_(std::make_unique<ProcessingRun>()) {
  // hooks_ must exist first: the commit, the medium and the adder take it by reference, and the
  // adder also takes the medium, so this order of construction is needed.
  hooks_ = std::make_unique<PartHooks>(*this);
  commit_ = std::make_unique<ArchiveCommit>(settings_, *progress_, *hooks_, name_);
  medium_ = std::make_unique<ArchiveMedium>(settings_, *hooks_, name_);
  adder_ = std::make_unique<ItemAdder>(settings_, *medium_, current_dir_, *hooks_);
  UpdateCompressionMethod();
}

const archive::VolumeNumberInfo& BaseArchiver::VolumeNumberInfo() const {
  return medium_->volume_info;
}

bool BaseArchiver::IsCustomStream() const {
  return medium_->custom_stream;
}

std::uint16_t BaseArchiver::FileOpenMode() const {
  return medium_->open_mode;
}

DirManager* BaseArchiver::DMHandle() {
  return medium_->directory.get();
}

platform::Stream* BaseArchiver::CompressedStream() {
  return medium_->stream;
}

std::int32_t BaseArchiver::ProcessedFileNo() const {
  return progress_->file_no;
}

std::int32_t BaseArchiver::ProcessedFileCount() const {
  return progress_->file_count;
}

bool BaseArchiver::ProgressCancelled() const {
  return progress_->cancelled;
}

std::int32_t BaseArchiver::RepairedFileCount() const {
  return progress_->repaired_file_count;
}

std::int32_t BaseArchiver::RepairSkippedCount() const {
  return progress_->repair_skipped_count;
}

std::int32_t BaseArchiver::IncompleteFileCount() const {
  // Files counted by the progress but not completed by the run: 10 counted with 7 completed gives
  // 3.
  return progress_->file_count - run_->completed_file_count;
}

std::int32_t BaseArchiver::KeptFileCount() const {
  return run_->kept_file_count;
}

bool BaseArchiver::LastRunComplete() const {
  // This is also true when no file was counted at all (0 == 0).
  return run_->completed_file_count == progress_->file_count;
}

BaseArchiver::~BaseArchiver() {
  // Closing swallows its own failures; a destructor must not throw anyway.
  try {
    CloseArchive();
  } catch (...) {
  }
}

void BaseArchiver::SetPassword(std::string value) {
  settings_.password = std::move(value);
}

void BaseArchiver::UpdateCompressionMethod() {
  // Every compression setter and the constructor reset the method to this value.
  settings_.compression_method = 0xFFFF;
}

void BaseArchiver::SetCompressionLevel(archive::CompressionLevel value) {
  settings_.compression_level = value;
  // A level missing from the switch is stored but leaves compression_mode unchanged.
  switch (value) {
    case CompressionLevel::clNone:
      settings_.compression_mode = 0;
      break;
    case CompressionLevel::clFastest:
      settings_.compression_mode = 1;
      break;
    case CompressionLevel::clNormal:
      settings_.compression_mode = 6;
      break;
    case CompressionLevel::clMax:
      settings_.compression_mode = 9;
      break;
  }
  UpdateCompressionMethod();
}

void BaseArchiver::SetCompressionMode(std::uint8_t value) {
  // Only modes 0 to 9 are accepted; anything higher throws before any setting changes.
  if (value > 9) throw ArchiveError(ErrorSite::kCompressionLevel, ComponentName());
  settings_.compression_mode = value;
  // Modes map to levels in bands: 0 is none, 1–3 fastest, 4–6 normal and 7–9 max. The mapping is
  // not a round trip: SetCompressionMode(5) gives clNormal, but SetCompressionLevel(clNormal) sets
  // mode 6.
  settings_.compression_level = value == 0   ? CompressionLevel::clNone
                                : value <= 3 ? CompressionLevel::clFastest
                                : value <= 6 ? CompressionLevel::clNormal
                                             : CompressionLevel::clMax;
  UpdateCompressionMethod();
}

void BaseArchiver::SetSpanningMode(archive::SpanningMode value) {
  // The spanning mode is refused while the archive is open.
  if (active_) throw std::runtime_error("Cannot set spanning mode on open archive");
  settings_.spanning_mode = value;
}

std::u16string BaseArchiver::CurrentVersion() const {
  return u"5.05 ";
}

void BaseArchiver::SetActive(bool value) {
  // Setting the current state again does nothing, so opening an open archive or closing a closed
  // one is a no-op.
  if (value == active_) return;
  if (value) {
    OpenArchive();
  } else {
    CloseArchive();
  }
}

bool BaseArchiver::Exists() const {
  if (settings_.file_name.empty()) return false;
  const auto attributes = platform::Platform::Current().GetAttributes(settings_.file_name);
  // True only when the attributes could be read and the name is not a directory.
  return attributes != platform::attr::kInvalid && (attributes & platform::attr::kDirectory) == 0;
}

std::int64_t BaseArchiver::Size() {
  CheckOpen();
  return medium_->stream->Size();
}

std::string BaseArchiver::Comment() const {
  // The result is empty while the archive is closed or has no directory.
  return active_ && medium_->directory ? medium_->directory->ArchiveComment() : std::string();
}

void BaseArchiver::SetComment(std::string value) {
  CheckOpen();
  CheckVolumeModification();
  // The end record counts the comment in 16 bits: a longer one would be cut when written.
  if (value.size() > 0xFFFF) {
    throw ArchiveError(ErrorSite::kCommentTooLong, {settings_.file_name}, ComponentName());
  }
  // Readers find the end record by searching back from the end of the file for its signature:
  // a comment holding it would be taken for the end record, and the archive for a broken one.
  if (CommentHoldsEndSignature(value, settings_.zip_format)) {
    throw ArchiveError(ErrorSite::kCommentHoldsEndSignature, {settings_.file_name},
                       ComponentName());
  }
  // Inside a transaction, or in a spanned set, the comment is only stored in the directory for a
  // later commit to write. CheckVolumeModification above has already refused a set with entries
  // outside an update.
  if (InUpdate() || settings_.spanning_mode != SpanningMode::smNone) {
    medium_->directory->SetArchiveComment(std::move(value));
    return;
  }
  // Outside a transaction the comment is written at once, through a commit of its own: the
  // directory it rewrites is then kept in a tail file like any other, and a failure leaves
  // file and memory as they were.
  BeginUpdate();
  medium_->directory->SetArchiveComment(std::move(value));
  EndUpdate();
}

void BaseArchiver::CheckOpen() const {
  // Operations that need an open archive call this first.
  if (!active_) throw ArchiveError(ErrorSite::kArchiveNotOpen, ComponentName());
}

void BaseArchiver::CheckNoUpdate() const {
  if (InUpdate()) throw ArchiveError(ErrorSite::kUpdateNotEnded, ComponentName());
}

void BaseArchiver::CheckVolumeModification() const {
  // The check refuses only when all of these hold: no update is running, a directory exists with
  // at least one entry, and a spanning mode is set. A set with no entries yet may still be
  // changed.
  if (!InUpdate() && medium_->directory && medium_->directory->CDir.Count() > 0 &&
      settings_.spanning_mode != SpanningMode::smNone) {
    throw ArchiveError(ErrorSite::kSpannedModification, ComponentName());
  }
}

}  // namespace qm::archive
