// Testing items, checking a password against an item, and deciding whether a file can be
// used as an archive.
#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/derived_settings.h"
#include "archive/component/operation_progress.h"
#include "archive/component/scoped_value.h"
#include "archive/data/codecs/method_codecs.h"
#include "archive/data/read/local_header.h"
#include "archive/directory/dir_manager.h"
#include "archive/encryption/cipher_factory.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"

namespace qm::archive {

void BaseArchiver::TestFiles() {
  CheckOpen();
  CheckNoUpdate();
  TagItems();
  ProcessTaggedItems(ProcessOperation::poTest, -1);
}

void BaseArchiver::TestFiles(const std::u16string& file_mask, std::int32_t search_attr,
                             const std::u16string& exclusion_mask) {
  CheckOpen();
  CheckNoUpdate();
  TagItems(file_mask, search_attr, exclusion_mask);
  ProcessTaggedItems(ProcessOperation::poTest, -1);
}

BaseArchiver::ItemOutcome BaseArchiver::TestItem(std::int32_t index, const std::u16string& name) {
  // A folder has no data to test; one that carries some could not be extracted whole.
  const DirItem& item = medium_->directory->CDir.GetItem(index);
  const bool folder =
      (item.CentralDir.externalAttr & platform::attr::kDirectory) != 0 || item.Name.ends_with(u'/');
  if (folder && item.UncompressedSize() != 0) {
    throw ArchiveError(ErrorSite::kFolderHoldsData, {name}, ComponentName());
  }
  if (folder) return ItemOutcome::kCompleted;
  platform::NullStream sink;
  return ExtractItemToStream(index, sink, 0, 0) && !progress_->skip_file ? ItemOutcome::kCompleted
                                                                         : ItemOutcome::kSkipped;
}

bool BaseArchiver::IsFilePasswordValid(const std::u16string& file_name,
                                       const std::string& password) {
  CheckOpen();
  ArchiveItem f;
  if (!FindFirst(file_name, f, ArchiveOptions::kDefaultSearchAttr, u"")) {
    throw ArchiveError(ErrorSite::kTestItemNotFound, {file_name}, ComponentName());
  }
  if (!f.Encrypted) return true;
  const std::int32_t index = f.Handle.ItemNo;
  const DirItem& item = medium_->directory->CDir.GetItem(index);
  if (!CanDecode(item.CompressionMethod)) return false;
  const bool spanned = settings_.spanning_mode != SpanningMode::smNone;
  bool answer = spanned;
  if (!spanned) {
    platform::Stream& archive = *medium_->stream;
    archive.SetPosition(static_cast<std::int64_t>(item.LocalHeaderOffset()));
    ZipLocalHeader local = SkipLocalHeader(archive);
    // The check byte comes from the directory entry here, not from the local header.
    local.genPurposeFlag = item.CentralDir.genPurposeFlag;
    local.lastModTime = item.CentralDir.lastModTime;
    local.crc32 = item.CentralDir.crc32;
    answer = MakeItemDecipher(item, local)->CheckPassword(archive, password);
  }
  if (!answer) return false;
  // The check byte lets a wrong password through now and then: decode to be sure, silently.
  ScopedValue<bool> silent(progress_->suppress_password_event, true);
  const std::string saved = settings_.password;
  bool decoded = false;
  try {
    SetPassword(password);
    decoded = TestItem(index, item.Name) == ItemOutcome::kCompleted;
  } catch (...) {
    decoded = false;
  }
  SetPassword(saved);
  return decoded;
}

bool BaseArchiver::IsValidArchiveFile() {
  if (active_) return true;
  if (!Exists()) return false;
  bool candidate = false;
  try {
    platform::FileStream file(settings_.file_name,
                              platform::file_mode::kRead | platform::file_mode::kShareDenyNone);
    DirSettings settings = DirSettingsOf(settings_, medium_->custom_stream, name_);
    settings.open_corrupted_archives = false;
    settings.spanning_mode = SpanningMode::smNone;
    settings.custom_stream = true;
    DirManager dm(file, false, std::move(settings));
    if (dm.HasCentralDirEnd()) return true;
    dm.LoadDir();
    candidate = dm.CDir.Count() > 0;
  } catch (const std::exception&) {
    return false;
  }
  if (!candidate) return false;

  // A directory rebuilt from local headers proves little: the file counts only when every
  // item then tests intact. The component is left closed again, as it was found.
  ScopedValue<bool> lenient(settings_.open_corrupted_archives, true);
  ScopedValue<archive::SpanningMode> single(settings_.spanning_mode, SpanningMode::smNone);
  bool valid = false;
  try {
    OpenArchive(platform::file_mode::kRead | platform::file_mode::kShareDenyNone);
    TestFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
    valid = LastRunComplete();
  } catch (const std::exception&) {
    valid = false;
  }
  CloseArchive();
  return valid;
}

}  // namespace qm::archive
