#include <optional>

#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/derived_settings.h"
#include "archive/directory/dir_manager.h"
#include "archive/names/path_rules.h"
#include "archive/volumes/volume_chain.h"
#include "archive/writing/busy_archive.h"
#include "archive/writing/tail_file.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "platform/stream_errors.h"

namespace qm::archive {
namespace {

namespace fm = platform::file_mode;

bool NamePartEmpty(const std::u16string& file_name) {
  const auto slash = file_name.find_last_of(platform::kPathSeparator);
  return slash == std::u16string::npos ? file_name.empty() : slash + 1 == file_name.size();
}

}  // namespace

void BaseArchiver::OpenArchive() {
  updated_ = false;
  if (!settings_.in_memory && NamePartEmpty(settings_.file_name))
    throw ArchiveError(ErrorSite::kBlankFileNameOnOpen, ComponentName());
  OpenArchive(medium_->ChooseOpenMode());
}

void BaseArchiver::OpenArchive(std::uint16_t mode) {
  updated_ = false;
  if (!settings_.in_memory && NamePartEmpty(settings_.file_name))
    throw ArchiveError(ErrorSite::kBlankFileNameOnCreate, ComponentName());
  // A folder or a FIFO of that name is no missing archive: opening it says what it is.
  const bool something_there =
      platform::Platform::Current().GetAttributes(settings_.file_name) != platform::attr::kInvalid;
  if (mode != fm::kCreate && !something_there &&
      settings_.spanning_mode != SpanningMode::smSpanning &&
      !IsRemovableDrive(settings_.file_name)) {
    throw ArchiveError(ErrorSite::kArchiveNotFound, {settings_.file_name}, ComponentName());
  }
  if (mode != fm::kCreate && settings_.in_memory)
    throw ArchiveError(ErrorSite::kInMemoryCreateOnly, ComponentName());
  CloseArchive();
  medium_->custom_stream = false;
  medium_->open_mode = mode;
  // A failed open releases the stream and the directory at once, so that no handle on the file
  // outlives the failure.
  try {
    if (mode == fm::kCreate || settings_.in_memory) {
      medium_->CreateArchiveFile();
    } else {
      medium_->OpenArchiveFile();
    }
  } catch (const ArchiveError& e) {
    medium_->Release();
    RefuseIfBeingUpdated(e);
    throw;
  } catch (...) {
    medium_->Release();
    throw;
  }
  active_ = true;
  if (AfterOpen) AfterOpen(*this);
}

void BaseArchiver::RefuseIfBeingUpdated(const std::optional<ArchiveError>& failure) const {
  // Only what an update at work can look like: a tail that cannot be taken, records that do
  // not add up. A tail that is not the archive's is said as such; a file that cannot be opened
  // for the sharing asked is the stream's own error, which says so.
  if (failure && failure->Is(ErrorSite::kForeignTailFile)) return;
  if (settings_.in_memory) return;
  if (BeingUpdatedElsewhere(settings_.file_name))
    throw ArchiveError(ErrorSite::kArchiveBusy, {settings_.file_name}, ComponentName());
}

void BaseArchiver::OpenArchive(platform::Stream& stream, bool create) {
  if (settings_.spanning_mode != SpanningMode::smNone)
    throw ArchiveError(ErrorSite::kVolumesOnCustomStream, ComponentName());
  CloseArchive();
  medium_->custom_stream = true;
  if (create) stream.SetSize(0);
  medium_->stream = &stream;
  medium_->directory = std::make_unique<DirManager>(
      stream, create, DirSettingsOf(settings_, medium_->custom_stream, name_));
  try {
    if (create) {
      medium_->WriteDirectory(true);
    } else {
      medium_->directory->LoadDir();
    }
  } catch (...) {
    medium_->Release();
    throw;
  }
  active_ = true;
  if (AfterOpen) AfterOpen(*this);
}

void BaseArchiver::CloseArchive() {
  if (active_) {
    // Closing never fails because of the commit or the final directory write.
    try {
      if (update_count_ > 0) CommitUpdate();
      // A new archive that nothing was written to gets its empty directory.
      if (medium_->stream != nullptr && !medium_->IsVolumeChain(medium_->stream) &&
          medium_->stream->Size() == medium_->directory->StubSize()) {
        medium_->WriteDirectory(true);
      }
    } catch (...) {
    }
    active_ = false;
  }
  update_count_ = 0;
  medium_->Release();
}

void BaseArchiver::SetInMemory(bool value) {
  if (value == settings_.in_memory) return;
  if (!active_) {
    settings_.in_memory = value;
    return;
  }
  if (settings_.in_memory) {
    if (settings_.file_name.empty())
      throw ArchiveError(ErrorSite::kBlankFileNameOnReopen, ComponentName());
    // A new memory archive holds no bytes until its directory is written; the file must get
    // at least the empty directory, or it could not be opened again.
    if (medium_->stream->Size() == medium_->directory->StubSize()) medium_->WriteDirectory(true);
    {
      platform::FileStream file(settings_.file_name, fm::kCreate);
      medium_->stream->SetPosition(0);
      file.CopyFrom(*medium_->stream, medium_->stream->Size());
    }
    CloseArchive();
    settings_.in_memory = false;  // reopened from the file, not as a new memory archive
    OpenArchive();
  } else {
    CloseArchive();
    settings_.in_memory = true;
    OpenArchive();
  }
  settings_.in_memory = value;
}

}  // namespace qm::archive
