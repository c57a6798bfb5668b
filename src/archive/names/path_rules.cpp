/*
 * Resolves names against a base folder and judges item names and link targets by whether they stay
 * inside a destination, treating both "/" and the platform separator as separators. Drive-letter
 * and server-name rules apply only when PlatformHasDrives is true. The remaining functions wrap
 * platform queries for a file's drive type, MS-DOS time and attributes. Every disk lookup goes
 * through Platform::Current().
 */
#include "archive/names/path_rules.h"

#include <algorithm>

#include "platform/file_attributes.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace qm::archive {
namespace {

using platform::kPathSeparator;
using platform::Platform;

bool IsDriveOrServerName(const std::u16string& name) {
  if (!PlatformHasDrives()) return false;
  // A colon anywhere in the name counts, not only at position 1.
  return name.find(u':') != std::u16string::npos || name.starts_with(u"\\\\");
}

std::u16string WithSeparator(std::u16string path) {
  if (!path.ends_with(kPathSeparator)) path += kPathSeparator;
  return path;
}

}  // namespace

bool PlatformHasDrives() {
  // Whether drives exist is inferred from the separator alone.
  return kPathSeparator == u'\\';
}

std::u16string BaseFolder(const std::u16string& base, const std::u16string& cur_dir) {
  return WithSeparator(base.empty() ? cur_dir : base);
}

std::u16string ResolvePath(const std::u16string& base, const std::u16string& name,
                           const std::u16string& cur_dir) {
  Platform& os = Platform::Current();
  const std::u16string current = cur_dir.empty() ? os.CurrentDirectory() : cur_dir;
  const std::u16string dir = BaseFolder(base, current);
  // Drive and server names skip both the base folder and expansion.
  if (IsDriveOrServerName(name)) return name;
  if (!name.empty()) {
    // With base "C:\out" the folder is "C:\out\", so name "a\b.txt" expands "C:\out\a\b.txt"; a
    // name starting with the separator is expanded without the folder.
    return name.front() == kPathSeparator ? os.ExpandPath(name) : os.ExpandPath(dir + name);
  }
  if (IsDriveOrServerName(base)) return base;
  const auto attributes = os.GetAttributes(dir);
  const bool is_folder =
      attributes != platform::attr::kInvalid && (attributes & platform::attr::kDirectory) != 0;
  // A non-empty base that is not an existing folder, such as a file path, comes back as given,
  // with no separator added.
  if (!base.empty() && !is_folder) return base;
  // A folder of just the separator falls back to the current directory.
  if (dir != std::u16string(1, kPathSeparator)) return os.ExpandPath(dir);
  return WithSeparator(os.CurrentDirectory());
}

bool IsRemovableDrive(const std::u16string& file_name) {
  // AsciiUpper makes "a:" and "A:" match alike.
  if (PlatformHasDrives() && file_name.size() >= 2 && file_name[1] == u':') {
    const std::u16string drive = platform::AsciiUpper(file_name.substr(0, 2));
    if (drive == u"A:" || drive == u"B:") return true;
  }
  // The whole path: the platform finds its volume (a drive letter, a server share, a folder
  // mounted on a removable device) better than a cut at the colon would.
  return Platform::Current().GetDriveType(file_name) == platform::DriveType::kRemovable;
}

bool IsCompletePath(std::u16string_view name) {
  if (name.empty()) return false;
  // A leading "/" counts as absolute even where the separator is "\".
  if (name.front() == u'/' || name.front() == kPathSeparator) return true;
  return PlatformHasDrives() &&
         (name.find(u':') != std::u16string_view::npos || name.starts_with(u"\\\\"));
}

std::size_t LastSeparator(std::u16string_view path) {
  return path.find_last_of(std::u16string{u'/', platform::kPathSeparator});
}

bool LeadsOutside(std::u16string_view name) {
  if (IsCompletePath(name)) return true;
  int depth = 0;
  std::size_t start = 0;
  // `<=` visits the component after the last separator too. Empty parts from doubled or trailing
  // separators are skipped. "a/../../b" goes to depth 1, then 0, then −1, so it returns true.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && name[end] != u'/' && name[end] != kPathSeparator) ++end;
    const std::u16string_view part = name.substr(start, end - start);
    if (part == u"..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != u".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

std::int32_t DiskFileDosTime(const std::u16string& path) {
  const auto time = Platform::Current().GetLastWriteDosTime(path);
  return time ? static_cast<std::int32_t>(*time) : kUnreadableDosTime;
}

std::uint32_t DiskFileAttributes(const std::u16string& path) {
  Platform& os = Platform::Current();
  const std::uint32_t attributes = os.GetAttributes(path);
  if (attributes != platform::attr::kInvalid) return attributes;
  return os.GetFileStatus(path, false) ? platform::attr::kSystem : platform::attr::kArchive;
}

bool LinkStaysInside(std::u16string_view link_name, std::u16string_view target) {
  // An embedded NUL is refused, along with empty and complete paths.
  if (target.empty() || IsCompletePath(target) || target.front() == u'/' ||
      target.find(u'\0') != std::u16string_view::npos) {
    return false;
  }
  const auto parts = [](std::u16string_view path, auto&& visit) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = start;
      while (end < path.size() && path[end] != u'/' && path[end] != kPathSeparator) ++end;
      const std::u16string_view part = path.substr(start, end - start);
      if (!part.empty() && part != u".") visit(part);
      start = end + 1;
    }
  };
  // The link's folder lies this deep below the destination.
  int depth = 0;
  // Depth counts the folders of the link's own path; this relies on link_name not leading outside.
  const std::size_t cut = LastSeparator(link_name);
  if (cut != std::u16string_view::npos) {
    parts(link_name.substr(0, cut),
          [&](std::u16string_view part) { depth += part == u".." ? -1 : 1; });
  }
  bool descended = false;
  bool inside = depth >= 0;
  // Link "a/b/l" (depth 2) with target "../x" stays inside. Target "x/../y" fails because the ".."
  // follows x. Target "../../../x" fails at the third "..".
  parts(target, [&](std::u16string_view part) {
    if (part != u"..") {
      descended = true;
    } else if (descended || --depth < 0) {
      inside = false;
    }
  });
  return inside;
}

std::u16string ForCallers(std::u16string stored_name) {
  // Only "/" is replaced; where the separator is "/", the name is unchanged.
  std::replace(stored_name.begin(), stored_name.end(), u'/', kPathSeparator);
  return stored_name;
}

}  // namespace qm::archive
