/*
 * Fixture tools shared by the archive tests. They provide a per-test scratch directory with a
 * standard file tree, shell and Python runners that work inside a given folder and capture output,
 * and snapshots of files and links. Two readers turn an archive into the same ArchiveView: one
 * from Python's zipfile through zip_view.py, one from the engine's central directory. Tests
 * compare the two views with ==, and PrintTo lets gtest print a failing view field by field.
 */
#include "fixture_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "archive/directory/dir_manager.h"
#include "platform/file_mode.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace qm::archive::testing {

namespace fs = std::filesystem;

// dir_ is declared before path_, so the temporary directory already exists when path_ copies its
// path.
ScratchDir::ScratchDir() : path_(dir_.path()) {}

// make_preferred turns each '/' in name into the platform separator before the UTF-16 conversion.
std::u16string ScratchDir::U16(const std::string& name) const {
  return (*this / name).make_preferred().u16string();
}

// On Windows "docs/sub/c.bin" becomes "docs\sub\c.bin"; where the separator is '/' the text is
// unchanged.
std::string NativeSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '/', static_cast<char>(platform::kPathSeparator));
  return path;
}

// Keys use string(), not generic_string(), so they carry native separators. Folders and other
// kinds of entry are left out.
std::map<std::string, std::string> FilesWithContent(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    // The link test comes first because is_regular_file follows links, and a link to a file would
    // otherwise be stored as the target's content.
    if (e.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      files[name] = ReadFile(e.path());
    }
  }
  return files;
}

bool CanMakeSymbolicLinks(const fs::path& dir) {
  std::error_code error;
  // create_symlink accepts a target that does not exist. The probe is then removed, and only the
  // creation error decides the result.
  fs::create_symlink(dir / "link-probe-target", dir / "link-probe", error);
  fs::remove(dir / "link-probe");
  return !error;
}

void ScratchDir::Write(const std::string& name, const std::string& content) const {
  const fs::path file = *this / name;
  fs::create_directories(file.parent_path());
  WriteFile(file, content);
}

// b.txt is 2000 near-identical lines, so it compresses well. c.bin is pseudo-random bytes from a
// generator seeded with 7, so it is the same bytes on every run and compresses poorly.
void ScratchDir::MakeTree() const {
  Write("a.txt", "hello, archive\n");
  Write("empty.txt", "");
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "line " + std::to_string(i) + " of some compressible text\n";
  Write("docs/b.txt", text);
  std::string noise(3000, '\0');
  std::mt19937 gen(7);
  for (char& c : noise) c = static_cast<char>(gen());
  Write("docs/sub/c.bin", noise);
}

CommandResult RunShell(const std::string& command, const fs::path& dir) {
  CommandResult result;
  // The command runs in a subshell after the cd, so its own cd or exit stays inside it. If the cd
  // fails, && skips the command and the exit code is non-zero.
  result.exit_code =
      qm::testing::RunCommand("cd '" + dir.string() + "' && ( " + command + " )", &result.output);
  return result;
}

void MustRun(const std::string& command, const fs::path& dir) {
  const CommandResult r = RunShell(command, dir);
  // ASSERT_EQ returns only from this helper. The calling test carries on unless it checks for a
  // fatal failure.
  ASSERT_EQ(r.exit_code, 0) << command << "\n" << r.output;
}

void MustRunPython(const std::string& program, const fs::path& dir) {
  // Every call overwrites the same fixture.py in dir, and the file stays there after the run.
  WriteFile(dir / "fixture.py", program);
  MustRun("python3 fixture.py", dir);
}

void PrintTo(const EntryView& e, std::ostream* os) {
  *os << "{" << e.name << " size=" << e.size << " comp=" << e.compressed << " crc=" << e.crc
      << " method=" << e.method << " flags=" << e.flags << " time=" << e.time << " comment=\""
      << e.comment << "\" attr=" << e.external_attr << " offset=" << e.offset << "}";
}

void PrintTo(const ArchiveView& v, std::ostream* os) {
  *os << "comment \"" << v.comment.substr(0, 80) << "\" (" << v.comment.size() << " bytes), "
      << v.entries.size() << " entries:";
  for (const auto& e : v.entries) {
    *os << "\n  ";
    PrintTo(e, os);
  }
}

