/*
 * Carries out the Platform interface with Win32 calls for paths, attributes, times, files, folders
 * and volumes. Platform::Native hands out one Win32Platform, whose methods mostly forward to a
 * system call and turn a failure into a system error code with LastError. Paths go through
 * ExpandPath wherever a full name is needed. Times cross between UTC FILETIMEs, local MS-DOS
 * date-time words and Unix seconds.
 */
#include <vector>

#include "platform/dos_time.h"
#include "platform/file_attributes.h"
#include "platform/platform.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_replace.h"
#include "platform/win32/windows_api.h"

namespace qm::platform {

const char16_t kPathSeparator = u'\\';

namespace win32 {
namespace {

// Ask-grow-ask for the calls that report the buffer length they need.
template <typename Call>
std::u16string GrowingBuffer(Call call) {
  // The calls answer the length including the null when the buffer is short, and without it when
  // the text fit. A 300-character path first answers 301, the buffer grows to 302, and then 300
  // ends the loop. Zero means failure.
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD needed = call(static_cast<DWORD>(buffer.size()), buffer.data());
    if (needed == 0) return {};
    if (needed < buffer.size()) return FromWide(buffer.data());
    buffer.resize(needed + 1);
  }
}

// Converts to local time first, because MS-DOS times carry no zone, then packs the date into the
// high 16 bits and the time into the low 16. A year outside the format's range makes the
// conversion fail.
std::uint32_t DosTimeOf(const FILETIME& utc) {
  FILETIME local{};
  WORD date = 0, time = 0;
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToDosDateTime(&local, &date, &time)) {
    return PackDosDateTime({});  // where the format begins
  }
  return (static_cast<std::uint32_t>(date) << 16) | time;
}

// An entry is kept unless it has one of the attr::kFilterBits that `filter` leaves out. Attributes
// outside those bits never exclude anything.
bool PassesFilter(std::uint32_t attributes, std::uint32_t filter) {
  return (attributes & attr::kFilterBits & ~filter) == 0;
}

// Characters of the root in a full path: "C:\" or "\\server\share\".
std::size_t RootLength(const std::u16string& full) {
  // "C:\a" gives 3 and "C:" gives 2. "\\srv\share\a" gives 12, the length of "\\srv\share\".
  // "\\srv\share" gives its whole length, and any other path gives 0.
  if (full.size() >= 2 && full[1] == u':') return full.size() >= 3 ? 3 : 2;
  if (full.starts_with(u"\\\\")) {
    std::size_t end = full.find(u'\\', 2);                             // after the server
    if (end != std::u16string::npos) end = full.find(u'\\', end + 1);  // after the share
    return end == std::u16string::npos ? full.size() : end + 1;
  }
  return 0;
}

// The root of the volume holding `path` ("C:\"), which drive questions are asked about.
std::u16string VolumeRoot(const std::u16string& path) {
  std::vector<wchar_t> root(MAX_PATH + 1);
  // An empty path asks about the current directory's volume. A failed lookup gives an empty root,
  // which callers treat as having no volume.
  const std::u16string probe = path.empty() ? u"." : path;
  if (!::GetVolumePathNameW(Wide(probe), root.data(), static_cast<DWORD>(root.size()))) return {};
  return FromWide(root.data());
}

class Win32Platform final : public Platform {
 public:
  std::u16string AppDataFolder() override {
    wchar_t buffer[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, TRUE)) return {};
    // Trailing separators are trimmed, but a bare drive root such as "C:\" keeps its own.
    std::u16string folder = FromWide(buffer);
    while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
    return folder;
  }

  std::u16string CurrentDirectory() override {
    return GrowingBuffer(
        [](DWORD size, wchar_t* out) { return ::GetCurrentDirectoryW(size, out); });
  }

  std::u16string TempDirectory() override {
    std::u16string dir =
        GrowingBuffer([](DWORD size, wchar_t* out) { return ::GetTempPathW(size, out); });
    if (!dir.empty() && !dir.ends_with(u'\\')) dir += u'\\';
    return dir;
  }

