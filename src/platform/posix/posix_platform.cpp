/*
 * Implements the platform layer over POSIX calls, turning each UTF-16 path into UTF-8 before the
 * system call and reporting failures as std::error_code values built from errno, or as empty and
 * nullopt results. PosixPlatform is handed out as one static instance by Platform::Native. It maps
 * POSIX modes and times onto DOS-style attribute bits and packed DOS times, and answers questions
 * about paths, files, folders and volumes. PosixFolder holds an open directory descriptor so that
 * the *In methods work relative to it, while folders of any other type fall back to the Platform
 * base versions. Answers about removable devices are cached per device behind a mutex.
 */
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/clock_seed.h"
#include "platform/dos_time.h"
#include "platform/file_attributes.h"
#include "platform/file_kind.h"
#include "platform/platform.h"
#include "platform/posix/posix_file.h"
#include "platform/text.h"

namespace qm::platform {

const char16_t kPathSeparator = u'/';

namespace {

using posix::CreationMask;

// Wraps errno in the generic category so it compares equal to std::errc values; it must run right
// after the failing call, before anything else can overwrite errno.
std::error_code LastError() {
  return {errno, std::generic_category()};
}
// Every system call in this file takes its path through this conversion to UTF-8.
std::string SystemPath(const std::u16string& path) {
  return Utf16ToUtf8(path);
}

// Returns the part after the last '/', or the whole path when there is no slash; a path ending in
// '/' yields an empty name, which is why GetAttributes strips trailing separators first.
std::u16string BaseName(const std::u16string& path) {
  const auto slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Folders get kDirectory and everything else kArchive, a missing owner-write bit adds kReadOnly,
// and a leading dot adds kHidden except for "." and "..". Example: a file ".profile" with mode
// 0444 gets kArchive|kReadOnly|kHidden.
std::uint32_t AttributesOf(const struct stat& st, const std::u16string& name) {
  std::uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= attr::kDirectory;
  } else {
    attributes |= attr::kArchive;
  }
  if ((st.st_mode & S_IWUSR) == 0) attributes |= attr::kReadOnly;
  if (!name.empty() && name[0] == u'.' && name != u"." && name != u"..") {
    attributes |= attr::kHidden;
  }
  return attributes;
}

// An entry passes when each of its bits that lies in kFilterBits is also set in filter; bits
// outside kFilterBits never exclude anything.
bool PassesFilter(std::uint32_t attributes, std::uint32_t filter) {
  return (attributes & attr::kFilterBits & ~filter) == 0;
}

// Reads a sysfs flag such as /sys/dev/block/8:16/removable; a partition has none of its own,
// so its parent device is asked too.
bool ReadRemovableFlag(dev_t device) {
  const std::string base =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  // The device's own flag is read first, then its parent's; the first file that yields an integer
  // decides, and if neither does the answer is false.
  for (const char* leaf : {"/removable", "/../removable"}) {
    std::ifstream flag(base + leaf);
    int value = 0;
    // Any value other than 1 counts as not removable.
    if (flag >> value) return value == 1;
  }
  return false;
}

// Extraction asks once per folder; the answer is the device's, so it is kept per device.
bool BlockDeviceRemovable(dev_t device) {
  // The cache is shared by all threads, so the lookup, the sysfs read and the insert all happen
  // under the lock, and first queries are serialised. Entries are never removed.
  static std::mutex mutex;
  static std::unordered_map<dev_t, bool> known;
  const std::lock_guard lock(mutex);
  const auto found = known.find(device);
  if (found != known.end()) return found->second;
  const bool removable = ReadRemovableFlag(device);
  known.emplace(device, removable);
  return removable;
}

// Owns the directory descriptor for its lifetime and closes it on destruction; OpenFolder gives it
// a path ending in '/'.
class PosixFolder final : public Folder {
 public:
  PosixFolder(std::u16string path, int fd) : Folder(std::move(path)), fd_(fd) {}
  ~PosixFolder() override { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

class PosixPlatform final : public Platform {
 public:
  // Prefers a non-empty $HOME, otherwise the password entry of the real user id, and returns empty
  // when neither names a folder. The entry's strings must fit in the 16 KiB buffer, or getpwuid_r
  // fails and the result is empty.
  std::u16string AppDataFolder() override {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      return StripTrailingSeparators(Utf8ToUtf16(home));
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
      return StripTrailingSeparators(Utf8ToUtf16(found->pw_dir));
    }
    return {};
  }

  // getcwd fails with ERANGE when the buffer is too short, so the buffer doubles until the path
  // fits; any other error gives an empty string.
  std::u16string CurrentDirectory() override {
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return {};
      buffer.resize(buffer.size() * 2);
    }
    return Utf8ToUtf16(buffer.data());
  }

