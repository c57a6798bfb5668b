/*
 * Walks disk folders for one mask and hands each file or folder that passes the attribute filter,
 * the name mask and the exclusion masks on to the GatherTarget. ScanDirectory resolves the mask,
 * lists its folder once, adds the matching files, then goes through the subfolders: it takes
 * matching folders and walks into the others with the mask or its name part. AddFoundEntry applies
 * AsTaken, the exclusions and the text-name check before calling AddDiskFile. List keeps listings
 * by folder and filter while keep_listings allows it, and reports each unreadable folder once,
 * listing it again for as long as the target asks.
 */
#include "archive/writing/file_gatherer.h"

#include "archive/names/file_masks.h"
#include "archive/names/path_rules.h"
#include "archive/writing/disk_paths.h"
#include "platform/file_attributes.h"

namespace qm::archive {
namespace {

using platform::DirEntry;
using platform::kPathSeparator;
namespace attr = platform::attr;

bool IsFolder(const DirEntry& entry) {
  return (entry.attributes & attr::kDirectory) != 0;
}

std::u16string WithSeparator(std::u16string path) {
  if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
  return path;
}

bool HasWildcards(const std::u16string& mask) {
  return mask.find_first_of(u"*?") != std::u16string::npos;
}

// "docs/", "docs/.", "/x/." : the path ends where a folder's contents would begin.
bool EndsWithFolderStep(const std::u16string& path) {
  // "docs/." counts because a dot after a separator steps into the folder itself.
  if (path.empty()) return false;
  if (path.back() == kPathSeparator || path.back() == u'/') return true;
  return path.size() >= 2 && path.back() == u'.' &&
         (path[path.size() - 2] == kPathSeparator || path[path.size() - 2] == u'/');
}

bool HasSeparator(const std::u16string& mask) {
  return mask.find(u'/') != std::u16string::npos ||
         mask.find(kPathSeparator) != std::u16string::npos;
}

}  // namespace

std::vector<DirEntry> FileGatherer::Find(const std::u16string& pattern,
                                         std::uint32_t filter) const {
  std::u16string folder = FolderPart(pattern);
  const std::u16string name_mask = NamePart(pattern);
  // A pattern with no folder part is looked for in the walk's base folder.
  if (folder.empty()) folder = WithSeparator(settings_.current_dir);
  std::vector<DirEntry> found = List(folder, filter);
  std::erase_if(found, [&](const DirEntry& entry) { return !MatchesName(entry, name_mask); });
  return found;
}

std::vector<DirEntry> FileGatherer::List(const std::u16string& folder, std::uint32_t filter) const {
  // Listings are kept by folder text and filter together, so the same folder listed with another
  // filter is read again.
  auto key = std::make_pair(folder, filter);
  if (settings_.keep_listings) {
    const auto kept = listings_.find(key);
    if (kept != listings_.end()) return kept->second;
  }
  platform::Platform& os = platform::Platform::Current();
  std::error_code error;
  std::vector<DirEntry> listed = os.ListDirectory(folder, filter, error);
  // A folder that is not there holds nothing to miss; one that is there but cannot be read is
  // said, once, for what it holds is left out.
  while (error) {
    const std::u16string resolved = ResolvedFolder(folder);
    const std::uint32_t attributes = os.GetAttributes(resolved);
    if (attributes == attr::kInvalid || (attributes & attr::kDirectory) == 0 ||
        !unreadable_.insert(resolved).second) {
      break;
    }
    // The listing is tried again only while the target answers true; otherwise whatever was
    // listed, possibly nothing, is returned.
    if (!target_.FolderUnreadable(resolved, error)) break;
    // The mark is removed before the retry, so a listing that fails again is reported again rather
    // than dropped silently.
    unreadable_.erase(resolved);
    listed = os.ListDirectory(folder, filter, error);
  }
  // A listing that would take the kept total past kMaxKeptEntries is returned but not kept, so
  // that folder is listed again next time.
  if (settings_.keep_listings && kept_entries_ + listed.size() <= kMaxKeptEntries) {
    kept_entries_ += listed.size();
    listings_.emplace(std::move(key), listed);
  }
  return listed;
}

bool FileGatherer::MatchesName(const DirEntry& entry, const std::u16string& name_mask) {
  // "*" takes every name without calling MatchName.
  return name_mask == u"*" || MatchName(entry.name, name_mask);
}

bool FileGatherer::PassesFilter(const DirEntry& entry, std::uint32_t filter) {
  // An entry fails when it carries any of attr::kFilterBits that the filter lacks; for example, a
  // hidden file fails under a filter without kHidden.
  return (entry.attributes & attr::kFilterBits & ~filter) == 0;
}

std::u16string FileGatherer::ResolvedFolder(const std::u16string& folder) const {
  return WithSeparator(ResolvePath(folder, u"", settings_.current_dir));
}

bool FileGatherer::Excluded(const std::u16string& path, bool is_folder) const {
  for (const std::u16string& mask : settings_.exclusions) {
    if (MatchesDiskMask(path, mask, is_folder, settings_.current_dir, settings_.base_dir)) {
      return true;
    }
  }
  return false;
}

DirEntry FileGatherer::AsTaken(const DirEntry& entry) const {
  if (!settings_.store_links || !entry.symbolic_link) return entry;
  // A link is a file of its own whatever it points to; only a dot name's hidden bit stays.
  DirEntry link = entry;
  // Whatever a link points to, it goes on as an empty archive file, and only the hidden bit of the
  // listed entry is kept.
  link.attributes = (entry.attributes & attr::kHidden) | attr::kArchive;
  link.size = 0;
  return link;
}

bool FileGatherer::AddFoundEntry(const DirEntry& found, const std::u16string& resolved_folder,
                                 const std::u16string& root) {
  const DirEntry entry = AsTaken(found);
  std::u16string path = resolved_folder + entry.name;
  const bool is_folder = IsFolder(entry);
  // Folders get a trailing separator before the exclusion check, so folder masks and the target
  // both see them as folders.
  if (is_folder) path += kPathSeparator;
  if (Excluded(path, is_folder)) return false;
  // Names that are not text are checked only after the exclusions, so an excluded entry is never
  // reported.
  if (entry.name_not_text) {
    target_.NameNotText(path);
    return false;
  }
  target_.AddDiskFile(path, root, entry);
  return true;
}

bool FileGatherer::TakeNamedFolder(const std::u16string& folder, const std::u16string& root,
                                   bool recurse) {
  platform::Platform& os = platform::Platform::Current();
  const std::u16string path = os.ExpandPath(folder);
  const std::uint32_t attributes = os.GetAttributes(path);
  // False lets ScanDirectory go on to treat the path as a pattern.
  if (attributes == attr::kInvalid || (attributes & attr::kDirectory) == 0) return false;
  const bool take_folders = (settings_.search_attr & attr::kDirectory) != 0;
  // The folder exists but is neither taken nor walked; true still ends the scan.
  if (!take_folders && !recurse) return true;
  // The root itself is never added, because it has no stored name below itself; only its contents
  // are walked.
  if (take_folders && WithSeparator(path) != WithSeparator(root)) {
    std::u16string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == kPathSeparator) trimmed.pop_back();
    DirEntry entry;
    entry.name = NamePart(trimmed);
    entry.attributes = attributes;
    entry.dos_time = static_cast<std::uint32_t>(DiskFileDosTime(path));
    // An excluded folder, or one whose name is not text, is not walked either.
    if (!AddFoundEntry(entry, FolderPart(trimmed), root)) return true;
  }
  // A named folder is walked completely with "*.*", even when the caller did not ask to recurse.
  ScanDirectory(path, root, u"*.*", true);
  return true;
}

