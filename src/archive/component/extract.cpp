// Extraction to files: the extract step of the processing loop and the operations that run it.
#include <algorithm>
#include <memory>
#include <optional>

#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/operation_progress.h"
#include "archive/component/pending_file.h"
#include "archive/component/processing_run.h"
#include "archive/component/scoped_value.h"
#include "archive/data/read/item_lookahead.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/host_metadata.h"
#include "archive/format/records.h"
#include "archive/names/path_rules.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/platform.h"
#include "platform/stream_errors.h"

namespace qm::archive {
namespace {

using platform::kPathSeparator;
using platform::Platform;

bool HasWildcards(const std::u16string& mask) {
  return mask.find_first_of(u"*?") != std::u16string::npos;
}

std::int32_t DosDateTimeOf(const DirItem& item) {
  return static_cast<std::int32_t>((std::uint32_t{item.CentralDir.lastModDate} << 16) |
                                   item.CentralDir.lastModTime);
}

// The folder an item's `name` goes below: the resolved base folder, or none for a complete
// path the options let through. Makes the item's folders (CreateDirs), else drops them from
// `name`. `kPathOutsideBase` for a name that climbs out, `kCannotCreateFolder` for a folder that
// cannot be made or lies behind a link.
std::u16string PlaceItem(std::u16string& name, const std::u16string& base_dir,
                         const ArchiveOptions& options, ProcessingRun& run,
                         std::u16string_view component_name) {
  if (!options.CreateDirs) {
    const auto cut = LastSeparator(name);
    if (cut != std::u16string::npos) name.erase(0, cut + 1);
  }
  // Nothing lands outside the destination folder unless the caller asked for complete paths.
  if (!options.AllowPathsOutsideBaseDir && LeadsOutside(name)) {
    throw ArchiveError(ErrorSite::kPathOutsideBase, {name}, component_name);
  }
  const std::u16string& resolved = run.ResolvedBase(base_dir);
  std::u16string root =
      options.AllowPathsOutsideBaseDir && IsCompletePath(name) ? std::u16string() : resolved;
  if (options.CreateDirs) {
    const auto cut = LastSeparator(name);
    // "." and ".." are folded before the system sees them: "a/../b.txt" must not need "a".
    const std::u16string folder = Platform::Current().ExpandPath(
        root + (cut == std::u16string::npos ? std::u16string() : name.substr(0, cut + 1)));
    if (!run.MakeFolder(root, folder))
      throw ArchiveError(ErrorSite::kCannotCreateFolder, {folder}, component_name);
  }
  return root;
}

// What an extracted file gets once its content is written.
struct FinishedFile {
  const DirItem& item;
  const std::u16string& dest;
  std::uint32_t attributes;
  bool set_attributes;
  bool flush;
};

// Time, attributes, flush and close, on every way out of an item's extraction; only a
// `wanted` file takes its place, the partial one of a failed, skipped or cancelled item is
// removed.
void FinishFile(PendingFile& file, const FinishedFile& f, bool wanted) {
  Platform& os = Platform::Current();
  const auto dos_time = static_cast<std::uint32_t>(DosDateTimeOf(f.item));
  // The exact time of a timestamp block (Unix and Windows tools), Unix permission bits. Set
  // on the open file where the platform can, by path after the commit where it cannot.
  const auto exact = wanted ? ExactModificationTime(f.item) : std::nullopt;
  const auto mode = wanted && f.set_attributes ? UnixPermissions(f.item) : std::nullopt;
  const bool time_set = wanted && file.SetTime(exact, dos_time);
  const bool attributes_set = wanted && f.set_attributes && file.SetAttributes(f.attributes, mode);
  file.Close(f.flush);
  if (!wanted || !file.Commit()) return;
  if (!time_set) {
    if (exact) {
      os.SetLastWriteUnixTime(f.dest, *exact);
    } else {
      os.SetLastWriteDosTime(f.dest, dos_time);
    }
  }
  if (f.set_attributes && !attributes_set) {
    os.SetAttributes(f.dest, f.attributes);
    if (mode) os.SetUnixPermissions(f.dest, *mode);
  }
}

}  // namespace

void BaseArchiver::ExtractFiles() {
  CheckOpen();
  CheckNoUpdate();
  TagItems();
  ProcessTaggedItems(ProcessOperation::poExtract, -1);
}

void BaseArchiver::ExtractFiles(const std::u16string& file_mask, std::int32_t search_attr,
                                const std::u16string& exclusion_mask) {
  CheckOpen();
  CheckNoUpdate();
  if (settings_.options.Recurse || HasWildcards(file_mask) || !exclusion_mask.empty() ||
      search_attr != ArchiveOptions::kDefaultSearchAttr) {
    TagItems(file_mask, search_attr, exclusion_mask);
    ProcessTaggedItems(ProcessOperation::poExtract, -1);
    return;
  }
  // One plain name: that item only; other items keep their marks.
  ArchiveItem f;
  if (FindFirst(file_mask, f, search_attr, exclusion_mask)) {
    medium_->directory->CDir.ItemPtr(f.Handle.ItemNo)->Tagged = true;
    ProcessTaggedItems(ProcessOperation::poExtract, f.Handle.ItemNo);
  } else {
    progress_->file_no = progress_->file_count = 0;
    *run_ = ProcessingRun{};
  }
}

BaseArchiver::ItemOutcome BaseArchiver::ExtractItemToFile(std::int32_t index, std::u16string name,
                                                          const std::u16string& base_dir) {
  Platform& os = Platform::Current();
  progress_->skip_file = false;
  const DirItem& item = medium_->directory->CDir.GetItem(index);
  const bool is_folder =
      (item.CentralDir.externalAttr & platform::attr::kDirectory) != 0 || item.Name.ends_with(u'/');
  std::uint32_t attr = item.CentralDir.externalAttr;
  DoExtractFile(name, attr, item.Record().Comment);

  // A folder marked by its attribute alone (no trailing separator) is made like any other.
  if (is_folder && !name.empty() && LastSeparator(name) + 1 != name.size()) {
    name += kPathSeparator;
  }
  const std::u16string root = PlaceItem(name, base_dir, settings_.options, *run_, ComponentName());
  if (is_folder) {
    // Bytes of a folder entry have nowhere to go: said, never dropped unseen.
    if (item.UncompressedSize() != 0) {
      throw ArchiveError(ErrorSite::kFolderHoldsData, {name}, ComponentName());
    }
    return ItemOutcome::kCompleted;
  }
  // A file item without a name part would be the destination folder itself: passed over.
  const auto cut = LastSeparator(name);
  if (name.empty() || cut + 1 == name.size()) return ItemOutcome::kSkipped;
  // Where the platform has no links, a link item stays a file holding its target.
  if (IsUnixSymlink(item) && os.SupportsSymbolicLinks()) return ExtractLinkItem(index, name, root);

  std::u16string dest = os.ExpandPath(root + name);
  const std::uint32_t existing = os.GetAttributes(dest);
  const bool replaces = existing != platform::attr::kInvalid;
  if (replaces && (existing & platform::attr::kDirectory) == 0) {
    const std::optional<platform::FileStatus> status = os.GetFileStatus(dest, true);
    // Another item of this run wrote that file under a name the disk does not tell from this
    // one: neither may silently take the other's place.
    const std::optional<std::int32_t> earlier =
        status ? run_->ItemThatWrote(*status) : std::nullopt;
    if (earlier && medium_->directory->CDir.GetItem(*earlier).Name != item.Name)
      throw ArchiveError(ErrorSite::kPathTakenByEarlierItem, {name}, ComponentName());
    // The archive being read is never replaced by one of its own items (a self-extractor
    // unpacking beside itself, an archive holding an item of its own name).
    if (medium_->IsArchiveFile(status))
      throw ArchiveError(ErrorSite::kOutputIsInput, {dest}, ComponentName());
    if (!settings_.options.ReplaceReadOnly && (existing & platform::attr::kReadOnly) != 0) {
      return ItemOutcome::kKept;
    }
    const bool overwrite =
        OverwriteAllowed(name, dest, [&] { return DosDateTimeOf(item) <=> DiskFileDosTime(dest); });
    if (!overwrite) return ItemOutcome::kKept;
  }

  // The old file stays until the new content is whole (PendingFile); a link where the file
  // goes is replaced, and one on the way to it refused.
  if (!run_->FolderFreeOfLinks(root, dest))
    throw ArchiveError(ErrorSite::kCannotCreateFile, {dest}, ComponentName());
  std::unique_ptr<PendingFile> file;
  try {
    file = std::make_unique<PendingFile>(dest, run_->DestinationFolder(dest), replaces);
  } catch (const platform::FileStreamError&) {
    throw ArchiveError(ErrorSite::kCannotCreateFile, {dest}, ComponentName());
  }
  // The drive is asked about once per folder, not once per file.
  const bool flush = settings_.options.FlushBuffers && run_->OnRemovableDrive(dest);
  const FinishedFile finished{.item = item,
                              .dest = dest,
                              .attributes = attr,
                              .set_attributes = settings_.options.SetAttributes,
                              .flush = flush};
  bool verified = false;
  try {
    verified = ExtractItemToStream(index, file->Stream(), 0, 0);
  } catch (...) {
    FinishFile(*file, finished, false);
    throw;
  }
  const bool whole = verified && !progress_->skip_file && !progress_->cancelled;
  // A skipped or cancelled item's partial file is removed; a damaged one kept on request.
  const bool wanted = !(progress_->skip_file || progress_->cancelled);
  FinishFile(*file, finished, wanted);
  if (wanted) {
    if (const auto written = os.GetFileStatus(dest, true)) run_->NoteWrittenFile(*written, index);
  }
  return whole ? ItemOutcome::kCompleted : ItemOutcome::kSkipped;
}

bool BaseArchiver::ExtractItemToStream(std::int32_t index, platform::Stream& stream,
                                       std::int64_t start_position, std::int32_t count) {
  DirArray& dir = medium_->directory->CDir;
  if (index < 0 || index >= dir.Count())
    throw ArchiveError(ErrorSite::kExtractIndex, ComponentName());
  const DirItem& item = dir.GetItem(index);
  // The loop reads ahead for its own items; a call from an event handler meanwhile reads the
  // archive itself and leaves the loop's window alone.
  ItemLookahead* const lookahead = count == 0 ? run_->lookahead : nullptr;
  const ScopedValue<ItemLookahead*> nested(run_->lookahead, nullptr);
  platform::Stream* archive = lookahead ? lookahead->StreamFor(dir, index) : nullptr;
  if (archive == nullptr) {
    archive = &medium_->ItemStream(item);
    // A record said to lie beyond the end of a one-file archive is damage of this item alone:
    // the read would fail as the stream's error, which ends the whole run.
    if (settings_.spanning_mode == SpanningMode::smNone &&
        item.LocalHeaderOffset() + ZipLocalHeader::kEncodedLength >
            static_cast<std::uint64_t>(archive->Size())) {
      throw ArchiveError(ErrorSite::kItemDataDamaged, ComponentName());
    }
    archive->SetPosition(static_cast<std::int64_t>(item.LocalHeaderOffset()));
  }
  const bool decoded = DecodeItem(*archive, stream, start_position, count, item, lookahead);
  if (!decoded && !progress_->cancelled && !settings_.extract_corrupted_files &&
      !progress_->skip_file) {
    throw ArchiveError(ErrorSite::kItemDataDamaged, ComponentName());
  }
  return decoded;
}

}  // namespace qm::archive
