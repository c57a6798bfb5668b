// Symbolic links made on Unix, restored as links: the target is checked before anything is
// made, and the link is made under a new name beside its place and renamed over whatever
// stands there, so that an existing file goes only once the link is whole and a link standing
// there is replaced, never followed.
#include <string>

#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/operation_progress.h"
#include "archive/component/processing_run.h"
#include "archive/directory/dir_manager.h"
#include "archive/names/path_rules.h"
#include "platform/file_attributes.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace qm::archive {
namespace {

using platform::Platform;

// No system keeps a longer target (PATH_MAX); anything longer is no link's.
constexpr std::uint64_t kLongestTarget = 4096;
// Names tried beside the link's place before giving up.
constexpr int kTemporaryNames = 100;

std::int32_t DosDateTimeOf(const DirItem& item) {
  return static_cast<std::int32_t>((std::uint32_t{item.CentralDir.lastModDate} << 16) |
                                   item.CentralDir.lastModTime);
}

// Makes a link holding `target` under a free name beside `dest`; that name, or empty.
std::u16string CreateLinkBeside(const std::u16string& dest, const std::u16string& target) {
  Platform& os = Platform::Current();
  for (int i = 0; i < kTemporaryNames; ++i) {
    const std::u16string temporary = dest + u".qmlink" + platform::Utf8ToUtf16(std::to_string(i));
    const std::error_code error = os.CreateSymlink(target, temporary);
    if (!error) return temporary;
    if (error != std::errc::file_exists) break;
  }
  return {};
}

}  // namespace

BaseArchiver::ItemOutcome BaseArchiver::ExtractLinkItem(std::int32_t index,
                                                        const std::u16string& name,
                                                        const std::u16string& root) {
  Platform& os = Platform::Current();
  const DirItem& item = medium_->directory->CDir.GetItem(index);
  std::u16string dest = os.ExpandPath(root + name);
  if (item.UncompressedSize() > kLongestTarget)
    throw ArchiveError(ErrorSite::kCannotCreateFile, {dest}, ComponentName());

  // What stands there: a folder stays, a file or a link gives way as a file would.
  const auto standing = os.GetFileStatus(dest, false);
  if (standing && standing->directory && !standing->symbolic_link)
    throw ArchiveError(ErrorSite::kCannotCreateFile, {dest}, ComponentName());
  if (standing && !standing->symbolic_link) {
    if (medium_->IsArchiveFile(standing))
      throw ArchiveError(ErrorSite::kOutputIsInput, {dest}, ComponentName());
    if (!settings_.options.ReplaceReadOnly &&
        (os.GetAttributes(dest) & platform::attr::kReadOnly) != 0) {
      return ItemOutcome::kKept;
    }
  }
  if (standing) {
    const bool overwrite = OverwriteAllowed(name, dest, [&] {
      return DosDateTimeOf(item) <=>
             static_cast<std::int32_t>(os.GetLastWriteDosTime(dest).value_or(0));
    });
    if (!overwrite) return ItemOutcome::kKept;
  }

  platform::MemoryStream data;
  const bool verified = ExtractItemToStream(index, data, 0, 0);
  if (!verified || progress_->skip_file || progress_->cancelled) return ItemOutcome::kSkipped;
  const std::u16string target = platform::Utf8ToUtf16(data.ToString());
  if (!settings_.options.AllowLinksOutsideBaseDir &&
      (LeadsOutside(name) || !LinkStaysInside(name, target))) {
    throw ArchiveError(ErrorSite::kPathOutsideBase, {name + u" -> " + target}, ComponentName());
  }

  if (!run_->FolderFreeOfLinks(root, dest))
    throw ArchiveError(ErrorSite::kCannotCreateFile, {dest}, ComponentName());
  const std::u16string temporary = CreateLinkBeside(dest, target);
  if (temporary.empty()) throw ArchiveError(ErrorSite::kCannotCreateFile, {dest}, ComponentName());
  if (os.ReplaceFile(temporary, dest)) {
    os.DeleteFile(temporary);
    throw ArchiveError(ErrorSite::kCannotCreateFile, {dest}, ComponentName());
  }
  return ItemOutcome::kCompleted;
}

}  // namespace qm::archive