  std::u16string ExpandPath(const std::u16string& path) override {
    if (path.empty()) return CurrentDirectory();
    return GrowingBuffer([&](DWORD size, wchar_t* out) {
      return ::GetFullPathNameW(Wide(path), size, out, nullptr);
    });
  }

  bool FileNamesAreCaseSensitive() override { return false; }

  bool SameFileName(const std::u16string& a, const std::u16string& b) override {
    const std::u16string full_a = ExpandPath(a);
    const std::u16string full_b = ExpandPath(b);
    // The file system's own rule: ordinal, letters folded by the system's upper-case table.
    return ::CompareStringOrdinal(Wide(full_a), static_cast<int>(full_a.size()), Wide(full_b),
                                  static_cast<int>(full_b.size()), TRUE) == CSTR_EQUAL;
  }

  // So 259 characters pass and 260 do not; a name carrying "\\?\" is never too long.
  bool PathTooLong(const std::u16string& path) override {
    // MAX_PATH counts the terminating null.
    return path.size() > MAX_PATH - 1 && path.find(u"\\\\?\\") == std::u16string::npos;
  }

  std::uint32_t GetAttributes(const std::u16string& path) override {
    return ::GetFileAttributesW(Wide(path));
  }

  std::error_code SetAttributes(const std::u16string& path, std::uint32_t attributes) override {
    // Only these can be set; the rest describe what a file is, not how it is kept.
    constexpr std::uint32_t kSettable =
        attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive | attr::kNotContentIndexed;
    // The attr bits go to the system unchanged, so they share its numbering; all other bits are
    // dropped.
    DWORD bits = attributes & kSettable;
    // Zero must become FILE_ATTRIBUTE_NORMAL, the value that clears every settable attribute.
    if (bits == 0) bits = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(Wide(path), bits)) return LastError();
    return {};
  }

  // Windows keeps no permission bits; a file its owner may not write is a read-only file, as
  // Info-ZIP's unzip has it there.
  std::error_code SetUnixPermissions(const std::u16string& path, std::uint32_t mode) override {
    // Only the owner-write bit is looked at. 0644 leaves the attributes as they are, read-only
    // included, while 0444 adds read-only.
    if ((mode & 0200) != 0) return {};
    const DWORD attributes = ::GetFileAttributesW(Wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if (!::SetFileAttributesW(Wide(path), attributes | FILE_ATTRIBUTE_READONLY)) return LastError();
    return {};
  }

  std::optional<std::uint32_t> GetLastWriteDosTime(const std::u16string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data)) return std::nullopt;
    // The time is read as UTC without opening the file.
    return DosTimeOf(data.ftLastWriteTime);
  }

  std::error_code SetLastWriteDosTime(const std::u16string& path, std::uint32_t dos_time) override {
    FILETIME local{}, utc{};
    // The high word is the date and the low word the time, taken as local time. Fields the system
    // rejects give invalid_argument.
    if (!::DosDateTimeToFileTime(static_cast<WORD>(dos_time >> 16),
                                 static_cast<WORD>(dos_time & 0xFFFF), &local) ||
        !::LocalFileTimeToFileTime(&local, &utc)) {
      return std::make_error_code(std::errc::invalid_argument);
    }
    return SetLastWriteFileTime(path, utc);
  }

  // NTFS keeps 100-ns times: a moment from a timestamp block is set to the second, not rounded
  // to the two seconds of an MS-DOS time.
  std::error_code SetLastWriteUnixTime(const std::u16string& path, std::int64_t time) override {
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kUnixEpochAsFileTime = 116'444'736'000'000'000;
    // Seconds before 1601 would make the tick count negative, so -11,644,473,600 is the earliest
    // accepted. Time 0 gives 116,444,736,000,000,000 ticks.
    if (time < -kUnixEpochAsFileTime / kTicksPerSecond) {
      return std::make_error_code(std::errc::invalid_argument);
    }
    const auto ticks = static_cast<std::uint64_t>(time * kTicksPerSecond + kUnixEpochAsFileTime);
    FILETIME utc{};
    utc.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return SetLastWriteFileTime(path, utc);
  }

  // Needs only the right to write attributes and shares everything, so a file open elsewhere can
  // still be dated. The null creation and access times stay as they are.
  std::error_code SetLastWriteFileTime(const std::u16string& path, const FILETIME& utc) {
    // Backup semantics let the same call date a folder.
    Handle handle(::CreateFileW(Wide(path), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return LastError();
    if (!::SetFileTime(handle.get(), nullptr, nullptr, &utc)) return LastError();
    return {};
  }

  std::unique_ptr<File> OpenFile(const std::u16string& path, std::uint16_t mode,
                                 std::error_code& error) override {
    return OpenWin32File(path, mode, error);
  }

  std::optional<FileStatus> GetFileStatus(const std::u16string& path, bool follow_links) override {
    // No access asked: the status of a file others hold open is readable all the same.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Without follow_links the reparse point itself is opened, so a link reports its own status
    // and not its target's.
    Handle handle(::CreateFileW(Wide(path), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr));
    if (!handle.valid()) return std::nullopt;
    return StatusOfHandle(handle.get());
  }

  std::unique_ptr<File> CreatePrivateFile(const std::u16string& path,
                                          std::error_code& error) override {
    return CreatePrivateWin32File(path, error);
  }

  std::error_code MoveFile(const std::u16string& from, const std::u16string& to) override {
    if (!::MoveFileW(Wide(from), Wide(to))) return LastError();
    return {};
  }

  std::error_code ReplaceFile(const std::u16string& from, const std::u16string& to) override {
    return ReplaceOpenFile(from, to);
  }

  std::error_code DeleteFile(const std::u16string& path) override {
    if (!::DeleteFileW(Wide(path))) return LastError();
    return {};
  }

  std::error_code CopyFile(const std::u16string& from, const std::u16string& to,
                           bool fail_if_exists) override {
    if (!::CopyFileW(Wide(from), Wide(to), fail_if_exists)) return LastError();
    return {};
  }

  std::u16string CreateTempFile(const std::u16string& directory, const std::u16string& prefix,
                                std::error_code& error) override {
    error.clear();
    const std::u16string dir = directory.empty() ? TempDirectory() : directory;
    wchar_t name[MAX_PATH + 1] = {};
    // Windows takes up to three characters of the prefix and creates the file.
    if (::GetTempFileNameW(Wide(dir), Wide(prefix), 0, name) == 0) {
      error = LastError();
      return {};
    }
    // The answer names an empty file that now exists and stays until it is deleted.
    return FromWide(name);
  }

  std::error_code CreateDirectories(const std::u16string& path) override {
    // GetFullPathNameW gives backslashes only. Trailing ones are trimmed down to the root, so
    // "C:\a\b\" becomes "C:\a\b" while "C:\" stays.
    std::u16string full = ExpandPath(path);
    while (full.size() > RootLength(full) && full.back() == u'\\') full.pop_back();
    std::size_t pos = RootLength(full);
    // For "C:\a\b", "C:\a" is created and then "C:\a\b". A UNC path that is only "\\srv\share"
    // never enters the loop.
    while (pos < full.size()) {
      std::size_t end = full.find(u'\\', pos);
      if (end == std::u16string::npos) end = full.size();
      const std::u16string prefix = full.substr(0, end);
      // A file of that name also answers ERROR_ALREADY_EXISTS; the check after the loop catches
      // one at the full path.
      if (!::CreateDirectoryW(Wide(prefix), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return LastError();
      }
      pos = end + 1;
    }
    const DWORD attributes = ::GetFileAttributesW(Wide(full));
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return {ERROR_DIRECTORY, std::system_category()};
    }
    return {};
  }

  std::error_code RemoveEmptyDirectory(const std::u16string& path) override {
    if (!::RemoveDirectoryW(Wide(path))) return LastError();
    return {};
  }

  std::vector<DirEntry> ListDirectory(const std::u16string& path, std::uint32_t attribute_filter,
                                      std::error_code& error) override {
    error.clear();
    std::vector<DirEntry> entries;
    std::u16string pattern = path;
    // "C:\x" and "C:\x\" both search "C:\x\*"; an empty path searches "*" in the current
    // directory.
    if (!pattern.empty() && !pattern.ends_with(u'\\') && !pattern.ends_with(u'/')) {
      pattern += u'\\';
    }
    pattern += u'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(Wide(pattern), &found);
    if (search == INVALID_HANDLE_VALUE) {
      error = LastError();
      return entries;
    }
    do {
      const std::u16string name = FromWide(found.cFileName);
      // A continue in this do-while still runs FindNextFileW in the condition, so skipped entries
      // do not end the walk.
      if (name == u"." || name == u"..") continue;
      if (!PassesFilter(found.dwFileAttributes, attribute_filter)) continue;
      DirEntry entry;
      entry.name = name;
      entry.attributes = found.dwFileAttributes;
      entry.size =
          (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
              ? 0
              : (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      entry.dos_time = DosTimeOf(found.ftLastWriteTime);
      // A junction is a reparse point too; only the symbolic-link tag counts as a link.
      entry.symbolic_link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                            found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
      entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    // Read before FindClose, which could replace it. ERROR_NO_MORE_FILES is the normal end; any
    // other code is reported along with the entries gathered so far.
    const DWORD end = ::GetLastError();
    ::FindClose(search);
    if (end != ERROR_NO_MORE_FILES) error = {static_cast<int>(end), std::system_category()};
    return entries;
  }

  DriveType GetDriveType(const std::u16string& path) override {
    const std::u16string root = VolumeRoot(ExpandPath(path));
    if (root.empty()) return DriveType::kNoRootDir;
    // The system's answer is cast straight to DriveType, whose values must therefore follow the
    // system's numbering.
    return static_cast<DriveType>(::GetDriveTypeW(Wide(root)));
  }

  bool IsFloppyDrive(const std::u16string& path) override {
    const std::u16string full = ExpandPath(path);
    // Decided from the drive letter alone: A or B, in either case, counts as a floppy, and UNC
    // names never do.
    if (full.size() < 2 || full[1] != u':') return false;
    const char16_t drive = full[0];
    return drive == u'A' || drive == u'a' || drive == u'B' || drive == u'b';
  }

  std::optional<std::uint64_t> FreeSpace(const std::u16string& path) override {
    ULARGE_INTEGER available{};
    // The folder itself first, so that a quota on it counts; its volume when it is a file or
    // does not exist yet.
    if (::GetDiskFreeSpaceExW(Wide(path), &available, nullptr, nullptr)) {
      return available.QuadPart;
    }
    const std::u16string root = VolumeRoot(ExpandPath(path));
    if (root.empty() || !::GetDiskFreeSpaceExW(Wide(root), &available, nullptr, nullptr)) {
      return std::nullopt;
    }
    return available.QuadPart;
  }

  std::error_code SetVolumeLabel(const std::u16string& path, const std::u16string& label) override {
    const std::u16string root = VolumeRoot(ExpandPath(path));
    // The failed volume lookup left its error for LastError to read.
    if (root.empty()) return LastError();
    if (!::SetVolumeLabelW(Wide(root), Wide(label))) return LastError();
    return {};
  }
};

}  // namespace
}  // namespace win32

Platform& Platform::Native() {
  // Built on first use, with thread-safe initialization, and shared by every caller from then on.
  static win32::Win32Platform native;
  return native;
}

}  // namespace qm::platform
