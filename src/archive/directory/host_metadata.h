#pragma once

#include <cstdint>
#include <optional>

#include "archive/directory/dir_item.h"

namespace qm::archive {

// What entries made by Unix and Windows tools carry beyond the MS-DOS fields: permission bits
// and the file type in the high half of the external attributes (when the host byte of
// versionMadeBy is 3), and extra blocks with the modification time in UTC, to the second or
// finer, where the MS-DOS time is the writer's local time to two seconds.

// The Unix mode of a symbolic link entry: file type S_IFLNK, every permission (links have
// none of their own).
inline constexpr std::uint32_t kUnixSymlinkMode = 0120777;

// The permission bits (rwx for owner, group, others) of a regular file made on Unix; nullopt
// for other hosts, for entries without a mode, and for links, devices and the like. Set-id and
// sticky bits are never part of the answer.
std::optional<std::uint32_t> UnixPermissions(const DirItem& item);

// Whether the entry is a symbolic link made on Unix (file type S_IFLNK); its data is then the
// link's target.
bool IsUnixSymlink(const DirItem& item);

// The modification time in Unix seconds (UTC) from the first block that holds one, in this
// order: Info-ZIP's extended timestamp (0x5455), the NTFS block (0x000A, cut to the second),
// Info-ZIP's older Unix block (0x5855), PKWARE's Unix block (0x000D). Nothing when no block
// holds one: the MS-DOS time is all there is.
std::optional<std::int64_t> ExactModificationTime(const DirItem& item);

}  // namespace qm::archive
