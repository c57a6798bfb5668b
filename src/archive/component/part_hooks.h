/*
 * Adapts the archiver to the commit, medium and adding event interfaces its parts call. Nearly
 * every method forwards to the owner's matching Do... dispatcher or to its medium. A few calls
 * translate instead. Target packs the open archive into a CommitTarget, DiskFull turns a cancel
 * flag into a go-on result, and ArchiveReplaced takes over a rewritten stream. FolderUnreadable
 * and NameNotText wrap their failure in an ArchiveError for the failure event and throw it if the
 * answer is abort. It holds only a reference to its owner, so it must not outlive that archiver.
 */
#pragma once

#include <memory>
#include <string>

#include "archive/base_archiver.h"
#include "archive/component/archive_commit.h"
#include "archive/component/archive_medium.h"
#include "archive/component/item_adder.h"
#include "archive/directory/dir_manager.h"
#include "platform/text.h"

namespace qm::archive {

// The component as its parts see it: the archive it holds open and the event dispatchers. It
// only forwards; the parts' state and steps are their own.
class BaseArchiver::PartHooks final : public CommitEvents,
                                      public MediumEvents,
                                      public AddingEvents {
 public:
  explicit PartHooks(BaseArchiver& owner) : owner_(owner) {}

  // Built anew on each call, so it reflects the current stream, including one installed by
  // ArchiveReplaced. on_disk is false for a memory archive or a caller's stream.
  CommitTarget Target() override {
    const ArchiveMedium& medium = *owner_.medium_;
    return CommitTarget{.directory = medium.directory.get(),
                        .stream = medium.stream,
                        .file = medium.owned_stream.get(),
                        .on_disk = !owner_.settings_.in_memory && !medium.custom_stream,
                        .open_mode = medium.open_mode};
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
  // The flag starts as cancel, so a handler that leaves it untouched stops the operation. -1
  // stands in the volume number's place for the single archive file. The result is true only when
  // the handler clears the flag.
  bool DiskFull() override {
    bool cancel = true;
    owner_.DoDiskFull(-1, owner_.settings_.file_name, cancel);
    return !cancel;
  }
  // Assigning owned_stream destroys the previous owned stream. For that reason, both the medium's
  // stream pointer and the directory's compressed stream are pointed at the new one at once.
  void ArchiveReplaced(std::unique_ptr<platform::Stream> stream) override {
    owner_.medium_->owned_stream = std::move(stream);
    owner_.medium_->stream = owner_.medium_->owned_stream.get();
    owner_.medium_->directory->SetCompressedStream(*owner_.medium_->stream);
  }
  // Null when the medium is not writing volumes.
  platform::Stream* VolumeRecordFile() override {
    return owner_.medium_->WritesVolumes() ? &owner_.medium_->VolumeRecordFile() : nullptr;
  }
  bool CopyRecordToVolumes(platform::Stream& record, std::int64_t head_length,
                           DirItem& item) override {
    return owner_.medium_->CopyRecordToVolumes(record, head_length, item);
  }

  // MediumEvents
  void RequestBlankVolume(int volume_number, std::u16string& volume_file_name,
                          bool& cancel) override {
    owner_.DoRequestBlankVolume(volume_number, volume_file_name, cancel);
  }
  void RequestFirstVolume(std::u16string& volume_file_name, bool& cancel) override {
    owner_.DoRequestFirstVolume(volume_file_name, cancel);
  }
  void RequestLastVolume(std::u16string& volume_file_name, bool& cancel) override {
    owner_.DoRequestLastVolume(volume_file_name, cancel);
  }
  void RequestMiddleVolume(int volume_number, std::u16string& volume_file_name,
                           bool& cancel) override {
    owner_.DoRequestMiddleVolume(volume_number, volume_file_name, cancel);
  }
  void DiskFull(int volume_number, const std::u16string& volume_file_name, bool& cancel) override {
    owner_.DoDiskFull(volume_number, volume_file_name, cancel);
  }
  void CopyTempFileProgress(double percent, ProgressPhase phase, bool& cancel) override {
    owner_.DoCopyTempFileProgress(percent, phase, cancel);
  }

  // AddingEvents
  void ConfirmProcessFile(const std::u16string& file_name, ProcessOperation operation,
                          bool& confirm) override {
    owner_.DoConfirmProcessFile(file_name, operation, confirm);
  }
  void StoreFile(std::u16string& file_name, std::int32_t& file_attr, std::string& comment,
                 const std::u16string& original_file_name) override {
    owner_.DoStoreFile(file_name, file_attr, comment, original_file_name);
  }
  bool OverwriteAllowed(
      const std::u16string& source_file_name, std::u16string& dest_file_name,
      const std::function<std::strong_ordering()>& incoming_vs_existing) override {
    return owner_.OverwriteAllowed(source_file_name, dest_file_name, incoming_vs_existing);
  }
  // The failure carries the folder and the system's message for the error code. It returns true
  // only when the handler answers retry; ignore returns false.
  bool FolderUnreadable(const std::u16string& folder, ProcessOperation operation,
                        const std::error_code& error) override {
    const ArchiveError failure(ErrorSite::kCannotReadFolder,
                               {folder, platform::Utf8ToUtf16(error.message())},
                               owner_.ComponentName());
    // A handler that leaves the action unchanged means ignore.
    Action action = Action::fxaIgnore;
    owner_.DoProcessFileFailure(folder, operation, failure.NativeError(), failure.ErrorCode(),
                                failure.Message(), action);
    if (action == Action::fxaAbort) throw failure;
    return action == Action::fxaRetry;
  }
  // Unlike FolderUnreadable, nothing is returned. Only an abort, thrown as kNameNotText, changes
  // what the caller does.
  void NameNotText(const std::u16string& path, ProcessOperation operation) override {
    const ArchiveError failure(ErrorSite::kNameNotText, {path}, owner_.ComponentName());
    // Nothing a retry could change: asked again, the same name comes back.
    Action action = Action::fxaIgnore;
    owner_.DoProcessFileFailure(path, operation, failure.NativeError(), failure.ErrorCode(),
                                failure.Message(), action);
    if (action == Action::fxaAbort) throw failure;
  }

 private:
  // A reference only; the hooks own nothing of the archiver.
  BaseArchiver& owner_;
};

}  // namespace qm::archive
