/*
 * Searches the open archive's directory for items, FindFirst/FindNext style, either by a given
 * mask or by the component's own mask lists. Each public call fills the search state in the
 * ArchiveItem's Handle (mask, wildcard flag, attributes, start index) and hands it to FindFrom.
 * FindFrom either asks the directory's name hash for an exact name or scans forward through an
 * EntryFilter. It then writes the hit's index back into Handle.ItemNo and copies the item's
 * details into the ArchiveItem. FindNext resumes from that stored index, so it must follow a
 * successful FindFirst on the same ArchiveItem.
 */
#include <algorithm>

#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/host_metadata.h"
#include "archive/encryption/cipher_factory.h"
#include "archive/names/entry_filter.h"
#include "platform/file_attributes.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace qm::archive {
namespace {

using platform::kPathSeparator;

bool HasDrives() {
  // Only a platform whose separator is the backslash is treated as having drive letters and server
  // shares.
  return kPathSeparator == u'\\';
}

// A drive ("C:") or server share ("\\server\share") in front of a mask is not part of any
// stored name.
std::u16string StripDriveOrShare(std::u16string mask) {
  // Any ':' as the second character counts as a drive: "C:docs\*.txt" gives "docs\*.txt".
  if (mask.size() >= 2 && mask[1] == u':') return mask.substr(2);
  if (mask.starts_with(u"\\\\")) {
    const auto server_end = mask.find(u'\\', 2);
    // "\\server" with no share part leaves an empty mask.
    if (server_end == std::u16string::npos) return {};
    const auto share_end = mask.find(u'\\', server_end + 1);
    // "\\srv\share\a\*.x" gives "\a\*.x": the separator after the share is kept. A share with
    // nothing after it gives an empty mask.
    return share_end == std::u16string::npos ? std::u16string() : mask.substr(share_end);
  }
  return mask;
}

// The first item from h.ItemNo on that the filter takes and whose attributes the search
// allows; -1 when none.
std::int32_t FirstTakenFrom(const DirArray& dir, const InternalSearchRec& h,
                            const EntryFilter& filter) {
  // These are the attribute bits among the filtered ones that the search did not ask for; an item
  // carrying any of them is passed over.
  const std::uint32_t refused =
      platform::attr::kFilterBits & ~static_cast<std::uint32_t>(h.find_attr_);
  // The scan starts at h.ItemNo, so a FindNext that has moved one past the last hit continues from
  // there.
  for (std::int32_t k = h.ItemNo; k < dir.Count(); ++k) {
    const DirItem& item = dir.GetItem(k);
    if ((item.CentralDir.externalAttr & refused) == 0 && filter.Takes(item.Name)) return k;
  }
  return -1;
}

// What a search tells of an item found: its name split at the last separator of the platform,
// its sizes, time, attributes and comment.
void Describe(const DirItem& item, ArchiveItem& f) {
  // Assigned in place: a caller stepping through every item reuses the strings' room.
  std::u16string_view s = WithoutTrailingSlash(item.Name);
  // Stored names use '/'. Only where the platform separator differs is a converted copy made, and
  // item.Name is left as it was. s then points into native, which must outlive it.
  std::u16string native;
  if (kPathSeparator != u'/') {
    native = s;
    std::replace(native.begin(), native.end(), u'/', kPathSeparator);
    s = native;
  }
  // Example: "dir/sub/a.txt" on a '\' platform becomes "dir\sub\a.txt", giving StoredPath
  // "dir\sub\" and FileName "a.txt". With drives, "C:a.txt" is cut after the ':'.
  const auto cut = HasDrives() ? s.find_last_of(u"\\:") : s.find_last_of(kPathSeparator);
  if (cut == std::u16string_view::npos) {
    f.FileName.assign(s);
    f.StoredPath.clear();
  } else {
    f.FileName.assign(s.substr(cut + 1));
    f.StoredPath.assign(s.substr(0, cut + 1));
  }
  f.CompressedSize = static_cast<std::int64_t>(item.CompressedSize());
  f.UncompressedSize = static_cast<std::int64_t>(item.UncompressedSize());
  // 30 compressed of 100 gives 70.0. A compressed size above the uncompressed one is clamped to 0,
  // and an empty item reports 100.
  f.CompressionRate = f.UncompressedSize > 0
                          ? std::max(0.0, (1.0 - static_cast<double>(f.CompressedSize) /
                                                     static_cast<double>(f.UncompressedSize)) *
                                              100.0)
                          : 100.0;
  f.Encrypted = item.IsEncrypted();
  f.LastModFileDate = item.CentralDir.lastModDate;
  f.LastModFileTime = item.CentralDir.lastModTime;
  f.CRC = item.CentralDir.crc32;
  f.ExternalFileAttributes = item.CentralDir.externalAttr;
  f.Comment = item.Record().Comment;
  f.StoredName = item.Name;
  f.CompressionMethod = item.CentralDir.compMethod;
  f.GenPurposeFlag = item.CentralDir.genPurposeFlag;
  f.ActualCompressionMethod = item.CompressionMethod;
  f.AesKeyBits =
      item.IsEncrypted() ? static_cast<std::uint16_t>(AesKeyBits(item.EncryptionAlgorithm)) : 0;
  f.SymbolicLink = IsUnixSymlink(item);
}

// One search step from f.Handle.ItemNo in `dir` (null: the component is closed, and finds
// nothing).
bool FindFrom(DirArray* searched, const ArchiveSettings& settings, ArchiveItem& f) {
  if (searched == nullptr) return false;
  DirArray& dir = *searched;
  InternalSearchRec& h = f.Handle;
  // A negative index ends the search without looking.
  if (h.ItemNo < 0) return false;
  std::int32_t found = -1;
  // The fast path is taken only for a single explicit name, with no wildcards and no recursion.
  if (!h.UseProperties && !h.wild_cards_ && !settings.options.Recurse) {
    // An exact name in one folder: the hash answers, without filters.
    std::int32_t k = -1;
    // A hit before ItemNo counts as not found, so an exact name is returned once and the next
    // FindNext stops. The attribute rule is not applied on this path.
    if (dir.FileExists(h.CFindMask, k) && k >= h.ItemNo) found = k;
  } else {
    // UseProperties is set only by the mask-less FindFirst, which searches by the component's
    // include and exclusion lists.
    const EntryFilter filter =
        h.UseProperties
            ? EntryFilter::ForMaskLists(settings.file_masks, settings.exclusion_masks,
                                        kPathSeparator)
            : EntryFilter::ForMask(h.CFindMask, h.ExclusionMask, settings.options.Recurse);
    found = FirstTakenFrom(dir, h, filter);
  }
  if (found < 0) return false;
  // Stored so that FindNext's increment resumes just after this hit.
  h.ItemNo = found;
  Describe(dir.GetItem(found), f);
  return true;
}

}  // namespace

