#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::archive {

// Path rules shared by extraction and adding. Paths use the platform separator. Drive letters
// and "\\server" names are honoured only on a platform whose separator is "\".

// Whether disk paths of this platform have drive letters and "\\server" names (and a path
// beginning with one separator is relative to the current drive, not absolute).
bool PlatformHasDrives();

// `base` when it is not empty, else `cur_dir`, ending in a separator.
std::u16string BaseFolder(const std::u16string& base, const std::u16string& cur_dir);

// The full disk path of `name` against the base folder (the current directory when `cur_dir`
// is empty). Drive and server names come back unchanged; an empty name gives the base folder.
std::u16string ResolvePath(const std::u16string& base, const std::u16string& name,
                           const std::u16string& cur_dir);

// Where the last "/" or platform separator of a path stands (npos: none).
std::size_t LastSeparator(std::u16string_view path);

// "A:" or "B:" (where drives exist), or a drive the platform reports as removable.
bool IsRemovableDrive(const std::u16string& file_name);

// Whether an item name, joined to a destination folder, would lead outside it: an absolute
// name, a drive or server name (where the platform has them), or ".." components that climb
// above the folder. Both "/" and the platform separator count as separators.
bool LeadsOutside(std::u16string_view name);
// A name that is a complete path by itself: a drive or server name, or an absolute one.
bool IsCompletePath(std::u16string_view name);

// A disk file's last-write time as the signed MS-DOS date-time the date rules compare (date
// high, time low), or kUnreadableDosTime when it cannot be read. No valid date-time has that
// value (its month would be 15), so a caller can tell it from a real date.
inline constexpr std::int32_t kUnreadableDosTime = -1;
std::int32_t DiskFileDosTime(const std::u16string& path);

// The attributes a disk source is stored with: the platform's; the system bit (0x04) for
// something that stands at `path` although its attributes cannot be read; the archive bit
// (0x20) when nothing stands there.
std::uint32_t DiskFileAttributes(const std::u16string& path);

// Whether a symbolic link at `link_name` (an item name that does not lead outside, as
// LeadsOutside judges) pointing at `target` keeps to the destination folder: the target is
// relative and not empty, and its ".." components all stand first and climb no higher than the
// link's own folder. A ".." after a folder name is refused even where it would stay inside on
// paper: that folder may be a link itself, and ".." then leaves from where that link points.
bool LinkStaysInside(std::u16string_view link_name, std::u16string_view target);

// A stored name as callers and event handlers see it: "/" becomes the platform separator.
std::u16string ForCallers(std::u16string stored_name);

}  // namespace qm::archive