  // Uses a non-empty $TMPDIR, otherwise /tmp, strips its trailing separators and appends one '/';
  // for example, TMPDIR=/var/tmp// gives /var/tmp/.
  std::u16string TempDirectory() override {
    std::u16string dir = u"/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
      dir = Utf8ToUtf16(tmp);
    }
    dir = StripTrailingSeparators(dir);
    return dir + u'/';
  }

  // Makes path absolute against the current directory and folds it by text alone, so links are not
  // resolved: empty and "." parts are dropped, and ".." removes the part before it, or nothing at
  // the root. Example: with cwd /home/a, "../b/./c/" becomes "/home/b/c/".
  std::u16string ExpandPath(const std::u16string& path) override {
    if (path.empty()) return CurrentDirectory();
    std::u16string full = path;
    if (full[0] != u'/') {
      const std::u16string cwd = CurrentDirectory();
      full = cwd + (cwd.ends_with(u'/') ? u"" : u"/") + full;
    }
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    // The <= also visits the empty part after a trailing '/'; start then passes the end of the
    // string and the loop stops.
    while (start <= full.size()) {
      std::size_t end = full.find(u'/', start);
      if (end == std::u16string::npos) end = full.size();
      const std::u16string part = full.substr(start, end - start);
      if (part == u"..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != u".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
    std::u16string out;
    for (const auto& part : parts) out += u'/' + part;
    // A trailing separator is kept, as Windows keeps it.
    if (full.size() > 1 && full.back() == u'/' && !out.empty()) out += u'/';
    // A path that folds away entirely, such as "/..", leaves the root.
    return out.empty() ? u"/" : out;
  }

  // What the common POSIX file systems do. (A case-insensitive one mounted here, such as a
  // FAT stick, still keeps both files apart in the archive: nothing is lost that way.)
  bool FileNamesAreCaseSensitive() override { return true; }

  // stat follows links, and kInvalid stands for any failure to reach the path.
  std::uint32_t GetAttributes(const std::u16string& path) override {
    struct stat st {};
    if (::stat(SystemPath(path).c_str(), &st) != 0) return attr::kInvalid;
    return AttributesOf(st, BaseName(StripTrailingSeparators(path)));
  }

  // Keeps the permission, set-id and sticky bits (07777) and lets posix::ModeWithAttributes adjust
  // them; both stat and chmod act on a link's target.
  std::error_code SetAttributes(const std::u16string& path, std::uint32_t attributes) override {
    const std::string native = SystemPath(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) return LastError();
    const mode_t mode = posix::ModeWithAttributes(st.st_mode & 07777, attributes);
    if (::chmod(native.c_str(), mode) != 0) return LastError();
    return {};
  }

  // nullopt when the file cannot be stat'ed; otherwise the modification time converted to a packed
  // DOS date and time.
  std::optional<std::uint32_t> GetLastWriteDosTime(const std::u16string& path) override {
    struct stat st {};
    if (::stat(SystemPath(path).c_str(), &st) != 0) return std::nullopt;
    return UnixTimeToDosDateTime(st.st_mtime);
  }

  // A DOS time that DosDateTimeToUnixTime rejects becomes invalid_argument. The seconds are set
  // with zero nanoseconds, and flag 0 makes the call act on a link's target.
  std::error_code SetLastWriteDosTime(const std::u16string& path, std::uint32_t dos_time) override {
    const auto time = DosDateTimeToUnixTime(dos_time);
    if (!time) return std::make_error_code(std::errc::invalid_argument);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // access time stays
    times[1].tv_sec = *time;
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, SystemPath(path).c_str(), times, 0) != 0) return LastError();
    return {};
  }

