// Entries other tools write a little off the usual, extracted and tested: folders that carry
// data or are marked by their attribute alone, data descriptors that contradict the
// directory, unsafe names among safe ones, and names that lead to one file. Nothing is
// dropped or replaced without a failure that says so.
#include <gtest/gtest.h>

#include "archive/archive_error.h"
#include "extract_helpers.h"
#include "platform/memory_stream.h"

namespace qm::archive::testing {
namespace {

using Failures = std::vector<std::pair<std::string, int>>;

struct RunResult {
  Failures failures;
  bool complete = false;
};

RunResult RunItems(const ScratchDir& dir, const std::string& archive, bool extract) {
  ZipArchiver archiver;
  OpenForReading(archiver, dir / archive);
  archiver.SetBaseDir(dir.U16("out"));
  RunResult result;
  archiver.OnProcessFileFailure = [&result](BaseArchiver&, const std::u16string& name,
                                            ProcessOperation, int native, int,
                                            const std::u16string&, Action& action) {
    result.failures.emplace_back(Utf8(name), native);
    action = Action::fxaIgnore;
  };
  if (extract) {
    archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  } else {
    archiver.TestFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  }
  result.complete = archiver.LastRunComplete();
  return result;
}

TEST(FolderEntries, DataInAFolderFailsAndAnAttributeAloneMakesAFolder) {
  ScratchDir dir;
  MakeZip(dir.path(),
          "def folder(name, data):\n"
          "  info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))\n"
          "  info.external_attr = 0x10\n"
          "  z.writestr(info, data)\n"
          "with zipfile.ZipFile('out.zip', 'w') as z:\n"
          "  z.writestr('full/', b'bytes a folder cannot hold')\n"
          "  folder('marked', b'')\n"
          "  folder('marked_full', b'data')\n"
          "  z.writestr('file.txt', 'ok')\n");
  const Failures expected = {{NativeSeparators("full/"), 84}, {"marked_full", 84}};
  const RunResult tested = RunItems(dir, "out.zip", false);
  EXPECT_EQ(tested.failures, expected);
  const RunResult extracted = RunItems(dir, "out.zip", true);
  EXPECT_EQ(extracted.failures, expected);
  EXPECT_FALSE(extracted.complete);
  EXPECT_EQ(TreeOf(dir / "out"),
            (std::set<std::string>{"file.txt", "full/", "marked/", "marked_full/"}));
}

// zip writing to a pipe streams its entries: CRC and sizes follow the data in descriptors.
TEST(DataDescriptors, ACrcThatDisagreesWithTheDirectoryIsDamage) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q - a.txt docs/b.txt | cat > intact.zip", dir.path());
  std::string data = ReadFile(dir / "intact.zip");
  const std::string descriptor("PK\x07\x08", 4);
  const auto first = data.find(descriptor);
  ASSERT_NE(first, std::string::npos);
  const auto second = data.find(descriptor, first + 4);
  ASSERT_NE(second, std::string::npos);
  data[second + 4] = static_cast<char>(data[second + 4] ^ 0x20);
  WriteFile(dir / "damaged.zip", data);

  EXPECT_EQ(RunItems(dir, "intact.zip", false).failures, Failures{});
  const Failures expected = {{NativeSeparators("docs/b.txt"), 8}};
  EXPECT_EQ(RunItems(dir, "damaged.zip", false).failures, expected);
  EXPECT_EQ(RunItems(dir, "damaged.zip", true).failures, expected);
  // Reading one item, outside the loop and its reading ahead, finds it the same.
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "damaged.zip");
  platform::MemoryStream sink;
  try {
    archiver.ExtractToStream(u"docs/b.txt", sink);
    FAIL() << "no error";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.NativeError(), 8);
  }
}

// Without a failure handler and without anyone to ask, an item refused for its name alone is
// passed over, as unzip does; the other items are extracted.
TEST(UnsafeNames, ArePassedOverAndTheRunGoesOn) {
  ScratchDir dir;
  MakeZip(dir.path(),
          "with zipfile.ZipFile('evil.zip', 'w') as z:\n"
          "  z.writestr('../evil.txt', 'x')\n"
          "  z.writestr('a.txt', 'a')\n"
          "  z.writestr('/abs.txt', 'x')\n"
          "  z.writestr('b.txt', 'b')\n");
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "evil.zip");
  archiver.SetBaseDir(dir.U16("out"));
  archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  EXPECT_EQ(TreeOf(dir / "out"), (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_FALSE(archiver.LastRunComplete());
  EXPECT_EQ(archiver.IncompleteFileCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "evil.txt"));
}

// "x/../b.txt" is the file "b.txt": the later item fails instead of replacing the earlier
// one's file. The same name twice is one file written twice, as before.
TEST(NamesLeadingToOneFile, TheLaterItemFailsAndTheFirstFileStays) {
  ScratchDir dir;
  MakeZip(dir.path(),
          "import warnings\n"
          "warnings.simplefilter('ignore')\n"
          "with zipfile.ZipFile('out.zip', 'w') as z:\n"
          "  z.writestr('b.txt', 'first')\n"
          "  z.writestr('x/../b.txt', 'second')\n"
          "  z.writestr('c.txt', 'one')\n"
          "  z.writestr('c.txt', 'two')\n");
  const RunResult r = RunItems(dir, "out.zip", true);
  EXPECT_EQ(r.failures, (Failures{{NativeSeparators("x/../b.txt"), 85}}));
  EXPECT_EQ(ReadFile(dir / "out/b.txt"), "first");
  EXPECT_EQ(ReadFile(dir / "out/c.txt"), "two");
}

}  // namespace
}  // namespace qm::archive::testing
