/*
 * PlatformWrapper holds a reference to another Platform and hands every virtual call on to it with
 * the same arguments, passing the answer back untouched. That includes the calls that have a
 * default body in Platform (CurrentUser, SameFileName, PathTooLong, FlushDirectory, OpenFolder,
 * the link calls and others), so the target's own overrides are reached and not the base defaults.
 * A subclass overrides one call to fail or alter it and leaves the rest as they are; installed
 * through ScopedPlatform, it is what Platform::Current() hands the rest of the program. Nothing is
 * kept between calls: all state lives in the target.
 */
#pragma once

#include "platform/platform.h"

namespace qm::platform {

// Forwards every call to another platform. Derive from it and override the one call whose
// failure a test wants to see.
class PlatformWrapper : public Platform {
 public:
  // The target is only referenced, not owned: it must outlive the wrapper. Installing a wrapper
  // around Platform::Current() is not circular, because the reference is taken before
  // ScopedPlatform swaps it out.
  explicit PlatformWrapper(Platform& target) : target_(target) {}
  // An override can do the real work through target() and then change the outcome, for instance by
  // calling the target and then answering an error.
  Platform& target() { return target_; }

  std::u16string AppDataFolder() override { return target_.AppDataFolder(); }
  std::u16string CurrentDirectory() override { return target_.CurrentDirectory(); }
  std::u16string TempDirectory() override { return target_.TempDirectory(); }
  // Forwarded rather than inherited: Platform's default would answer 0 whatever the target
  // answers.
  std::uint32_t CurrentUser() override { return target_.CurrentUser(); }
  std::u16string ExpandPath(const std::u16string& path) override {
    return target_.ExpandPath(path);
  }
  bool FileNamesAreCaseSensitive() override { return target_.FileNamesAreCaseSensitive(); }
  // Forwarded so that the target's own rule for comparing names is used instead of Platform's
  // default comparison.
  bool SameFileName(const std::u16string& a, const std::u16string& b) override {
    return target_.SameFileName(a, b);
  }
  bool PathTooLong(const std::u16string& path) override { return target_.PathTooLong(path); }
  std::uint32_t GetAttributes(const std::u16string& path) override {
    return target_.GetAttributes(path);
  }
  std::error_code SetAttributes(const std::u16string& path, std::uint32_t attributes) override {
    return target_.SetAttributes(path, attributes);
  }
  std::optional<std::uint32_t> GetLastWriteDosTime(const std::u16string& path) override {
    return target_.GetLastWriteDosTime(path);
  }
  std::error_code SetLastWriteDosTime(const std::u16string& path, std::uint32_t dos_time) override {
    return target_.SetLastWriteDosTime(path, dos_time);
  }
  std::error_code SetLastWriteUnixTime(const std::u16string& path, std::int64_t time) override {
    return target_.SetLastWriteUnixTime(path, time);
  }
  std::error_code SetUnixPermissions(const std::u16string& path, std::uint32_t mode) override {
    return target_.SetUnixPermissions(path, mode);
  }
  std::optional<FileStatus> GetFileStatus(const std::u16string& path, bool follow_links) override {
    return target_.GetFileStatus(path, follow_links);
  }
  // Only the call that opens the file is forwarded here; the File it answers is the target's, and
  // its Read, Write and other calls do not pass through this class. To fail one of those calls, an
  // override has to wrap the returned File.
  std::unique_ptr<File> OpenFile(const std::u16string& path, std::uint16_t mode,
                                 std::error_code& error) override {
    return target_.OpenFile(path, mode, error);
  }
  std::unique_ptr<File> CreatePrivateFile(const std::u16string& path,
                                          std::error_code& error) override {
    return target_.CreatePrivateFile(path, error);
  }
  std::error_code MoveFile(const std::u16string& from, const std::u16string& to) override {
    return target_.MoveFile(from, to);
  }
  std::error_code ReplaceFile(const std::u16string& from, const std::u16string& to) override {
    return target_.ReplaceFile(from, to);
  }
  std::error_code DeleteFile(const std::u16string& path) override {
    return target_.DeleteFile(path);
  }
  // Without this forwarding, the base default would answer success without the POSIX target ever
  // syncing the folder.
  std::error_code FlushDirectory(const std::u16string& path) override {
    return target_.FlushDirectory(path);
  }
  std::error_code CopyFile(const std::u16string& from, const std::u16string& to,
                           bool fail_if_exists) override {
    return target_.CopyFile(from, to, fail_if_exists);
  }
  // The Folder is made by the target and handed back to it unchanged in CreateTempFileIn,
  // ReplaceFileIn and DeleteFileIn. A target that keeps a handle in its own Folder subclass
  // therefore always gets its own kind of object.
  std::unique_ptr<Folder> OpenFolder(const std::u16string& path, std::error_code& error) override {
    return target_.OpenFolder(path, error);
  }
  std::unique_ptr<File> CreateTempFileIn(Folder& folder, const std::u16string& prefix,
                                         std::u16string& name, std::error_code& error) override {
    return target_.CreateTempFileIn(folder, prefix, name, error);
  }
  std::error_code ReplaceFileIn(Folder& folder, const std::u16string& from,
                                const std::u16string& to) override {
    return target_.ReplaceFileIn(folder, from, to);
  }
  std::error_code DeleteFileIn(Folder& folder, const std::u16string& name) override {
    return target_.DeleteFileIn(folder, name);
  }
  std::u16string CreateTempFile(const std::u16string& directory, const std::u16string& prefix,
                                std::error_code& error) override {
    return target_.CreateTempFile(directory, prefix, error);
  }
  std::error_code CreateDirectories(const std::u16string& path) override {
    return target_.CreateDirectories(path);
  }
  std::error_code RemoveEmptyDirectory(const std::u16string& path) override {
    return target_.RemoveEmptyDirectory(path);
  }
  std::vector<DirEntry> ListDirectory(const std::u16string& path, std::uint32_t attribute_filter,
                                      std::error_code& error) override {
    return target_.ListDirectory(path, attribute_filter, error);
  }
  // Forwarded so that the target's link checks run instead of the base default for platforms
  // without links.
  std::error_code FindLinkBelow(const std::u16string& base, const std::u16string& path) override {
    return target_.FindLinkBelow(base, path);
  }
  bool SupportsSymbolicLinks() override { return target_.SupportsSymbolicLinks(); }
  std::error_code CreateSymlink(const std::u16string& target, const std::u16string& path) override {
    return target_.CreateSymlink(target, path);
  }
  std::optional<std::u16string> ReadSymlink(const std::u16string& path) override {
    return target_.ReadSymlink(path);
  }
  DriveType GetDriveType(const std::u16string& path) override { return target_.GetDriveType(path); }
  bool IsFloppyDrive(const std::u16string& path) override { return target_.IsFloppyDrive(path); }
  std::optional<std::uint64_t> FreeSpace(const std::u16string& path) override {
    return target_.FreeSpace(path);
  }
  std::error_code SetVolumeLabel(const std::u16string& path, const std::u16string& label) override {
    return target_.SetVolumeLabel(path, label);
  }

 private:
  // As a reference, the target cannot be reseated after construction.
  Platform& target_;
};

}  // namespace qm::platform
