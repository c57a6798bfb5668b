// Names in several scripts through `qmzip add` and every other reader, and through every other
// writer and the engine: UTF-8 with flag bit 11 in both headers by default, the OEM page on
// request; Java, which refuses a name it cannot decode, opens every archive qmzip writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "extract_helpers.h"
#include "qmzip_command.h"
#include "support/temp_dir.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kNames = {
    "Jörg Ærøskøbing ñ.txt",  // Latin
    "Привет мир.txt",         // Cyrillic
    "Ελληνικά.txt",           // Greek
    "日本語の名前.txt",       // CJK
    "🎲 dice.txt",             // beyond the basic plane
    "папка/файл.txt",         // in a folder
};

// Every name and folder a reader should find, sorted.
std::vector<std::string> ExpectedEntries() {
  std::vector<std::string> entries = kNames;
  entries.push_back("папка/");
  std::sort(entries.begin(), entries.end());
  return entries;
}

void MakeNamedFiles(const ScratchDir& dir, const std::string& folder) {
  for (const std::string& name : kNames) dir.Write(folder + "/" + name, "content of " + name);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> TreeList(const fs::path& root) {
  const std::set<std::string> tree = TreeOf(root);
  return {tree.begin(), tree.end()};
}

// A Java reader compiled once: each entry's name and the bytes read from it, through ZipFile
// (the central directory) and then through ZipInputStream (the local headers).
class JavaReader {
 public:
  JavaReader() {
    dir_.Write("src/ListZip.java", R"(import java.io.*;
import java.util.*;
import java.util.zip.*;
public class ListZip {
  static long drain(InputStream in) throws IOException {
    long n = 0;
    byte[] buffer = new byte[8192];
    for (int r; (r = in.read(buffer)) > 0;) n += r;
    return n;
  }
  public static void main(String[] args) throws Exception {
    PrintStream out = new PrintStream(System.out, true, "UTF-8");
    try (ZipFile zip = new ZipFile(args[0])) {
      for (Enumeration<? extends ZipEntry> e = zip.entries(); e.hasMoreElements();) {
        ZipEntry entry = e.nextElement();
        try (InputStream in = zip.getInputStream(entry)) {
          out.println("file\t" + entry.getName() + "\t" + drain(in));
        }
      }
    }
    try (ZipInputStream zin = new ZipInputStream(new FileInputStream(args[0]))) {
      for (ZipEntry entry; (entry = zin.getNextEntry()) != null;) {
        out.println("stream\t" + entry.getName() + "\t" + drain(zin));
      }
    }
  }
}
)");
    MustRun("javac -encoding UTF-8 -d classes src/ListZip.java", dir_.path());
  }
  // One line per entry and way of reading, sorted; the output of a failure when Java fails.
  std::vector<std::string> Read(const fs::path& archive) const {
    const CommandResult r =
        RunShell("java -cp classes ListZip '" + archive.string() + "'", dir_.path());
    if (r.exit_code != 0) return {"java failed: " + r.output};
    return Lines(r.output);
  }

 private:
  ScratchDir dir_;
};

const JavaReader& Java() {
  static const JavaReader reader;
  return reader;
}

std::vector<std::string> JavaExpected() {
  std::vector<std::string> lines;
  for (const std::string& entry : ExpectedEntries()) {
    const std::string size =
        entry.ends_with('/') ? "0" : std::to_string(("content of " + entry).size());
    lines.push_back("file\t" + entry + "\t" + size);
    lines.push_back("stream\t" + entry + "\t" + size);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The name bytes and flags of each entry's local header and central entry, as Python reads
// them from the records themselves.
std::string RecordFlags(const fs::path& dir, const std::string& archive) {
  const CommandResult r = RunShell(
      "python3 -c \"import struct, sys, zipfile\n"
      "z = zipfile.ZipFile('" +
          archive +
          "')\n"
          "f = open('" +
          archive +
          "', 'rb')\n"
          "for i in z.infolist():\n"
          "  f.seek(i.header_offset)\n"
          "  h = f.read(30)\n"
          "  flags, n = struct.unpack_from('<H', h, 6)[0], struct.unpack_from('<H', h, 26)[0]\n"
          "  raw = f.read(n)\n"
          "  print('%04x %04x %s' % (i.flag_bits & 0x800, flags & 0x800, raw.hex()))\n\"",
      dir);
  return r.output;
}

TEST(QmzipNames, NonAsciiNamesAreUtf8WithTheFlagInBothHeaders) {
  ScratchDir dir;
  dir.Write("in/Jörg.txt", "j");
  dir.Write("in/plain.txt", "p");
  ASSERT_EQ(Qmzip(dir, "add j.zip --base-dir in Jörg.txt plain.txt").exit_code, 0);
  EXPECT_EQ(RecordFlags(dir.path(), "j.zip"),
            "0800 0800 4ac3b672672e747874\n"
            "0000 0000 706c61696e2e747874\n");
  const CommandResult jar = RunShell("jar tf j.zip", dir.path());
  EXPECT_EQ(jar.exit_code, 0) << jar.output;
  EXPECT_EQ(Lines(jar.output), (std::vector<std::string>{"Jörg.txt", "plain.txt"}));

  // On request the OEM page (0x94 is o-umlaut in 437), without the flag.
  ASSERT_EQ(Qmzip(dir, "add oem.zip --oem-names --base-dir in Jörg.txt").exit_code, 0);
  EXPECT_EQ(RecordFlags(dir.path(), "oem.zip"), "0000 0000 4a9472672e747874\n");
  ZipArchiver archiver;
  const ArchiveView view = EngineView(archiver, dir / "oem.zip");
  ASSERT_EQ(view.entries.size(), 1u);
  EXPECT_EQ(view.entries[0].name, "Jörg.txt");
}

// The same names written by qmzip and read by every other reader; written by every other
// writer and read by the engine.
TEST(QmzipNames, TableOfScriptsThroughEveryReaderAndWriter) {
  ScratchDir dir;
  MakeNamedFiles(dir, "in");
  ASSERT_EQ(Qmzip(dir, "add ours.zip -r --base-dir in '*.*'").exit_code, 0);
  const std::vector<std::string> expected = ExpectedEntries();

  struct Reader {
    const char* name;
    const char* command;  // extracts ours.zip into the folder x
  };
  const Reader readers[] = {
      {"unzip", "LC_ALL=C.UTF-8 unzip -q ours.zip -d x"},
      {"7zz", "7zz x -bd -y -ox ours.zip > /dev/null"},
      {"bsdtar", "mkdir x && LC_ALL=C.UTF-8 bsdtar -xf ours.zip -C x"},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    qm::testing::RemoveTree(dir / "x");
    MustRun(r.command, dir.path());
    EXPECT_EQ(TreeList(dir / "x"), expected);
    EXPECT_EQ(ReadFile(dir / ("x/" + kNames[4])), "content of " + kNames[4]);
  }
  std::vector<std::string> python;
  for (const EntryView& e : PythonView(dir / "ours.zip").entries) python.push_back(e.name);
  std::sort(python.begin(), python.end());
  EXPECT_EQ(python, expected);
  const CommandResult jar = RunShell("jar tf ours.zip", dir.path());
  EXPECT_EQ(jar.exit_code, 0) << jar.output;
  EXPECT_EQ(Lines(jar.output), expected);
  EXPECT_EQ(Java().Read(dir / "ours.zip"), JavaExpected());

  struct Writer {
    const char* name;
    const char* command;  // run in the folder in; writes ../theirs.zip
  };
  const Writer writers[] = {
      {"zip", "LC_ALL=C.UTF-8 zip -q -r ../theirs.zip ."},
      {"7zz", "7zz a -bd -tzip ../theirs.zip . > /dev/null"},
      {"bsdtar", "LC_ALL=C.UTF-8 bsdtar --format zip -cf ../theirs.zip *"},
      {"python",
       "python3 -c \"import os, zipfile\n"
       "with zipfile.ZipFile('../theirs.zip', 'w') as z:\n"
       "  for root, dirs, files in os.walk('.'):\n"
       "    for n in dirs + files: z.write(os.path.join(root, n))\""},
      {"jar", "jar cfM ../theirs.zip *"},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    fs::remove(dir / "theirs.zip");
    MustRun(std::string("cd in && ") + w.command, dir.path());
    ZipArchiver archiver;
    std::vector<std::string> names;
    for (const EntryView& e : EngineView(archiver, dir / "theirs.zip").entries) {
      std::string name = e.name;
      if (name.starts_with("./")) name.erase(0, 2);
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    qm::testing::RemoveTree(dir / "y");
    const CommandResult r = Qmzip(dir, "extract theirs.zip -d y");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(TreeList(dir / "y"), expected);
  }
}

}  // namespace
}  // namespace qm::archive::testing
