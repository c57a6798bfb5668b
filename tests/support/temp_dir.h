#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::testing {

// The path a UTF-8 name stands for. A plain std::string becomes a path through the C locale's
// code page on Windows, which turns every non-ASCII letter of a test's names into others.
std::filesystem::path Utf8Path(std::string_view name);

// A fresh directory under the system's temporary folder, removed with everything in it when
// the object goes. Permissions are restored first so read-only leftovers do not stay behind.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / Utf8Path(name); }
  std::u16string u16(const std::string& name = {}) const;

 private:
  std::filesystem::path path_;
};

// Removes the folder `dir` with everything below it (a file or link there: that alone), as
// TempDir does; what cannot be removed stays, without an error. Links are removed, never
// followed. Tests remove trees this way only, never with std::filesystem::remove_all, which
// under Wine can retry one removal forever.
void RemoveTree(const std::filesystem::path& dir);

// Whole-file helpers for fixtures.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Runs a shell command and answers its exit status; its output goes to `output` when given.
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace qm::testing
