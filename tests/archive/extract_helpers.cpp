/*
 * Helpers for the extraction tests. They open an archive read-only in a ZipArchiver, list a folder
 * tree as relative paths, and compare an extraction with Python's zipfile through a support
 * script. They also build fixture archives from Python snippets, flip one byte of an entry's
 * compressed data, and supply a prompter that records each question and replays queued answers.
 * The Python helpers write and run their scripts inside the folder they are given.
 */
#include "extract_helpers.h"

#include <gtest/gtest.h>

#include "platform/file_mode.h"
#include "platform/text.h"

namespace qm::archive::testing {

namespace fs = std::filesystem;

void OpenForReading(ZipArchiver& archiver, const fs::path& archive) {
  archiver.SetFileName(archive.u16string());
  archiver.OpenArchive(platform::file_mode::kRead | platform::file_mode::kShareDenyNone);
}

// A folder gets a trailing '/', so an empty folder and a file of the same name stay distinct.
// generic_string uses '/' on every platform. A root holding only docs/b.txt gives {"docs/",
// "docs/b.txt"}. A missing root gives an empty set instead of an iterator exception.
std::set<std::string> TreeOf(const fs::path& root) {
  std::set<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).generic_string();
    if (e.is_directory()) rel += '/';
    out.insert(rel);
  }
  return out;
}

// Exit code 0 means the script found no difference and gives an empty string, so a test can
// compare the result with "". Otherwise the script's combined output follows "differs:".
std::string DiffWithZipfile(const fs::path& archive, const fs::path& folder) {
  const CommandResult r =
      RunShell("python3 '" QM_SOURCE_DIR "/tests/support/compare_with_zipfile.py' '" +
                   archive.string() + "' '" + folder.string() + "'",
               folder.parent_path());
  return r.exit_code == 0 ? std::string() : "differs:\n" + r.output;
}

// The snippet runs in dir with zipfile already imported, so it can name archives relative to dir.
void MakeZip(const fs::path& dir, const std::string& program) {
  MustRunPython("import zipfile\n" + program, dir);
}

// The name and extra lengths sit at bytes 26..30 of the 30-byte fixed local header, so the data
// starts at offset + 30 + n + e. For a header at 0 with a 5-byte name, no extra and 100 compressed
// bytes, byte 35 + 50 = 85 is XORed with 0x55. The central directory is left as it was.
void DamageEntry(const fs::path& archive, const std::string& entry) {
  MustRunPython(
      "import struct, zipfile\n"
      "name = '" +
          archive.filename().string() +
          "'\n"
          "with zipfile.ZipFile(name) as z:\n"
          "  info = z.getinfo('" +
          entry +
          "')\n"
          "data = bytearray(open(name, 'rb').read())\n"
          "o = info.header_offset\n"
          "n, e = struct.unpack('<HH', data[o + 26:o + 30])\n"
          "start = o + 30 + n + e\n"
          "data[start + info.compress_size // 2] ^= 0x55\n"
          "open(name, 'wb').write(data)\n",
      archive.parent_path());
}

// Each call is recorded. Answers are used in order, but the last one stays and answers every later
// prompt. Answers {kYes, kNo} give kYes, kNo, kNo, and so on. With no answers queued the result is
// kNone.
PromptButton ScriptedPrompter::Confirm(std::u16string_view text, PromptButtons buttons) {
  texts.emplace_back(text);
  button_sets.push_back(buttons);
  if (answers_.empty()) return PromptButton::kNone;
  const PromptButton answer = answers_.front();
  if (answers_.size() > 1) answers_.erase(answers_.begin());
  return answer;
}

// Unlike Confirm, each queued password is used once. When none is left, value is untouched and the
// result is false. Each caption is recorded, including those that got no password.
bool ScriptedPrompter::AskPassword(std::u16string_view caption, std::u16string_view,
                                   std::u16string& value) {
  captions.emplace_back(caption);
  if (passwords_.empty()) return false;
  value = passwords_.front();
  passwords_.erase(passwords_.begin());
  return true;
}

}  // namespace qm::archive::testing