void FileGatherer::ScanDirectory(const std::u16string& dir, const std::u16string& root,
                                 std::u16string mask, bool recurse) {
  const std::uint32_t filter = settings_.search_attr;
  const ResolvedMask resolved = ResolveMask(mask, dir, settings_.current_dir);
  const std::u16string& full = resolved.full;
  // An empty mask finds nothing.
  if (full.empty()) return;

  // A path that ends in a folder step ("docs/", "docs/.", ".", "./") names that folder: it is
  // taken as a folder named without wildcards, and the base folder, which has no name below
  // itself, gives only its contents (as `zip -r x.zip .` does).
  if (EndsWithFolderStep(full) && TakeNamedFolder(full, root, recurse)) return;

  // One named file or folder: taken as it is, nothing below it.
  if (full == mask && !HasWildcards(mask)) {
    const auto found = Find(full, filter);
    // Only the first entry found is taken; the name has no wildcards, so it names at most one
    // entry.
    if (!found.empty()) AddFoundEntry(found.front(), ResolvedFolder(FolderPart(full)), root);
    return;
  }

  // Each folder is listed once, for its files and for its subfolders alike.
  const std::uint32_t file_filter = filter & ~attr::kDirectory;
  constexpr std::uint32_t kFolderSearch = attr::kDirectory | attr::kHidden | attr::kSystem;
  std::u16string files_folder = FolderPart(full);
  if (files_folder.empty()) files_folder = WithSeparator(settings_.current_dir);
  // The folder bits are added to this listing so that the same list can serve the subfolder loop
  // below.
  std::vector<DirEntry> listed = List(files_folder, file_filter | kFolderSearch);

  constexpr std::uint32_t kPlainFile =
      attr::kArchive | attr::kReadOnly | attr::kHidden | attr::kSystem;
  const std::u16string name_mask = NamePart(full);
  const std::u16string resolved_files_folder = ResolvedFolder(files_folder);
  for (const DirEntry& found : listed) {
    const DirEntry entry = AsTaken(found);
    // Folders are skipped here and handled by the subfolder loop.
    if (IsFolder(entry) || !PassesFilter(entry, file_filter) || !MatchesName(entry, name_mask)) {
      continue;
    }
    // A file is taken when it has any of the filter's bits, or when it has no attributes at all
    // and the filter accepts all four plain-file bits.
    if ((entry.attributes & file_filter) != 0 ||
        (entry.attributes == 0 && (file_filter & kPlainFile) == kPlainFile)) {
      AddFoundEntry(entry, resolved_files_folder, root);
    }
  }

  const bool take_folders = (filter & attr::kDirectory) != 0;
  if (!take_folders && !recurse) return;
  std::u16string sub = FolderPart(full);
  std::u16string resolved_sub =
      sub == files_folder ? resolved_files_folder : ResolvePath(sub, u"", settings_.current_dir);
  // When a plain relative mask resolves to a folder whose text does not contain dir, the
  // subfolders of dir itself are walked instead.
  if (resolved_sub.find(dir) == std::u16string::npos && resolved.plain_relative) {
    sub = WithSeparator(dir);
    resolved_sub = ResolvePath(sub, u"", settings_.current_dir);
  }
  // The first listing is reused when the subfolders lie in the same folder as the files; otherwise
  // that folder is listed for folders only.
  if (sub != files_folder) listed = List(sub.empty() ? files_folder : sub, kFolderSearch);
  const std::u16string resolved_folder = WithSeparator(resolved_sub);
  for (const DirEntry& folder : listed) {
    // Links to folders are skipped, as the class description gives, so that the walk cannot loop
    // back up the tree.
    if (!IsFolder(folder) || folder.symbolic_link || !PassesFilter(folder, kFolderSearch)) continue;
    const std::u16string path = sub + folder.name;
    if (Excluded(path, true)) continue;
    // Adding "." to the path lets a mask that ends in a folder step match the folder.
    if (take_folders && (MatchName(path, full) || MatchName(path + u".", full))) {
      if (AddFoundEntry(folder, resolved_folder, root)) {
        // A folder named without wildcards is taken whole; a pattern also sifts its contents.
        mask = NamePart(mask);
        ScanDirectory(path, root, HasWildcards(mask) ? mask : u"*.*", true);
      }
      continue;
    }
    // Without recurse, only matching folders are taken and nothing is entered.
    if (!recurse) continue;
    // A mask with folders goes deeper only when it has wildcards, using its name part; a bare mask
    // is carried unchanged into every subfolder.
    if (HasSeparator(mask)) {
      if (HasWildcards(mask)) ScanDirectory(path, root, NamePart(full), true);
    } else {
      ScanDirectory(path, root, mask, true);
    }
  }
}

}  // namespace qm::archive
