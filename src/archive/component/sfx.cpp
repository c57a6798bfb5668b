// MakeSFX: a self-extracting file made of the stub program and the archive behind it.
#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/derived_settings.h"
#include "archive/component/operation_progress.h"
#include "archive/component/scoped_value.h"
#include "archive/directory/dir_manager.h"
#include "archive/writing/private_file.h"
#include "archive/writing/same_file.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/platform.h"

namespace qm::archive {

void BaseArchiver::MakeSFX(const std::u16string& sfx_file_name) {
  namespace fm = platform::file_mode;
  platform::Platform& os = platform::Platform::Current();
  if (settings_.sfx_stub.empty()) throw ArchiveError(ErrorSite::kNoSfxStub, ComponentName());
  const auto stub_attributes = os.GetAttributes(settings_.sfx_stub);
  if (stub_attributes == platform::attr::kInvalid ||
      (stub_attributes & platform::attr::kDirectory) != 0) {
    throw ArchiveError(ErrorSite::kSfxStubNotFound, {settings_.sfx_stub}, ComponentName());
  }
  if (settings_.spanning_mode != SpanningMode::smNone)
    throw ArchiveError(ErrorSite::kMakeSfxOnVolumes, ComponentName());
  // Both are read while the new file is written: neither may be that file.
  const bool archive_is_file = !settings_.in_memory && !medium_->custom_stream;
  if (SameFile(sfx_file_name, settings_.sfx_stub) ||
      (archive_is_file && SameFile(sfx_file_name, settings_.file_name))) {
    throw ArchiveError(ErrorSite::kOutputIsInput, {sfx_file_name}, ComponentName());
  }
  if (update_count_ > 0) CommitUpdate();

  platform::FileStream stub(settings_.sfx_stub, fm::kRead | fm::kShareDenyNone);
  std::unique_ptr<platform::FileStream> opened;
  platform::Stream* source = medium_->stream;
  bool has_stub = false;
  if (active_) {
    has_stub = medium_->directory->IsSFXArchive();
  } else {
    opened =
        std::make_unique<platform::FileStream>(settings_.file_name, fm::kRead | fm::kShareDenyNone);
    DirManager loader(*opened, false, DirSettingsOf(settings_, medium_->custom_stream, name_));
    loader.LoadDir();
    has_stub = loader.IsSFXArchive();
    source = opened.get();
  }
  if (has_stub) throw ArchiveError(ErrorSite::kAlreadyHasSfxStub, ComponentName());
  source->SetPosition(0);

  // Made beside its name, which it takes only once complete; removed on any other way out.
  PrivateFile made(sfx_file_name);
  {
    platform::FileStream& out = made.Stream();
    stub.SetPosition(0);
    out.CopyFrom(stub, stub.Size());
    const ScopedValue<bool> copy_progress(progress_->enabled, true);
    if (!FastFileAppend(out, *source, settings_.file_name))
      throw ArchiveError(ErrorSite::kMakeSfx, ComponentName());
    // Loading finds the stub and moves the entries' offsets by its length; the directory then
    // goes back where it stands, with the moved offsets.
    DirManager moved(out, false, DirSettingsOf(settings_, medium_->custom_stream, name_));
    moved.LoadDir();
    // Loading leaves folder entries where they were (their offsets are never read), but
    // their records moved with the rest: other tools check every entry's offset.
    for (std::int32_t i = 0; i < moved.CDir.Count(); ++i) {
      DirItem& item = *moved.CDir.ItemPtr(i);
      if ((item.CentralDir.externalAttr & platform::attr::kDirectory) != 0)
        MoveLocalHeaderOffset(item, moved.StubSize());
    }
    moved.SaveDir(false);
  }
  // Readable as the archive is (a program is made runnable by whoever made it).
  if (const auto status = os.GetFileStatus(settings_.file_name, true);
      status && status->unix_mode != 0) {
    made.Stream().Handle().SetAttributes(platform::attr::kArchive, status->unix_mode & 0777);
  }
  made.PutInPlace(sfx_file_name);
}

}  // namespace qm::archive