namespace {

// Each pair of hex digits becomes one byte, so "6869" gives "hi". A trailing odd digit is dropped,
// and stoi throws on a non-hex pair.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // getline yields no final empty field after a trailing tab, so one is added to keep the field
  // count: "a\t" gives {"a", ""}.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

std::string Hex32(std::uint32_t v, int digits = 8) {
  char text[16];
  // %0*x zero-pads to the given width in lowercase, so Hex32(0x20, 4) gives "0020". The 16-byte
  // buffer fits any 32-bit value's 8 digits plus the terminator.
  std::snprintf(text, sizeof text, "%0*x", digits, v);
  return text;
}

}  // namespace

ArchiveView PythonView(const fs::path& archive) {
  const std::string script = std::string(QM_SOURCE_DIR) + "/tests/archive/zip_view.py";
  const CommandResult r =
      RunShell("python3 '" + script + "' '" + archive.string() + "'", archive.parent_path());
  // A non-zero exit or a malformed line adds a non-fatal failure and parsing goes on, so the test
  // gets both the failure and whatever view was read.
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ArchiveView view;
  std::stringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    const auto f = SplitTabs(line);
    // A "comment" line with two fields sets the archive comment. Every other line must hold the
    // ten entry fields in EntryView's order, with name and comment hex-encoded.
    if (f.size() == 2 && f[0] == "comment") {
      view.comment = Unhex(f[1]);
      continue;
    }
    if (f.size() != 10) {
      ADD_FAILURE() << "unexpected view line: " << line;
      continue;
    }
    EntryView e;
    e.name = Unhex(f[0]);
    e.size = std::stoull(f[1]);
    e.compressed = std::stoull(f[2]);
    e.crc = f[3];
    e.method = std::stoi(f[4]);
    e.flags = f[5];
    e.time = f[6];
    e.comment = Unhex(f[7]);
    e.external_attr = f[8];
    e.offset = std::stoull(f[9]);
    view.entries.push_back(e);
  }
  return view;
}

ArchiveView EngineView(ZipArchiver& archiver, const fs::path& archive) {
  archiver.SetFileName(archive.u16string());
  archiver.OpenArchive(platform::file_mode::kRead | platform::file_mode::kShareDenyNone);
  ArchiveView view;
  view.comment = archiver.Comment();
  const DirArray& dir = archiver.DMHandle()->CDir;
  for (std::int32_t i = 0; i < dir.Count(); ++i) {
    const DirItem& item = dir.GetItem(i);
    const ZipCentralDir& cd = item.CentralDir;
    EntryView e;
    e.name = Utf8(item.Name);
    e.size = item.UncompressedSize();
    e.compressed = item.CompressedSize();
    e.crc = Hex32(cd.crc32);
    e.method = cd.compMethod;
    e.flags = Hex32(cd.genPurposeFlag, 4);
    char time[32];
    // DOS date bits 9..15 hold the years since 1980, 5..8 the month and 0..4 the day. Time bits
    // 11..15 hold the hour, 5..10 the minute and 0..4 the seconds halved, so time 0x6000 prints as
    // 12:00:00.
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (cd.lastModDate >> 9),
                  (cd.lastModDate >> 5) & 15, cd.lastModDate & 31, cd.lastModTime >> 11,
                  (cd.lastModTime >> 5) & 63, (cd.lastModTime & 31) * 2);
    e.time = time;
    e.comment = item.Record().Comment;
    e.external_attr = Hex32(cd.externalAttr);
    e.offset = item.LocalHeaderOffset();
    view.entries.push_back(e);
  }
  archiver.CloseArchive();
  return view;
}

ArchiveView EngineView(const fs::path& archive) {
  // A fresh archiver, so the archive is read with default settings.
  ZipArchiver archiver;
  return EngineView(archiver, archive);
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& file, const std::string& content) {
  // Nothing reports a failed open, and the parent folder must already exist; ScratchDir::Write
  // creates it first.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string Utf8(const std::u16string& text) {
  return platform::Utf16ToUtf8(text);
}

}  // namespace qm::archive::testing
