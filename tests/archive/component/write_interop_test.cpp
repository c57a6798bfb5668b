// Archives the engine writes, one row per kind, checked by the tools others use: unzip -t,
// 7zz t, bsdtar -tf and Python's zipfile.testzip() accept them, Python reads the names, times,
// attributes and comments we added, and the engine reads back the bytes we added.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <functional>

#include "archive/directory/dir_manager.h"
#include "extract_helpers.h"
#include "platform/memory_stream.h"
#include "platform/text.h"
#include "zero_stream.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
using platform::MemoryStream;

// 2024-05-06 07:08:10, local time, as every item below is stamped.
std::time_t ItemTime() {
  // Fields follow std::tm: tm_year counts from 1900 (124 is 2024) and tm_mon from 0 (4 is May).
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 4;
  t.tm_mday = 6;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 10;
  // -1 lets mktime work out whether daylight saving applies on that date, so the result reads back
  // as 07:08:10 local.
  t.tm_isdst = -1;
  return std::mktime(&t);
}
// Must agree with ItemTime's fields, because Python's time for each listed item is compared with
// this text.
constexpr const char* kItemTimeText = "2024-05-06 07:08:10";

// One item added from a buffer and checked one by one; 0x10 in attributes marks a folder, whose
// name ends in "/" and which is not extracted.
struct Item {
  std::string name;  // UTF-8
  std::string data;
  std::int32_t attributes = 0x20;
  std::string comment;
};

// Rows are built by aggregate initialization, so the field order (label, items, configure,
// password, aes, archive_comment) is the order Cases writes them in.
struct WriteCase {
  const char* label;
  std::vector<Item> items;
  // Settings made before the items are added.
  std::function<void(ZipArchiver&)> configure = [](ZipArchiver&) {};
  std::string password;
  bool aes = false;
  std::string archive_comment;
  // Items added beyond `items` (not compared one by one): how many, and how to add them.
  std::int32_t extra_count = 0;
  std::function<void(ZipArchiver&)> add_more = [](ZipArchiver&) {};
};

std::string Text(std::size_t size) {
  std::string s;
  for (std::size_t i = 0; s.size() < size; ++i) s += "line " + std::to_string(i) + " of text\n";
  s.resize(size);
  return s;
}

std::vector<WriteCase> Cases() {
  std::vector<WriteCase> cases;
  // Shared by most rows: an empty file, a folder, 300000 bytes of text and an item with attributes
  // 0x21, read-only beside archive.
  const std::vector<Item> mixed = {{"empty.txt", ""},
                                   {"folder/", "", 0x10},
                                   {"folder/text.txt", Text(300000)},
                                   {"read-only.txt", "keep me", 0x21}};
  cases.push_back(
      {"empty files and folders",
       {{"empty.txt", ""}, {"a/", "", 0x10}, {"a/b/", "", 0x10}, {"a/b/zero.bin", ""}}});
  cases.push_back({"stored", mixed, [](ZipArchiver& z) { z.SetCompressionMode(0); }});
  for (std::uint8_t level = 1; level <= 9; ++level) {
    // Indexed by level, so entry 0 is never used.
    static const char* const kLabels[] = {"",        "level 1", "level 2", "level 3", "level 4",
                                          "level 5", "level 6", "level 7", "level 8", "level 9"};
    cases.push_back(
        {kLabels[level], mixed, [level](ZipArchiver& z) { z.SetCompressionMode(level); }});
  }
  cases.push_back({"non-ASCII names",
                   {{"caf\xC3\xA9.txt", "latin"},             // fits the OEM code page
                    {"\xD0\xBC\xD0\xB8\xD1\x80/", "", 0x10},  // Cyrillic: UTF-8
                    {"\xD0\xBC\xD0\xB8\xD1\x80/\xE6\x97\xA5\xE6\x9C\xAC.txt", "cjk"}}});
  cases.push_back({"comments on items and archive",
                   {{"a.txt", "a", 0x20, "first item"}, {"b.txt", "b", 0x20, "second"}},
                   [](ZipArchiver&) {},
                   "",
                   false,
                   "the archive's comment"});
  {
    // 70000 entries pass the 65,535 a classic directory can count, so zmAuto must write Zip64
    // records.
    WriteCase many{"more than 65,535 entries", {{"first.txt", "1"}}};
    many.configure = [](ZipArchiver& z) { z.SetZip64Mode(Zip64Mode::zmAuto); };
    many.extra_count = 70000;
    many.add_more = [](ZipArchiver& z) {
      for (int i = 0; i < 70000; ++i) {
        const std::string name = "many/" + std::to_string(i);
        // Copies one char per code unit, which holds because these names are ASCII.
        const std::u16string wide(name.begin(), name.end());
        z.AddFromBuffer(wide, name.data(), static_cast<std::int32_t>(name.size()), 0x20,
                        ItemTime());
      }
    };
    cases.push_back(many);
  }
  {
    // Zeros compress to almost nothing, so the row costs the tools' decoding time only. The
    // huge item comes first, where 7-Zip checks its local header against the directory.
    WriteCase huge{"an item over 4 GiB", {}};
    huge.configure = [](ZipArchiver& z) {
      z.SetZip64Mode(Zip64Mode::zmAuto);
      z.SetCompressionMode(1);
    };
    huge.extra_count = 2;
    huge.add_more = [](ZipArchiver& z) {
      // Just over 4 GiB: (1 << 32) + 4097 = 4,294,971,393 zero bytes.
      static ZeroStream zeros((std::int64_t{1} << 32) + 4097);
      z.AddFromStream(u"huge.bin", zeros, false, 0, 0, 0x20, ItemTime());
      z.AddFromBuffer(u"small.txt", "small", 5, 0x20, ItemTime());
    };
    cases.push_back(huge);
  }
  // A password without SetEncryptionMethod; aes stays false, so unzip and zipfile check this row
  // too.
  cases.push_back({"classic encryption", mixed, [](ZipArchiver&) {}, "secret"});
  static const CryptoAlgorithm kAes[] = {CryptoAlgorithm::caAES_128, CryptoAlgorithm::caAES_192,
                                         CryptoAlgorithm::caAES_256};
  static const char* const kAesLabels[] = {"AES-128", "AES-192", "AES-256"};
  for (int i = 0; i < 3; ++i) {
    const CryptoAlgorithm algorithm = kAes[i];
    cases.push_back({kAesLabels[i], mixed,
                     [algorithm](ZipArchiver& z) { z.SetEncryptionMethod(algorithm); }, "secret",
                     true});
  }
  return cases;
}

