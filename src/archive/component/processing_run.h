#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace qm::archive {

class ItemLookahead;

// What one run of the processing loop keeps from item to item: its outcome counts and the
// extract step's caches. Each run starts from a fresh one, so nothing of one run (a folder
// made, a base folder resolved, a folder held open) is taken for true in the next.
class ProcessingRun {
 public:
  // Items whose step finished in full, and those it passed over by decision.
  std::int32_t completed_file_count = 0;
  std::int32_t kept_file_count = 0;
  // The running extract or test loop's reading ahead (owned by the loop), for its own items.
  ItemLookahead* lookahead = nullptr;

  // `base_dir` made absolute, once per run: no item asks for the current directory again.
  const std::u16string& ResolvedBase(const std::u16string& base_dir);
  // Makes `folder` (absolute) with the folders above it; false when it cannot be made, or when
  // a link on the way from `root` would lead it outside (none asked for without a root). Items
  // of one folder follow each other, so most need no system call to make theirs.
  bool MakeFolder(const std::u16string& root, const std::u16string& folder);
  // Whether the folder of `dest` has no link on the way from `root` (none asked for without a
  // root); the answer for a folder found free is kept for the items that follow.
  bool FolderFreeOfLinks(const std::u16string& root, const std::u16string& dest);
  // The folder of `dest`, opened for the files made in it (and held for the items that
  // follow); null when it cannot be opened.
  platform::Folder* DestinationFolder(const std::u16string& dest);
  // Lets go of the folder DestinationFolder holds open.
  void ReleaseFolder() { destination_folder_.reset(); }
  // Whether the folder of `dest` lies on a removable drive; asked once per folder.
  bool OnRemovableDrive(const std::u16string& dest);
  // The files this run wrote, by identity, with the item that wrote each: names the disk
  // does not tell apart (letter case on Windows, say) would otherwise make a second item
  // replace the first one's file unseen.
  void NoteWrittenFile(const platform::FileStatus& file, std::int32_t item);
  std::optional<std::int32_t> ItemThatWrote(const platform::FileStatus& file) const;

 private:
  std::u16string last_made_dir_;
  std::u16string link_checked_dir_;
  std::u16string resolved_base_of_;
  std::u16string resolved_base_;
  std::unique_ptr<platform::Folder> destination_folder_;
  std::u16string removable_checked_dir_;
  bool removable_dir_ = false;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::int32_t> written_files_;
};

}  // namespace qm::archive
