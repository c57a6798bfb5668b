#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_settings.h"
#include "archive/archive_types.h"
#include "archive/component/archive_medium.h"
#include "archive/directory/dir_item.h"
#include "archive/writing/file_gatherer.h"
#include "platform/platform.h"

namespace qm::archive {

// What making entries asks of the component: whether a source is taken, the name and
// attributes it is stored with, and whether an existing entry gives way.
class AddingEvents {
 public:
  virtual ~AddingEvents() = default;
  virtual void ConfirmProcessFile(const std::u16string& file_name, ProcessOperation operation,
                                  bool& confirm) = 0;
  virtual void StoreFile(std::u16string& file_name, std::int32_t& file_attr, std::string& comment,
                         const std::u16string& original_file_name) = 0;
  virtual bool OverwriteAllowed(
      const std::u16string& source_file_name, std::u16string& dest_file_name,
      const std::function<std::strong_ordering()>& incoming_vs_existing) = 0;
  // A folder the walk cannot list: its failure is offered to the caller. True to list it
  // again; throws to end the walk.
  virtual bool FolderUnreadable(const std::u16string& folder, ProcessOperation operation,
                                const std::error_code& error) = 0;
  // A file or folder whose name is no text: its failure is offered to the caller; throws to end
  // the walk.
  virtual void NameNotText(const std::u16string& path, ProcessOperation operation) = 0;
};

// Makes the directory entries of incoming items: files and folders gathered from disk, items
// from a caller's stream, entries updated from their disk files or salvaged by a repair. An
// entry is made or replaced and marked Modified; the commit reads the source later.
class ItemAdder {
 public:
  // `current_dir`: the folder relative names are resolved from; the walk sets it to the base
  // folder while it runs.
  ItemAdder(const ArchiveSettings& settings, ArchiveMedium& medium, std::u16string& current_dir,
            AddingEvents& events);

  // Walks the masks from the resolved base folder under the archive lock.
  void AddFromMasks(const std::vector<std::u16string>& masks, std::uint32_t search_attr,
                    std::vector<std::u16string> exclusions, bool is_move, bool recurse);
  // The entry for a source: a new one at the end, or the existing one of that name when the
  // overwrite mode lets it be replaced; -1 when the existing one is kept (or no name is left).
  // A disk source found by the walk comes with its `listed` entry (attributes, time, whether it
  // is a folder), so that it is not asked of the disk again; `root` is then already resolved.
  std::int32_t AddItemEntry(const std::u16string& source_name, const std::u16string& root,
                            std::time_t date_time, std::int32_t attributes, bool from_disk,
                            const platform::DirEntry* listed = nullptr);
  // Fills entry `index` from its source: name, times, attributes, method, password, flags.
  void InitItemEntry(std::int32_t index, const std::u16string& source_name, std::time_t date_time,
                     std::int32_t attributes, bool from_disk,
                     const platform::DirEntry* listed = nullptr);

 private:
  class GatheredFiles;
  // One file or folder the walk found: confirmation, entry, no-compression masks, size.
  void AddDiskFile(const std::u16string& full_path, const std::u16string& root,
                   const platform::DirEntry& entry, bool is_move);
  // Turns the entry made for the symbolic link at `path` into a link entry: made on Unix, file
  // type S_IFLNK, the link's own time, its target as stored data. False when `path` is no
  // longer a link (the entry then stays a file's).
  bool MakeLinkEntry(DirItem& item, const std::u16string& path);

  const ArchiveSettings& settings_;
  ArchiveMedium& medium_;
  std::u16string& current_dir_;
  AddingEvents& events_;
};

// The MS-DOS date and time of `date_time` (0: now).
std::uint32_t DosTimeOf(std::time_t date_time);

// A source of 4 GiB or more, or any source under zmAlways, is marked as needing Zip64 from the
// start, so that the record writer reserves the block.
void MarkSize(DirItem& item, std::uint64_t size, Zip64Mode mode);

}  // namespace qm::archive
