/*
 * Default bodies of Platform and File calls, and the process-wide current platform. File's
 * optional calls report operation_not_supported or no status; folder calls fall back to plain
 * paths. ScopedPlatform swaps in a replacement for its lifetime and restores the previous one
 * afterwards.
 */
#include "platform/platform.h"

#include <ctime>

#include "platform/dos_time.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"

namespace qm::platform {
namespace {
Platform* current = nullptr;
}

std::error_code Platform::SetLastWriteUnixTime(const std::u16string& path, std::int64_t time) {
  // Goes through the DOS date-time form, so the time set has that form's coarser resolution.
  return SetLastWriteDosTime(path, UnixTimeToDosDateTime(static_cast<std::time_t>(time)));
}

std::error_code File::SetLastWriteUnixTime(std::int64_t) {
  return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code File::SetLastWriteDosTime(std::uint32_t) {
  return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code File::SetAttributes(std::uint32_t, std::optional<std::uint32_t>) {
  return std::make_error_code(std::errc::operation_not_supported);
}

std::optional<FileStatus> File::Status() {
  return std::nullopt;
}

std::error_code File::SetOwner(std::uint32_t, std::uint32_t) {
  // Succeeds without doing anything, unlike the other file defaults.
  return {};
}

std::unique_ptr<Folder> Platform::OpenFolder(const std::u16string& path, std::error_code& error) {
  error.clear();
  const std::uint32_t attributes = GetAttributes(path);
  if (attributes == attr::kInvalid) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return nullptr;
  }
  if ((attributes & attr::kDirectory) == 0) {
    error = std::make_error_code(std::errc::not_a_directory);
    return nullptr;
  }
  // A trailing separator, '/' counting as one, is added where missing, so the *In calls can join
  // the folder path with a bare name.
  const bool separated = path.ends_with(kPathSeparator) || path.ends_with(u'/');
  return std::make_unique<Folder>(separated ? path : path + kPathSeparator);
}

// By path, for platforms without folder handles.
std::unique_ptr<File> Platform::CreateTempFileIn(Folder& folder, const std::u16string& prefix,
                                                 std::u16string& name, std::error_code& error) {
  const std::u16string path = CreateTempFile(folder.Path(), prefix, error);
  if (error) return nullptr;
  auto file = OpenFile(path, file_mode::kReadWrite | file_mode::kShareExclusive, error);
  // A temp file that cannot be opened is deleted so none is left behind; error keeps the open's
  // failure.
  if (!file) {
    DeleteFile(path);
    return nullptr;
  }
  // The part after the last '/' or platform separator; with neither, npos + 1 gives 0 and the
  // whole path.
  name = path.substr(path.find_last_of(u"/" + std::u16string(1, kPathSeparator)) + 1);
  return file;
}

std::error_code Platform::ReplaceFileIn(Folder& folder, const std::u16string& from,
                                        const std::u16string& to) {
  return ReplaceFile(folder.Path() + from, folder.Path() + to);
}

std::error_code Platform::DeleteFileIn(Folder& folder, const std::u16string& name) {
  return DeleteFile(folder.Path() + name);
}

std::error_code Platform::SetUnixPermissions(const std::u16string&, std::uint32_t) {
  return {};
}

Platform& Platform::Current() {
  // The native platform while no ScopedPlatform is in effect.
  return current != nullptr ? *current : Native();
}

bool Platform::SameFileName(const std::u16string& a, const std::u16string& b) {
  return ExpandPath(a) == ExpandPath(b);
}

std::error_code Platform::FindLinkBelow(const std::u16string&, const std::u16string&) {
  return {};
}

std::error_code Platform::CreateSymlink(const std::u16string&, const std::u16string&) {
  return std::make_error_code(std::errc::operation_not_supported);
}

std::optional<std::u16string> Platform::ReadSymlink(const std::u16string&) {
  return std::nullopt;
}

// The destructor restores the platform saved here, so nested scopes must end innermost first.
ScopedPlatform::ScopedPlatform(Platform& replacement) : previous_(current) {
  current = &replacement;
}

ScopedPlatform::~ScopedPlatform() {
  current = previous_;
}

}  // namespace qm::platform
