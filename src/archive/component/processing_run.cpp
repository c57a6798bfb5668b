/*
 * Holds the caches one processing run keeps from item to item. Each check or folder call remembers
 * the folder it last answered for, so consecutive items in one folder reuse that answer. Only
 * DestinationFolder holds a resource: an open folder, kept until the next different folder or
 * ReleaseFolder.
 */
#include "archive/component/processing_run.h"

#include "archive/names/path_rules.h"

namespace qm::archive {

using platform::Platform;

const std::u16string& ProcessingRun::ResolvedBase(const std::u16string& base_dir) {
  // Recomputed when the base differs from the last one, or when the cached result is empty; an
  // empty base stays empty without asking the platform.
  if (base_dir != resolved_base_of_ || resolved_base_.empty()) {
    resolved_base_ = base_dir.empty() ? base_dir : Platform::Current().ExpandPath(base_dir);
    resolved_base_of_ = base_dir;
  }
  return resolved_base_;
}

bool ProcessingRun::MakeFolder(const std::u16string& root, const std::u16string& folder) {
  if (folder.empty() || folder == last_made_dir_) return true;
  Platform& os = Platform::Current();
  // A link standing where a folder goes would lead the item outside the base folder.
  if (!root.empty() && os.FindLinkBelow(root, folder)) return false;
  // A true result from CreateDirectories counts as failure; the folder is remembered only after
  // success, so a failed one is tried again.
  if (os.CreateDirectories(folder)) return false;
  last_made_dir_ = folder;
  return true;
}

bool ProcessingRun::FolderFreeOfLinks(const std::u16string& root, const std::u16string& dest) {
  const auto cut = LastSeparator(dest);
  if (root.empty() || cut == std::u16string::npos) return true;
  // Items of one folder come one after another: it is walked once for them.
  const std::u16string folder = dest.substr(0, cut);
  if (folder == link_checked_dir_) return true;
  if (Platform::Current().FindLinkBelow(root, folder)) return false;
  link_checked_dir_ = folder;
  return true;
}

platform::Folder* ProcessingRun::DestinationFolder(const std::u16string& dest) {
  const auto cut = LastSeparator(dest);
  if (cut == std::u16string::npos) return nullptr;
  // The cut keeps the trailing separator, e.g. "a/b/c.txt" gives "a/b/", which is compared with
  // the held folder's Path().
  const std::u16string path = dest.substr(0, cut + 1);
  if (destination_folder_ && destination_folder_->Path() == path) {
    return destination_folder_.get();
  }
  std::error_code error;
  // A failed open replaces the held folder with whatever OpenFolder returned, and the error is
  // dropped.
  destination_folder_ = Platform::Current().OpenFolder(path, error);
  return destination_folder_.get();
}

bool ProcessingRun::OnRemovableDrive(const std::u16string& dest) {
  const auto cut = LastSeparator(dest);
  const std::u16string folder =
      cut == std::u16string::npos ? std::u16string() : dest.substr(0, cut + 1);
  // A dest without a separator gives an empty folder, which is never cached, so it is asked about
  // dest itself each time.
  if (folder != removable_checked_dir_ || removable_checked_dir_.empty()) {
    removable_checked_dir_ = folder;
    removable_dir_ = IsRemovableDrive(folder.empty() ? dest : folder);
  }
  return removable_dir_;
}

void ProcessingRun::NoteWrittenFile(const platform::FileStatus& file, std::int32_t item) {
  // A file with the same device and file number as an earlier one is recorded under the later
  // item.
  written_files_[{file.device, file.file}] = item;
}

std::optional<std::int32_t> ProcessingRun::ItemThatWrote(const platform::FileStatus& file) const {
  const auto found = written_files_.find({file.device, file.file});
  if (found == written_files_.end()) return std::nullopt;
  return found->second;
}

}  // namespace qm::archive
