#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "archive/directory/dir_array.h"
#include "archive/directory/dir_item.h"
#include "archive/names/stored_names.h"
#include "platform/platform.h"
#include "platform/stream.h"

namespace qm::archive {

// What the record writers take from the component.
struct RecordSettings {
  bool oem_file_names = true;
  // Non-ASCII names in the code page without flag bit 11 (NameWriting).
  bool code_page_names = false;
  bool unicode_filenames = false;
  archive::Zip64Mode zip64_mode = archive::Zip64Mode::zmAuto;
  // The archive uses the alternate signature set (BaseArchiver's), not the ZIP one.
  bool alternate_signatures = false;
};

// Version made by and needed to extract, written with the same value: 45 for a record that
// needs Zip64, else 20 (host MS-DOS) with OEM names or 0x0B14 (host NTFS) without; in the
// alternate set 0x412D and 0x4114, the versions that tell its readers the entry is not ZIP.
std::uint16_t RecordVersion(bool zip64, const RecordSettings& settings);

inline NameWriting NameWritingOf(const RecordSettings& settings) {
  return {.oem_file_names = settings.oem_file_names, .code_page_names = settings.code_page_names};
}

// Replaces the entry's name blocks by those its current name calls for: the engine's
// Unicode-name block when UnicodeFilenames is on or the entry carried one (a stale one would
// bring the old name back on the next load), and Info-ZIP's Unicode Path block when the 8-bit
// name does not read back as the name. Sets or clears flag bit 11 to match `name`.
void RefreshNameBlocks(DirItem& item, const RecordName& name, const RecordSettings& settings);

// The extra blocks a new local header carries after its Zip64 space: the entry's name blocks,
// then its AES block, in that order (others stay in the central directory only).
std::vector<ExtraFieldDataBlock> LocalNameAndCipherBlocks(const DirItem& item);

// The exact times of a file read from disk (`times`, its status), kept in the entry for the
// central directory: Info-ZIP's extended timestamp with the modification time (its flags
// naming the access time too, as zip writes them), and where the platform keeps 100-ns times
// (Windows) the NTFS block with all three, as 7-Zip writes it. Old time blocks of the entry
// give way. Without `times` (streams, the archive's own data) the entry is left as it is.
void AddTimeBlocks(DirItem& item, const std::optional<platform::FileStatus>& times);

// The time blocks of a new local header: the extended timestamp with the modification and the
// access time, then the NTFS block where the platform gives 100-ns times. None without `times`.
std::vector<ExtraFieldDataBlock> LocalTimeBlocks(const std::optional<platform::FileStatus>& times);

// Sets the entry's local-header offset, in Zip64 form when it needs it or `force_zip64`.
void SetLocalHeaderOffset(DirItem& item, std::uint64_t offset, bool force_zip64);

// Refuses, before anything is written, what the records' 16-bit length fields cannot count:
// a name whose bytes, or the name blocks it brings into the extra field, are too long
// (`kNameTooLong`), and an entry comment of more than 65535 bytes (`kCommentTooLong`). `item` under
// its current Name and comment; `component_name` for the message.
void CheckRecordLengths(const DirItem& item, const RecordSettings& settings,
                        std::u16string_view component_name);

// Copies the old record of an entry whose data stays as it was from `tail` (the old archive
// from `cut` on) to `archive`'s position, and gives `item` its new offset. A renamed entry gets
// a header with the new name and name blocks, keeping its other local blocks byte for byte;
// any other record goes over as one block, data descriptor included. `kRollbackIndex` when the old
// record is not where the old directory says; `component_name` for the message.
void CopyItemRecord(DirItem& item, const DirItem& old, bool renamed, platform::Stream& tail,
                    std::int64_t cut, platform::Stream& archive, const RecordSettings& settings,
                    std::u16string_view component_name);

}  // namespace qm::archive
