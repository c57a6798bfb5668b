// Merging another archive by copying its records as one block, and appending one file to
// another; both copy in 1 MiB pieces with progress events.
//
// A merge writes over this archive's directory, so it goes through the commit's rewrite: the
// old directory and end record go into the tail file beside the archive before the archive is
// cut, and the tail is dropped only once the merged directory is on the medium (or, where the
// folder cannot hold the tail file, the merged archive is written beside and renamed over it).
// A copy that fails, comes up short or is cancelled puts the archive back byte for byte; a
// process that dies in the middle leaves the tail for the next open to play back.
#include <algorithm>
#include <vector>

#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_commit.h"
#include "archive/component/archive_medium.h"
#include "archive/component/operation_progress.h"
#include "archive/component/part_hooks.h"
#include "archive/data/read/local_header.h"
#include "archive/directory/dir_manager.h"
#include "archive/format/records.h"
#include "archive/names/path_rules.h"
#include "archive/writing/same_file.h"
#include "archive/writing/tail_file.h"
#include "archive/zip_archiver.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/platform.h"

namespace qm::archive {
namespace {

constexpr std::int64_t kCopyBlock = 1 << 20;

// Copies `count` bytes from `in`'s position to `out`'s in 1 MiB pieces, with progress events
// under `operation`. False for a short read or write or a cancel.
bool CopyBlocks(platform::Stream& out, platform::Stream& in, std::int64_t count,
                const std::u16string& file_name, ProcessOperation operation,
                OperationProgress& progress, CommitEvents& events) {
  std::vector<unsigned char> buffer(
      static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, kCopyBlock)));
  std::int64_t copied = 0;
  while (copied < count) {
    if (progress.enabled) {
      const double percent = static_cast<double>(copied) * 100.0 / static_cast<double>(count);
      events.FileProgress(file_name, percent, operation, ProgressPhase::ppProcess,
                          progress.cancelled);
      if (!progress.cancelled) {
        events.OverallProgress(percent, operation, ProgressPhase::ppProcess, progress.cancelled);
      }
      if (progress.cancelled) return false;
    }
    const auto n = static_cast<std::size_t>(std::min(count - copied, kCopyBlock));
    const std::size_t got = in.Read(buffer.data(), n);
    if (got < n) return false;
    if (out.Write(buffer.data(), got) != got) return false;
    copied += static_cast<std::int64_t>(got);
  }
  return true;
}

// Refuses (`kLocalHeaderMissing`, as testing the other archive would) an archive whose
// records are not where its directory says: every file entry's local header at its offset,
// inside the records the merge copies (`from` to `end`, where the other's directory starts),
// and its data ending there too. Checked before anything is written: a merge copies records
// without decoding them and would otherwise make an archive that fails in every reader.
void RefuseMisplacedRecords(const DirManager& source_dm, platform::Stream& source,
                            std::int64_t from, std::int64_t end,
                            std::u16string_view component_name) {
  constexpr auto kHeader = static_cast<std::uint64_t>(ZipLocalHeader::kEncodedLength);
  const auto first = static_cast<std::uint64_t>(from);
  const auto last = static_cast<std::uint64_t>(std::max<std::int64_t>(end, from));
  for (std::int32_t i = 0; i < source_dm.CDir.Count(); ++i) {
    const DirItem& item = source_dm.CDir.GetItem(i);
    const bool folder = (item.CentralDir.externalAttr & platform::attr::kDirectory) != 0;
    if (folder && item.CompressedSize() == 0) continue;  // nothing of it is ever read
    const std::uint64_t offset = item.LocalHeaderOffset();
    bool placed = offset >= first && offset <= last && last - offset >= kHeader;
    if (placed) {
      source.SetPosition(static_cast<std::int64_t>(offset));
      const ZipLocalHeader local = SkipLocalHeader(source);
      const bool alternate = item.CentralDir.signature == sig::kAltCentralDir;
      const auto data = static_cast<std::uint64_t>(source.Position());
      placed = local.signature == (alternate ? sig::kAltLocalHeader : sig::kLocalHeader) &&
               data <= last && last - data >= item.CompressedSize();
    }
    if (!placed) {
      throw ArchiveError(ErrorSite::kLocalHeaderMissing, {ForCallers(item.Name)}, component_name);
    }
  }
}

}  // namespace

