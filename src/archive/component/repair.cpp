// Salvaging a damaged archive: every entry whose data decodes and verifies is stored again in
// a new archive, with its name, time, attributes and comment.
//
// Entries that do not verify are left out rather than stored with what could be decoded: a
// new record would give damaged content a valid CRC, and the damage would never show again.
// The new archive is written in batches of about kBatchBytes of pending data per commit, so
// that the file of decoded data stays bounded and the directory is not rewritten once per
// entry.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/item_adder.h"
#include "archive/component/operation_progress.h"
#include "archive/component/scoped_value.h"
#include "archive/data/read/stream_slice.h"
#include "archive/directory/dir_manager.h"
#include "archive/writing/private_file.h"
#include "archive/writing/same_file.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/platform.h"
#include "platform/stream_errors.h"

namespace qm::archive {
namespace {

namespace fm = platform::file_mode;
namespace attr = platform::attr;

constexpr std::int64_t kBatchBytes = 64 << 20;

// Commits what CopyRepairedEntries added to `target` since the last batch. Every commit writes
// the new archive's directory again behind the records it adds. Cut off first, the old one
// needs no tail file to keep it safe: the archive is this run's own and is used whole or not
// at all.
void CommitRepairedBatch(BaseArchiver& target) {
  target.CompressedStream()->SetSize(target.DMHandle()->CentralDirOffset());
  target.EndUpdate();
}

// The directory was rebuilt from local headers: it "starts" at the end of the stream.
bool DirectoryWasRebuilt(BaseArchiver& archiver) {
  return archiver.DMHandle()->CentralDirOffset() >= archiver.CompressedStream()->Size();
}

std::int32_t StoredFileCount(BaseArchiver& archiver) {
  const DirArray& dir = archiver.DMHandle()->CDir;
  std::int32_t stored = 0;
  for (std::int32_t i = 0; i < dir.Count(); ++i) {
    stored += (dir.GetItem(i).CentralDir.externalAttr & attr::kDirectory) == 0 ? 1 : 0;
  }
  return stored;
}

// Decodes one item (`decode`) behind the entries waiting in `spool` for the next commit; null
// when it did not decode (damaged, unreadable or without its password: left out), its bytes
// cut off again. A failure of the spool itself ends the repair, and so does a full disk
// answered with cancel (`cancelled`): no entry is damaged then.
std::shared_ptr<platform::Stream> SpoolItem(const std::shared_ptr<platform::Stream>& spool,
                                            const std::function<bool(platform::Stream&)>& decode,
                                            const bool& cancelled) {
  const std::int64_t start = spool->Size();
  bool decoded = false;
  try {
    spool->SetPosition(start);
    decoded = decode(*spool);
  } catch (const platform::WriteError&) {
    throw;  // the file of decoded data, not the entry, failed: the repair cannot go on
  } catch (const ArchiveError& e) {
    if (e.Is(ErrorSite::kDiskFull)) throw;  // the same, told as a full disk
  } catch (const std::exception&) {
    // damaged, unreadable or without its password: left out
  }
  if (!decoded && cancelled) throw platform::WriteError();
  if (!decoded) {
    spool->SetSize(start);
    return nullptr;
  }
  return std::make_shared<StreamSlice>(spool, start, spool->Size() - start);
}

// Stores `old` as an entry of the repaired archive: its name, attributes, time and comment,
// with `data` (null for a folder) as its source. Answers the bytes it brings to the next
// commit.
std::int64_t StoreSalvaged(ItemAdder& adder, DirArray& out_dir, const DirItem& old, bool folder,
                           std::shared_ptr<platform::Stream> data, Zip64Mode zip64_mode) {
  const std::int32_t index =
      adder.AddItemEntry(old.Name, u"", 0, folder ? attr::kDirectory : attr::kArchive, false);
  if (index < 0) return 0;
  if (out_dir.GetItem(index).Name != old.Name) out_dir.SetItemName(index, old.Name);
  DirItem& item = *out_dir.ItemPtr(index);
  item.CentralDir.externalAttr = old.CentralDir.externalAttr;
  item.CentralDir.internalAttr = old.CentralDir.internalAttr;
  item.CentralDir.lastModTime = old.CentralDir.lastModTime;
  item.CentralDir.lastModDate = old.CentralDir.lastModDate;
  item.EditRecord().Comment = old.Record().Comment;
  if (!data) return 0;
  const auto size = static_cast<std::uint64_t>(data->Size());
  MarkSize(item, size, zip64_mode);
  DirItemChange& change = item.EditChange();
  change.Stream = std::move(data);
  change.bDestroyStream = true;
  change.Position = 0;
  return static_cast<std::int64_t>(size);
}

}  // namespace

// The damaged archive is only read. The new one is built in a file of this run's own beside
// the output (owner-only, created new), and so is the decoded data of the entries on their
// way from one archive to the other: nobody else can read them, nothing is held in memory
// whole, and both files go on every way out. Only a whole result replaces the output (or,
// without an output name, the archive), in one rename; a failure leaves every file as it was.
void BaseArchiver::RepairArchive(const std::u16string& output_file_name) {
  if (active_) throw ArchiveError(ErrorSite::kArchiveIsOpen, ComponentName());
  platform::Platform& os = platform::Platform::Current();
  progress_->repaired_file_count = 0;
  progress_->repair_skipped_count = 0;
  const bool in_place = output_file_name.empty();
  const std::u16string out = in_place ? settings_.file_name : output_file_name;
  if (!in_place && SameFile(output_file_name, settings_.file_name)) {
    throw ArchiveError(ErrorSite::kOutputIsInput, {output_file_name}, ComponentName());
  }
  if (in_place) {
    try {
      // Replacing the archive needs it free of other writers; it is not changed here.
      platform::FileStream probe(settings_.file_name, fm::kReadWrite | fm::kShareExclusive);
    } catch (const platform::StreamError&) {
      throw ArchiveError(ErrorSite::kCannotCreateOutput, {settings_.file_name}, ComponentName());
    }
  }

  ScopedValue<bool> keep_extract_corrupted(settings_.extract_corrupted_files, false);
  ScopedValue<bool> keep_open_corrupted(settings_.open_corrupted_archives, true);
  // Opened before anything is made: an archive that cannot be read leaves no trace.
  OpenArchive(fm::kRead | fm::kShareDenyWrite);
  try {
    std::unique_ptr<PrivateFile> result;
    std::shared_ptr<PrivateFile> decoded;
    try {
      result = std::make_unique<PrivateFile>(out);
      decoded = std::make_shared<PrivateFile>(out);
    } catch (const platform::StreamError&) {
      throw ArchiveError(ErrorSite::kCannotCreateOutput, {out}, ComponentName());
    }
    {
      BaseArchiver target;
      target.settings_.zip_format = settings_.zip_format;
      target.SetTempDir(settings_.temp_dir);
      target.settings_.password = settings_.password;
      target.settings_.crypto_algorithm = settings_.crypto_algorithm;
      target.settings_.compression_algorithm = settings_.compression_algorithm;
      target.settings_.compression_mode = settings_.compression_mode;
      target.settings_.compression_method = settings_.compression_method;
      // A record that cannot be written leaves its entry out, as a damaged one is. A full disk
      // under the new archive is no fault of the entry, nor of the next one: the repair ends
      // there and says so.
      target.OnProcessFileFailure = [this](BaseArchiver&, const std::u16string&, ProcessOperation,
                                           int native_error, int, const std::u16string&,
                                           Action& action) {
        if (native_error == static_cast<int>(ErrorSite::kDiskFull))
          throw ArchiveError(ErrorSite::kDiskFull, ComponentName());
        action = Action::fxaIgnore;
      };
      target.OpenArchive(result->Stream(), true);
      target.medium_->directory->SetArchiveComment(medium_->directory->ArchiveComment());
      // The stream slices of the pending entries share the file of decoded data.
      const std::shared_ptr<platform::Stream> spool(decoded, &decoded->Stream());
      const std::int32_t files = CopyRepairedEntries(target, spool, false);
      // Records the directory points at wrongly (bytes inserted or lost in front of them) may
      // still be whole where they lie: look for them by their local headers.
      if (StoredFileCount(target) < files && !DirectoryWasRebuilt(*this)) {
        medium_->directory->RebuildFromLocalHeaders();
        CopyRepairedEntries(target, spool, true);
      }
      progress_->repaired_file_count = StoredFileCount(target);
      progress_->repair_skipped_count = std::max(0, files - progress_->repaired_file_count);
      target.CloseArchive();
    }
    decoded.reset();
    // The repaired copy is no easier to read than the damaged archive was.
    if (const auto status = os.GetFileStatus(settings_.file_name, true);
        status && status->unix_mode != 0) {
      result->Stream().Handle().SetAttributes(attr::kArchive, status->unix_mode & 0777);
    }
    CloseArchive();
    try {
      result->PutInPlace(out);
    } catch (const platform::StreamError&) {
      throw ArchiveError(ErrorSite::kCannotCreateOutput, {out}, ComponentName());
    }
  } catch (...) {
    CloseArchive();
    throw;
  }
}

std::int32_t BaseArchiver::CopyRepairedEntries(BaseArchiver& target,
                                               const std::shared_ptr<platform::Stream>& spool,
                                               bool only_missing) {
  DirArray& dir = medium_->directory->CDir;
  DirArray& out_dir = target.medium_->directory->CDir;
  progress_->enabled = false;
  progress_->cancelled = false;
  const bool rebuilt = DirectoryWasRebuilt(*this);
  std::int32_t files = 0;
  std::int64_t pending = 0;
  target.BeginUpdate();
  for (std::int32_t i = 0; i < dir.Count(); ++i) {
    DirItem old = dir.GetItem(i);
    // A rebuilt directory takes every empty record without a data descriptor for a folder;
    // only a name ending in "/" says so for sure there.
    const bool folder = old.Name.ends_with(u'/') ||
                        (!rebuilt && (old.CentralDir.externalAttr & attr::kDirectory) != 0);
    if (!folder && (old.CentralDir.externalAttr & attr::kDirectory) != 0) {
      old.CentralDir.externalAttr = attr::kArchive;
    }
    if (!folder) ++files;
    std::int32_t existing = -1;
    // A name stored by an earlier commit stays as it is: replacing it would make the commit
    // keep the records after it in a tail file.
    if (out_dir.FileExists(old.Name, existing) &&
        (only_missing || !out_dir.GetItem(existing).Modified)) {
      continue;
    }
    std::shared_ptr<platform::Stream> data;
    if (!folder) {
      data = SpoolItem(
          spool, [&](platform::Stream& into) { return ExtractItemToStream(i, into, 0, 0); },
          progress_->cancelled);
      if (!data) continue;
    }
    pending += StoreSalvaged(*target.adder_, out_dir, old, folder, std::move(data),
                             target.settings_.zip64_mode);
    if (pending >= kBatchBytes) {
      CommitRepairedBatch(target);
      spool->SetSize(0);
      target.BeginUpdate();
      pending = 0;
    }
  }
  CommitRepairedBatch(target);
  spool->SetSize(0);
  return files;
}

}  // namespace qm::archive