// Password and settings precede OpenArchive, and every item is added inside one
// BeginUpdate/EndUpdate pair.
void WriteArchive(const WriteCase& c, const fs::path& path) {
  ZipArchiver z;
  z.SetFileName(path.u16string());
  z.SetPassword(c.password);
  c.configure(z);
  z.OpenArchive();
  z.BeginUpdate();
  for (const Item& item : c.items) {
    // Set anew for each item so its own comment is stored; the lambda holds item by reference.
    z.OnStoreFile = [&item](BaseArchiver&, std::u16string&, std::int32_t&, std::string& comment,
                            const std::u16string&) { comment = item.comment; };
    z.AddFromBuffer(platform::Utf8ToUtf16(item.name), item.data.data(),
                    static_cast<std::int32_t>(item.data.size()), item.attributes, ItemTime());
  }
  // Cleared before add_more so extra items get no comment, and the handler no longer refers to a
  // loop item.
  z.OnStoreFile = nullptr;
  c.add_more(z);
  // An empty archive comment is left unset.
  if (!c.archive_comment.empty()) z.SetComment(c.archive_comment);
  z.EndUpdate();
  z.CloseArchive();
}

// Lets gtest show a row by its label.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.label;
}

class WrittenArchive : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WrittenArchive, OtherToolsAndTheEngineReadWhatWeAdded) {
  const WriteCase& c = GetParam();
  ScratchDir dir;
  const fs::path archive = dir / "out.zip";
  WriteArchive(c, archive);
  const std::string pw = c.password;

  // unzip and zipfile know the classic cipher only.
  if (!c.aes) {
    // -P is passed only when the row has a password.
    MustRun("unzip -tqq " + (pw.empty() ? "" : "-P " + pw + " ") + "out.zip", dir.path());
    MustRunPython(
        "import zipfile\n"
        "z = zipfile.ZipFile('out.zip')\n"
        "z.setpassword(b'" +
            pw +
            "')\n"
            "assert z.testzip() is None\n",
        dir.path());
  }
  // 7-Zip passes an archive whose headers disagree with a warning and exit code 0.
  const CommandResult seven =
      RunShell("7zz t -p" + (pw.empty() ? std::string("x") : pw) + " out.zip", dir.path());
  EXPECT_EQ(seven.exit_code, 0) << seven.output;
  EXPECT_EQ(seven.output.find("Warnings"), std::string::npos) << seven.output;
  EXPECT_EQ(seven.output.find("Headers Error"), std::string::npos) << seven.output;
  // bsdtar only has to list the archive without error.
  MustRun("bsdtar -tf out.zip > /dev/null", dir.path());

  // Python sees the directory as the engine does, and as we made it.
  const ArchiveView python = PythonView(archive);
  // The password is set before EngineView reads the archive, so encrypted rows are read as well.
  ZipArchiver reader;
  reader.SetPassword(pw);
  EXPECT_EQ(python, EngineView(reader, archive));
  EXPECT_EQ(python.comment, c.archive_comment);
  // Entries are matched to items by position, which relies on the items being listed first, in the
  // order WriteArchive added them.
  ASSERT_EQ(python.entries.size(), c.items.size() + static_cast<std::size_t>(c.extra_count));
  OpenForReading(reader, archive);
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    const Item& item = c.items[i];
    const EntryView& e = python.entries[i];
    SCOPED_TRACE(item.name);
    EXPECT_EQ(e.name, item.name);
    EXPECT_EQ(e.size, item.data.size());
    EXPECT_EQ(e.time, kItemTimeText);
    // zipfile's external attributes are parsed as hex and compared with the attributes given when
    // adding.
    EXPECT_EQ(std::stoul(e.external_attr, nullptr, 16),
              static_cast<unsigned long>(item.attributes));
    EXPECT_EQ(e.comment, item.comment);
    // Folders have no data to read back.
    if (item.name.ends_with('/')) continue;
    MemoryStream out;
    reader.ExtractToStream(platform::Utf8ToUtf16(item.name), out);
    EXPECT_EQ(out.ToString(), item.data);
  }
}

// Test names keep only the label's letters and digits: "level 1" becomes level1, "AES-128" becomes
// AES128.
INSTANTIATE_TEST_SUITE_P(Kinds, WrittenArchive, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != 0; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace qm::archive::testing