bool BaseArchiver::FastFileAppend(platform::Stream& out, platform::Stream& in,
                                  const std::u16string& file_name) {
  out.SetPosition(out.Size());
  in.SetPosition(0);
  const std::int64_t size = in.Size();
  progress_->cancelled = false;
  if (progress_->enabled) {
    DoFileProgress(file_name, 0, ProcessOperation::poMakeSFX, ProgressPhase::ppStart,
                   progress_->cancelled);
    DoOverallProgress(0, ProcessOperation::poMakeSFX, ProgressPhase::ppStart, progress_->cancelled);
  }
  // A cancel answered at the start stops the copy as well: an incomplete copy is never
  // reported as complete.
  const bool complete =
      !progress_->cancelled &&
      CopyBlocks(out, in, size, file_name, ProcessOperation::poMakeSFX, *progress_, *hooks_);
  if (progress_->enabled) {
    bool ignored = false;
    DoFileProgress(file_name, 100, ProcessOperation::poMakeSFX, ProgressPhase::ppEnd, ignored);
    DoOverallProgress(100, ProcessOperation::poMakeSFX, ProgressPhase::ppEnd, ignored);
  }
  return complete;
}

void BaseArchiver::MergeFrom(BaseArchiver& other, const std::u16string& archive_file_name) {
  CheckOpen();
  CheckNoUpdate();
  other.CheckOpen();
  commit_->RefuseBlockedTail();
  DirManager& dm = *medium_->directory;
  const DirManager& source_dm = *other.medium_->directory;
  platform::Stream& archive = *medium_->stream;
  platform::Stream& source = *other.medium_->stream;

  // Where this archive's last record ends, and the other's records.
  const std::int64_t cut = std::clamp(dm.CentralDirOffset(), dm.StubSize(), archive.Size());
  const std::int64_t from = std::clamp<std::int64_t>(source_dm.StubSize(), 0, source.Size());
  const std::int64_t count =
      std::clamp<std::int64_t>(source_dm.CentralDirOffset() - from, 0, source.Size() - from);
  RefuseMisplacedRecords(source_dm, source, from, from + count, ComponentName());

  progress_->enabled = true;
  progress_->cancelled = false;
  DoFileProgress(archive_file_name, 0, ProcessOperation::poMerge, ProgressPhase::ppStart,
                 progress_->cancelled);
  if (!progress_->cancelled) {
    DoOverallProgress(0, ProcessOperation::poMerge, ProgressPhase::ppStart, progress_->cancelled);
  }
  if (progress_->cancelled) return;

  dm.TakeRollbackCopy();
  const bool merged = commit_->RewriteFrom(
      [cut] { return cut; },
      [&](platform::Stream& rewritten, platform::Stream*, std::int64_t) {
        source.SetPosition(from);
        // Short, failed or cancelled: the archive goes back as it was, directory
        // included.
        if (!CopyBlocks(rewritten, source, count, archive_file_name, ProcessOperation::poMerge,
                        *progress_, *hooks_)) {
          return false;
        }
        // The copied records now start at `cut`; the other's offsets count from its
        // file start.
        const std::int64_t delta = cut - from;
        DirArray& dir = dm.CDir;
        dir.ClearTags();
        for (std::int32_t j = 0; j < source_dm.CDir.Count(); ++j) {
          DirItem moved = source_dm.CDir.GetItem(j);
          moved.Tagged = false;
          moved.Modified = false;
          MoveLocalHeaderOffset(moved, delta);
          std::int32_t k = -1;
          if (!dir.FindReplaceable(moved.Name, k)) {
            const std::int32_t next = dir.Count();
            dir.SetCount(next + 1);
            dir.SetItem(next, moved);
            continue;
          }
          std::u16string destination =
              settings_.file_name + platform::kPathSeparator + dir.GetItem(k).Name;
          const bool replace = OverwriteAllowed(
              archive_file_name + platform::kPathSeparator + moved.Name, destination,
              [&] { return moved.DosDateTime() <=> dir.GetItem(k).DosDateTime(); });
          // A refused prompt ends the merge of the directories; the records stay in the
          // file, unreferenced, as those of kept entries do.
          if (settings_.options.OverwriteMode == OverwriteMode::omPrompt && !replace) break;
          if (replace) dir.SetItem(k, moved);
        }
        return true;
      });
  if (!merged) return;
  if (progress_->enabled) {
    bool ignored = false;
    DoFileProgress(archive_file_name, 100, ProcessOperation::poMerge, ProgressPhase::ppEnd,
                   ignored);
    DoOverallProgress(100, ProcessOperation::poMerge, ProgressPhase::ppEnd, ignored);
  }
}

void ZipArchiver::MergeWith(const std::u16string& archive_file_name) {
  CheckOpen();
  CheckNoUpdate();
  // Its own records copied behind its directory would only double the file (whatever name
  // leads to it: a link or another spelling).
  if (!InMemory() && !IsCustomStream() && SameFile(FileName(), archive_file_name)) {
    throw ArchiveError(ErrorSite::kMergeIntoItself, {archive_file_name}, ComponentName());
  }
  ZipArchiver other;
  other.SetFileName(archive_file_name);
  other.SetOpenCorruptedArchives(false);
  other.OpenArchive(platform::file_mode::kRead | platform::file_mode::kShareDenyNone);
  MergeFrom(other, archive_file_name);
}

}  // namespace qm::archive