bool BaseArchiver::FindFirst(ArchiveItem& f) {
  f.Handle.UseProperties = true;
  f.Handle.find_attr_ = settings_.options.SearchAttr;
  f.Handle.ItemNo = 0;
  // A closed component finds nothing rather than raising an error.
  return FindFrom(active_ ? medium_->Entries() : nullptr, settings_, f);
}

bool BaseArchiver::FindFirst(const std::u16string& file_mask, ArchiveItem& f,
                             std::int32_t search_attr, const std::u16string& exclusion_mask) {
  std::u16string mask = file_mask;
  // Drive and share prefixes are kept only when paths are stored with their drive.
  if (HasDrives() && settings_.options.StorePath != StorePathMode::spFullPathWithDrive) {
    mask = StripDriveOrShare(std::move(mask));
  }
  // Converted to the stored '/' form on every platform, so a '\' in a mask is a separator here as
  // well.
  std::replace(mask.begin(), mask.end(), u'\\', u'/');
  f.Handle.CFindMask = std::move(mask);
  // A '*' or '?' anywhere in the mask forces the filtered scan.
  f.Handle.wild_cards_ = f.Handle.CFindMask.find_first_of(u"*?") != std::u16string::npos;
  f.Handle.UseProperties = false;
  f.Handle.find_attr_ = search_attr;
  f.Handle.ExclusionMask = exclusion_mask;
  f.Handle.ItemNo = 0;
  return FindFrom(active_ ? medium_->Entries() : nullptr, settings_, f);
}

bool BaseArchiver::FindNext(ArchiveItem& f) {
  // Moves past the previous hit; FindFrom rejects or skips anything before the new index.
  ++f.Handle.ItemNo;
  return FindFrom(active_ ? medium_->Entries() : nullptr, settings_, f);
}

bool BaseArchiver::FindItemIndex(const std::u16string& file_name, std::int32_t& item_no) {
  CheckOpen();
  // An exact directory lookup comes first. Otherwise the mask search yields the first match, so a
  // wildcard name finds its first matching item.
  if (medium_->directory->CDir.FileExists(file_name, item_no)) return true;
  ArchiveItem record;
  const bool found = FindFirst(file_name, record, ArchiveOptions::kDefaultSearchAttr, u"");
  // -1 marks no match, alongside the false result.
  item_no = found ? record.Handle.ItemNo : -1;
  return found;
}

std::int32_t BaseArchiver::FileCount() {
  CheckOpen();
  const bool recurse = settings_.options.Recurse;
  // Recursion is forced so that "*.*" reaches every level. The old value is put back on both the
  // normal and the throwing way out.
  settings_.options.Recurse = true;
  std::int32_t folders = 0;
  try {
    ArchiveItem f;
    for (bool found = FindFirst(u"*.*", f, platform::attr::kDirectory, u""); found;
         found = FindNext(f)) {
      if (f.ExternalFileAttributes & platform::attr::kDirectory) ++folders;
    }
  } catch (...) {
    settings_.options.Recurse = recurse;
    throw;
  }
  settings_.options.Recurse = recurse;
  // Every entry counts except the folders found: 10 entries with 3 folders give 7.
  return medium_->directory->CDir.Count() - folders;
}

}  // namespace qm::archive