  // Like SetLastWriteDosTime, but the Unix seconds are taken as given, narrowed to time_t.
  std::error_code SetLastWriteUnixTime(const std::u16string& path, std::int64_t time) override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // access time stays
    times[1].tv_sec = static_cast<time_t>(time);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, SystemPath(path).c_str(), times, 0) != 0) return LastError();
    return {};
  }

  std::error_code SetUnixPermissions(const std::u16string& path, std::uint32_t mode) override {
    // Only the nine permission bits: an archive never makes a set-id or sticky file.
    if (::chmod(SystemPath(path).c_str(), static_cast<mode_t>(mode & 0777)) != 0) {
      return LastError();
    }
    return {};
  }

  // The effective user id, the one the kernel checks permissions against.
  std::uint32_t CurrentUser() override { return static_cast<std::uint32_t>(::geteuid()); }

  // follow_links chooses stat, which describes the target, or lstat, which describes the link
  // itself; any failure gives nullopt.
  std::optional<FileStatus> GetFileStatus(const std::u16string& path, bool follow_links) override {
    struct stat st {};
    const std::string native = SystemPath(path);
    const int result = follow_links ? ::stat(native.c_str(), &st) : ::lstat(native.c_str(), &st);
    if (result != 0) return std::nullopt;
    return posix::StatusOf(st);
  }

  std::unique_ptr<File> CreatePrivateFile(const std::u16string& path,
                                          std::error_code& error) override {
    return posix::CreatePrivateFile(SystemPath(path), error);
  }

  std::unique_ptr<File> OpenFile(const std::u16string& path, std::uint16_t mode,
                                 std::error_code& error) override {
    return posix::OpenPosixFile(SystemPath(path), mode, error);
  }

  std::error_code MoveFile(const std::u16string& from, const std::u16string& to) override {
    // renameat2(RENAME_NOREPLACE) would be atomic but is not on every file system; link+unlink
    // fails on folders. A check first is what the callers can rely on here.
    struct stat st {};
    // lstat makes a dangling link at the target count as existing too.
    if (::lstat(SystemPath(to).c_str(), &st) == 0)
      return std::make_error_code(std::errc::file_exists);
    if (::rename(SystemPath(from).c_str(), SystemPath(to).c_str()) != 0) return LastError();
    return {};
  }

  // rename replaces an existing target in one step, so readers see either the old file or the new
  // one.
  std::error_code ReplaceFile(const std::u16string& from, const std::u16string& to) override {
    if (::rename(SystemPath(from).c_str(), SystemPath(to).c_str()) != 0) return LastError();
    return {};
  }

  // Syncs the directory itself so that entries created or renamed in it reach the disk. The fsync
  // error is captured before close can change errno.
  std::error_code FlushDirectory(const std::u16string& path) override {
    const int fd = ::open(SystemPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    const int result = ::fsync(fd);
    const std::error_code error = result != 0 ? LastError() : std::error_code();
    ::close(fd);
    return error;
  }

  // lstat looks at a link rather than its target, so a link to a folder is unlinked, while a real
  // folder is refused with is_a_directory.
  std::error_code DeleteFile(const std::u16string& path) override {
    const std::string native = SystemPath(path);
    struct stat st {};
    if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return std::make_error_code(std::errc::is_a_directory);
    }
    // Windows refuses to delete a read-only file; so do we, so that callers see one behaviour.
    if (::lstat(native.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
      return std::make_error_code(std::errc::permission_denied);
    }
    if (::unlink(native.c_str()) != 0) return LastError();
    return {};
  }

  // Copies in 64 KiB chunks and retries reads interrupted by signals. The target is created with
  // the source's nine permission bits, which the process umask can reduce further. With
  // fail_if_exists, O_EXCL makes an existing target an error.
  std::error_code CopyFile(const std::u16string& from, const std::u16string& to,
                           bool fail_if_exists) override {
    const std::string source = SystemPath(from), target = SystemPath(to);
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return LastError();
    struct stat st {};
    ::fstat(in, &st);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (fail_if_exists ? O_EXCL : 0);
    const int out = ::open(target.c_str(), flags, st.st_mode & 0777);
    if (out < 0) {
      const auto error = LastError();
      ::close(in);
      return error;
    }
    std::error_code error;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = LastError();
        break;
      }
      if (n == 0) break;
      // A short write counts as a failure; when errno is zero it is reported as
      // no_space_on_device.
      if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) {
        error = errno ? LastError() : std::make_error_code(std::errc::no_space_on_device);
        break;
      }
    }
    // close can report a delayed write error, which is kept only when nothing failed before it.
    if (::close(out) != 0 && !error) error = LastError();
    ::close(in);
    // After any failure the partial target is removed, so no half-copied file is left behind.
    if (error) {
      ::unlink(target.c_str());
      return error;
    }
    // Windows' copy keeps the last-write time.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    return {};
  }

  // The descriptor passes to PosixFolder, which closes it; the stored path gets a trailing '/' so
  // that names can be appended directly.
  std::unique_ptr<Folder> OpenFolder(const std::u16string& path, std::error_code& error) override {
    error.clear();
    const int fd = ::open(SystemPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error = LastError();
      return nullptr;
    }
    return std::make_unique<PosixFolder>(path.ends_with(u'/') ? path : path + u'/', fd);
  }

  std::unique_ptr<File> CreateTempFileIn(Folder& folder, const std::u16string& prefix,
                                         std::u16string& name, std::error_code& error) override {
    // A folder another platform made (a test's) carries no handle: the path way then.
    const auto* own = dynamic_cast<const PosixFolder*>(&folder);
    if (own == nullptr) return Platform::CreateTempFileIn(folder, prefix, name, error);
    // Names are drawn as mkstemp draws them, from a generator seeded once per thread rather
    // than from the system for each file.
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Each thread has its own generator, so no lock is needed; ClockSeed() is mixed with the
    // process id so that processes started at the same moment draw differently.
    thread_local std::mt19937_64 draw(ClockSeed() ^ static_cast<std::uint64_t>(::getpid()));
    const std::string stem = SystemPath(prefix);
    // Each try appends six characters to the prefix, taken from one 64-bit draw as base-62 digits
    // with the lowest first. Only a name clash (file_exists) leads to another try, up to 100
    // tries, and any other error returns at once. After 100 clashes, error still holds the last
    // clash.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = stem;
      for (std::uint64_t bits = draw(), i = 0; i < 6; ++i, bits /= 62) {
        candidate += kLetters[bits % 62];
      }
      auto file = posix::CreatePosixFileAt(own->fd(), candidate, error);
      if (file) {
        name = Utf8ToUtf16(candidate);
        return file;
      }
      if (error != std::errc::file_exists) return nullptr;
    }
    return nullptr;
  }

  std::error_code ReplaceFileIn(Folder& folder, const std::u16string& from,
                                const std::u16string& to) override {
    const auto* own = dynamic_cast<const PosixFolder*>(&folder);
    if (own == nullptr) return Platform::ReplaceFileIn(folder, from, to);
    // Both names are resolved against the folder's descriptor, so the folder's path is not looked
    // up again.
    if (::renameat(own->fd(), SystemPath(from).c_str(), own->fd(), SystemPath(to).c_str()) != 0) {
      return LastError();
    }
    return {};
  }

  std::error_code DeleteFileIn(Folder& folder, const std::u16string& name) override {
    const auto* own = dynamic_cast<const PosixFolder*>(&folder);
    if (own == nullptr) return Platform::DeleteFileIn(folder, name);
    // The name is resolved against the folder's descriptor, and flag 0 unlinks a file, not a
    // folder.
    if (::unlinkat(own->fd(), SystemPath(name).c_str(), 0) != 0) return LastError();
    return {};
  }

  // The folder defaults to TempDirectory(). mkstemp replaces the six X's in place, so pattern ends
  // up as the created file's path; for example, "/tmp/" with prefix "qm" gives "/tmp/qm" followed
  // by six random characters. The file is closed before the path is returned.
  std::u16string CreateTempFile(const std::u16string& directory, const std::u16string& prefix,
                                std::error_code& error) override {
    error.clear();
    std::u16string dir = directory.empty() ? TempDirectory() : directory;
    if (!dir.ends_with(u'/')) dir += u'/';
    std::string pattern = SystemPath(dir + prefix) + "XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      error = LastError();
      return {};
    }
    // Every caller renames the file over another one in the end: it gets the permissions a
    // new file gets, not mkstemp's owner-only ones.
    ::fchmod(fd, 0666 & ~CreationMask());
    ::close(fd);
    return Utf8ToUtf16(pattern);
  }

  // Both paths are folded by ExpandPath first, and nothing is reported when path is not below
  // base. Each prefix of path below base is then checked with lstat, top down: for base /out and
  // path /out/a/b, /out/a is checked and then /out/a/b. The result is kLink at the first symbolic
  // link, and the walk stops quietly at the first component that does not exist.
  std::error_code FindLinkBelow(const std::u16string& base, const std::u16string& path) override {
    std::u16string root = ExpandPath(base);
    const std::u16string full = ExpandPath(path);
    if (!root.ends_with(u'/')) root += u'/';
    if (!full.starts_with(root)) return {};
    for (std::size_t pos = root.size(); pos < full.size();) {
      std::size_t end = full.find(u'/', pos);
      if (end == std::u16string::npos) end = full.size();
      struct stat st {};
      if (::lstat(SystemPath(full.substr(0, end)).c_str(), &st) != 0) return {};  // not yet made
      if (S_ISLNK(st.st_mode)) return MakeErrorCode(FileKind::kLink);
      pos = end + 1;
    }
    return {};
  }

  bool SupportsSymbolicLinks() override { return true; }

  std::error_code CreateSymlink(const std::u16string& target, const std::u16string& path) override {
    // The link text is stored as given, neither resolved nor made absolute.
    if (::symlink(Utf16ToUtf8(target).c_str(), SystemPath(path).c_str()) != 0) return LastError();
    return {};
  }

  std::optional<std::u16string> ReadSymlink(const std::u16string& path) override {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(SystemPath(path).c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    // readlink writes no terminating NUL, so the string is cut to the returned length.
    target.resize(static_cast<std::size_t>(length));
    return Utf8ToUtf16(target);
  }

  std::error_code CreateDirectories(const std::u16string& path) override {
    std::string full = SystemPath(ExpandPath(path));
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    // Nearly always the parent exists (extraction makes folders top down): one mkdir then.
    // Otherwise walk up to the deepest folder that exists and make the missing ones downwards.
    std::vector<std::size_t> missing;  // ends of the prefixes to make, deepest first
    std::size_t end = full.size();
    while (end > 0) {
      // Example: for /a/b/c where only /a exists, /a/b/c and then /a/b fail with ENOENT and are
      // recorded, and /a reports EEXIST, which ends the walk. EEXIST also ends it when a file
      // holds that name, and the stat check below catches that case.
      if (::mkdir(full.substr(0, end).c_str(), 0777) == 0 || errno == EEXIST) break;
      if (errno != ENOENT) return LastError();
      missing.push_back(end);
      end = full.rfind('/', end - 1);
      if (end == std::string::npos) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      // EEXIST is tolerated, so another process creating the same folder at the same time does no
      // harm.
      if (::mkdir(full.substr(0, *it).c_str(), 0777) != 0 && errno != EEXIST) return LastError();
    }
    struct stat st {};
    // The final stat confirms that the full path is a folder, since EEXIST alone does not show
    // that.
    if (::stat(full.c_str(), &st) != 0) return LastError();
    if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    return {};
  }

  std::error_code RemoveEmptyDirectory(const std::u16string& path) override {
    // rmdir refuses a folder that is not empty, so only an empty one is removed.
    if (::rmdir(SystemPath(path).c_str()) != 0) return LastError();
    return {};
  }

  // Returns the entries other than "." and "..", describing a link by its target while flagging it
  // symbolic_link. Entries that vanish before fstatat, and dangling links, are skipped silently,
  // and a failure to open the folder returns an empty list with error set.
  std::vector<DirEntry> ListDirectory(const std::u16string& path, std::uint32_t attribute_filter,
                                      std::error_code& error) override {
    error.clear();
    std::vector<DirEntry> entries;
    const std::string native = SystemPath(path);
    DIR* dir = ::opendir(native.c_str());
    if (dir == nullptr) {
      error = LastError();
      return entries;
    }
    const int folder = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
      const char* name = item->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      // One call per entry: only a link needs a second one, for what it points to.
      struct stat st {};
      if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      DirEntry entry;
      entry.symbolic_link = S_ISLNK(st.st_mode);
      if (entry.symbolic_link && ::fstatat(folder, name, &st, 0) != 0) continue;  // dangling
      entry.name = Utf8ToUtf16(name);
      // Flags a name whose bytes do not come back unchanged from the UTF-8 to UTF-16 to UTF-8
      // round trip.
      entry.name_not_text = Utf16ToUtf8(entry.name) != name;
      entry.attributes = AttributesOf(st, entry.name);
      if (!PassesFilter(entry.attributes, attribute_filter)) continue;
      // Folders report size 0.
      entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
      entry.dos_time = UnixTimeToDosDateTime(st.st_mtime);
      entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
  }

  // A removable block device takes precedence over the file system type. A file system type not
  // listed below, or a failing statfs, counts as fixed.
  DriveType GetDriveType(const std::u16string& path) override {
    // Ask about the nearest folder that exists, as a drive letter would answer for any path on it.
    std::u16string probe = ExpandPath(path);
    struct stat st {};
    while (::stat(SystemPath(probe).c_str(), &st) != 0) {
      const auto slash = probe.find_last_of(u'/');
      // Failing to stat even the root gives kNoRootDir.
      if (slash == std::u16string::npos || probe == u"/") return DriveType::kNoRootDir;
      probe = slash == 0 ? u"/" : probe.substr(0, slash);
    }
    if (BlockDeviceRemovable(st.st_dev)) return DriveType::kRemovable;
    struct statfs fs {};
    if (::statfs(SystemPath(probe).c_str(), &fs) == 0) {
      switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969:      // NFS
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x517B:      // SMB
          return DriveType::kRemote;
        case 0x01021994:  // tmpfs
        case 0x858458F6:  // ramfs
          return DriveType::kRamDisk;
        case 0x9660:  // ISO 9660
          return DriveType::kCdRom;
        default:
          break;
      }
    }
    return DriveType::kFixed;
  }

  std::optional<std::uint64_t> FreeSpace(const std::u16string& path) override {
    struct statvfs fs {};
    if (::statvfs(SystemPath(path).c_str(), &fs) != 0) return std::nullopt;
    // f_bavail counts the blocks available to unprivileged users in units of f_frsize; for
    // example, 1000 blocks of 4096 bytes give 4096000 bytes.
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  }

  std::error_code SetVolumeLabel(const std::u16string&, const std::u16string&) override {
    // POSIX offers no portable way to label a mounted file system.
    return std::make_error_code(std::errc::operation_not_supported);
  }

 private:
  // Stops at a lone "/" so that the root never becomes an empty string.
  static std::u16string StripTrailingSeparators(std::u16string path) {
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    return path;
  }
};

}  // namespace

// One instance serves the whole process; it is built on the first call, and C++ makes that
// construction thread-safe.
Platform& Platform::Native() {
  static PosixPlatform native;
  return native;
}

}  // namespace qm::platform
