#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/derived_settings.h"
#include "archive/directory/dir_manager.h"
#include "archive/names/path_rules.h"
#include "archive/volumes/volume_chain.h"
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

constexpr std::uint16_t kReadWriteDenyWrite = fm::kReadWrite | fm::kShareDenyWrite;  // 0x0022
constexpr std::uint16_t kReadShareAll = fm::kRead | fm::kShareDenyNone;              // 0x0040

bool NamePartEmpty(const std::u16string& file_name) {
  const auto slash = file_name.find_last_of(platform::kPathSeparator);
  return slash == std::u16string::npos ? file_name.empty() : slash + 1 == file_name.size();
}

}  // namespace

std::uint16_t BaseArchiver::ChooseOpenMode() const {
  if (settings_.in_memory || !Exists()) return fm::kCreate;
  try {
    platform::FileStream probe(settings_.file_name, kReadWriteDenyWrite);
    return kReadWriteDenyWrite;
  } catch (const platform::FileStreamError&) {
    return kReadShareAll;  // someone else writes it, or we may not
  }
}

void BaseArchiver::OpenArchive() {
  updated_ = false;
  if (!settings_.in_memory && NamePartEmpty(settings_.file_name))
    throw ArchiveError(ErrorSite::kBlankFileNameOnOpen, ComponentName());
  OpenArchive(ChooseOpenMode());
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
  is_custom_stream_ = false;
  file_open_mode_ = mode;
  // A failed open releases the stream and the directory at once, so that no handle on the file
  // outlives the failure.
  try {
    if (mode == fm::kCreate || settings_.in_memory) {
      CreateArchiveFile();
    } else {
      OpenArchiveFile();
    }
  } catch (...) {
    ReleaseArchive();
    throw;
  }
  active_ = true;
  if (AfterOpen) AfterOpen(*this);
}

void BaseArchiver::OpenArchive(platform::Stream& stream, bool create) {
  if (settings_.spanning_mode != SpanningMode::smNone)
    throw ArchiveError(ErrorSite::kVolumesOnCustomStream, ComponentName());
  CloseArchive();
  is_custom_stream_ = true;
  if (create) stream.SetSize(0);
  archive_stream_ = &stream;
  dir_manager_ = std::make_unique<DirManager>(stream, create,
                                              DirSettingsOf(settings_, is_custom_stream_, name_));
  try {
    if (create) {
      WriteDirectory(true);
    } else {
      dir_manager_->LoadDir();
    }
  } catch (...) {
    ReleaseArchive();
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
      if (archive_stream_ != nullptr && archive_stream_ != volume_chain_.get() &&
          archive_stream_->Size() == dir_manager_->StubSize()) {
        WriteDirectory(true);
      }
    } catch (...) {
    }
    active_ = false;
  }
  update_count_ = 0;
  ReleaseArchive();
}

void BaseArchiver::ReleaseArchive() {
  dir_manager_.reset();
  archive_stream_ = nullptr;
  volume_chain_.reset();
  owned_stream_.reset();
  DropVolumeRecordFile();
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
    if (archive_stream_->Size() == dir_manager_->StubSize()) WriteDirectory(true);
    {
      platform::FileStream file(settings_.file_name, fm::kCreate);
      archive_stream_->SetPosition(0);
      file.CopyFrom(*archive_stream_, archive_stream_->Size());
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
