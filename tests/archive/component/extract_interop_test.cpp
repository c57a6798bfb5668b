// Archives written by other tools extract to exactly the bytes Python's zipfile reads, with
// folders, times and the read-only attribute; damaged, hostile items and those of a method the
// engine cannot decode fail the way they should.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "archive/archive_error.h"
#include "archive/directory/host_metadata.h"
#include "extract_helpers.h"
#include "platform/dos_time.h"
#include "platform/file_attributes.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
using platform::Platform;

// One parameter of the tool suite; the lambda given to INSTANTIATE_TEST_SUITE_P turns `name` into
// the test's suffix, so each name must be a valid gtest parameter name (letters, digits and
// underscores only).
struct ToolCase {
  const char* name;
  const char* command;  // run in a folder holding the usual tree; writes out.zip
};
// gtest calls this overload to print a failing parameter, so failures show the short case name
// instead of a byte dump of the struct.
void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.name;
}

// The usual tree plus a read-only file and a file of several decoder chunks, half
// compressible, half noise.
void MakeInteropTree(const ScratchDir& dir) {
  dir.MakeTree();
  dir.Write("docs/readonly.txt", "do not touch\n");
  // Removing every write bit leaves the file read-only for all users, so each tool has a read-only
  // item to record and ExpectTimesAndAttributes has one to check after extraction.
  fs::permissions(dir / "docs/readonly.txt",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Reserving the final size up front avoids repeated reallocation while the string grows to about
  // 2.6 MB.
  std::string big;
  big.reserve(2600000);
  // The first half is text rows such as "row 0 of the table\n", appended until at least 1,300,000
  // bytes.
  for (int i = 0; big.size() < 1300000; ++i) big += "row " + std::to_string(i) + " of the table\n";
  // A fixed seed gives the same noise on every run; the cast keeps only the low 8 bits of each
  // 32-bit draw.
  std::mt19937 gen(11);
  while (big.size() < 2600000) big += static_cast<char>(gen());
  dir.Write("big.bin", big);
  // This folder stays empty, so only the commands that name emptydir store a folder entry for it.
  fs::create_directories(dir / "emptydir");
}

// Folder entries, file times and the read-only bit came through as the directory says.
void ExpectTimesAndAttributes(ZipArchiver& archiver, const fs::path& out) {
  // The walk follows the central directory the archiver read, not the files on disk, so an item
  // the run failed to write trips the ASSERT below.
  const DirArray& d = archiver.DMHandle()->CDir;
  Platform& os = Platform::Current();
  for (std::int32_t i = 0; i < d.Count(); ++i) {
    const DirItem& item = d.GetItem(i);
    const std::u16string path = out.u16string() + u"/" + item.Name;
    const std::uint32_t attributes = os.GetAttributes(path);
    // ASSERT_NE returns from the helper at the first missing item, because the time and attribute
    // checks for it would mean nothing.
    ASSERT_NE(attributes, platform::attr::kInvalid) << Utf8(item.Name);
    // A name ending in '/' is a folder entry; only its directory bit is checked, and its time is
    // not compared.
    if (item.Name.ends_with(u'/')) {
      EXPECT_TRUE(attributes & platform::attr::kDirectory) << Utf8(item.Name);
      continue;
    }
    // An extended timestamp block gives the exact time (zip writes one), else the DOS time.
    const auto exact = ExactModificationTime(item);
    // Without an exact time, the DOS date goes in the high 16 bits and the DOS time in the low 16
    // bits, the packed form GetLastWriteDosTime reports; an exact time is converted to that form
    // too, so both sides have the same two-second resolution.
    const std::uint32_t dos =
        exact ? platform::UnixTimeToDosDateTime(static_cast<std::time_t>(*exact))
              : (std::uint32_t{item.CentralDir.lastModDate} << 16) | item.CentralDir.lastModTime;
    // value_or(0) makes an unreadable time a mismatch rather than an exception.
    EXPECT_EQ(os.GetLastWriteDosTime(path).value_or(0), dos) << Utf8(item.Name);
    // Read-only by the DOS bit, or by Unix permission bits without the owner's write (bsdtar
    // sets only those).
    const auto mode = UnixPermissions(item);
    // 0200 is the octal owner-write bit: a mode of 0444 gives 0444 & 0200 == 0, so the item is
    // read-only; 0644 keeps the bit, so it is not. With no Unix mode only the DOS bit counts.
    const bool read_only = (item.CentralDir.externalAttr & platform::attr::kReadOnly) != 0 ||
                           (mode && (*mode & 0200) == 0);
    // The check goes both ways, so a writable item that comes out read-only fails just like a lost
    // read-only bit.
    EXPECT_EQ((attributes & platform::attr::kReadOnly) != 0, read_only) << Utf8(item.Name);
  }
}

class ToolArchiveExtraction : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolArchiveExtraction, ExtractsWhatZipfileReads) {
  ScratchDir dir;
  MakeInteropTree(dir);
  // The command runs inside the scratch folder so the relative names it passes resolve against the
  // tree.
  MustRun(GetParam().command, dir.path());
  const fs::path archive = dir / "out.zip";

  ZipArchiver archiver;
  OpenForReading(archiver, archive);
  // Extracting into out/ keeps the result apart from the source tree, so the diff compares what
  // the engine wrote with what zipfile reads from the archive.
  archiver.SetBaseDir(dir.U16("out"));
  bool failed = false;
  // Any failure fails the test; answering fxaAbort stops the run at the first one rather than
  // piling up follow-on failures.
  archiver.OnProcessFileFailure = [&](BaseArchiver&, const std::u16string& name, ProcessOperation,
                                      int native, int, const std::u16string&, Action& action) {
    ADD_FAILURE() << Utf8(name) << " failed with native error " << native;
    failed = true;
    action = Action::fxaAbort;
  };
  archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  EXPECT_FALSE(failed);
  EXPECT_TRUE(archiver.LastRunComplete());
  // Every directory entry, folder entries included, must count as processed, so no item was
  // silently skipped.
  EXPECT_EQ(archiver.ProcessedFileNo(), archiver.DMHandle()->CDir.Count());
  EXPECT_EQ(DiffWithZipfile(archive, dir / "out"), "");
  ExpectTimesAndAttributes(archiver, dir / "out");

  // Testing agrees, and decoding to memory gives the same bytes as the file.
  archiver.TestFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  EXPECT_TRUE(archiver.LastRunComplete());
  // big.bin spans several decoder chunks, so decoding it to memory and comparing it with the
  // extracted file checks that both output paths agree across chunk boundaries.
  platform::MemoryStream big;
  archiver.ExtractToStream(u"big.bin", big);
  EXPECT_EQ(big.ToString(), ReadFile(dir / "out/big.bin"));
}

// Some commands leave out empty.txt or emptydir, and the python case writes its own set of names,
// so the checks above work only from the items each archive actually holds.
INSTANTIATE_TEST_SUITE_P(
    RealTools, ToolArchiveExtraction,
    ::testing::Values(
        ToolCase{"zip", "zip -q -r out.zip a.txt empty.txt docs big.bin emptydir"},
        ToolCase{"zip_stored", "zip -q -r -0 out.zip a.txt empty.txt docs big.bin emptydir"},
        ToolCase{"zip_max", "zip -q -r -9 out.zip a.txt empty.txt docs big.bin emptydir"},
        ToolCase{"zip_streamed", "zip -q -r - a.txt docs big.bin > out.zip"},
        ToolCase{"sevenzip",
                 "7zz a -tzip out.zip a.txt empty.txt docs big.bin emptydir > /dev/null"},
        ToolCase{"sevenzip_stored",
                 "7zz a -tzip -mx0 out.zip a.txt empty.txt docs big.bin > /dev/null"},
        ToolCase{"bsdtar", "bsdtar --format zip -cf out.zip a.txt empty.txt docs big.bin emptydir"},
        ToolCase{"jar", "jar cf out.zip a.txt empty.txt docs big.bin emptydir"},
        ToolCase{"python",
                 "python3 -c \"import zipfile\n"
                 "with zipfile.ZipFile('out.zip', 'w') as z:\n"
                 "  z.write('a.txt', compress_type=zipfile.ZIP_STORED)\n"
                 "  z.write('big.bin', compress_type=zipfile.ZIP_DEFLATED)\n"
                 "  z.write('docs/b.txt', compress_type=zipfile.ZIP_DEFLATED)\n"
                 "  z.writestr('folder/', '')\n"
                 "  z.writestr('\\u0436\\u0443\\u0440/caf\\u00e9.txt', 'y' * 100)\""},
        ToolCase{"python_zip64",
                 "python3 -c \"import zipfile\n"
                 "with zipfile.ZipFile('out.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                 "  for n in ('a.txt', 'docs/b.txt', 'empty.txt', 'big.bin'):\n"
                 "    with open(n, 'rb') as src, z.open(n, 'w', force_zip64=True) as dst:\n"
                 "      dst.write(src.read())\""}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure handler that records native errors and answers `answer`.
struct FailureLog {
  // Each pair is the item name in UTF-8 and its native error, kept in the order the events
  // arrived.
  std::vector<std::pair<std::string, int>> failures;
  // fxaIgnore by default lets a run carry on past each failure, so a test sees every failing item.
  Action answer = Action::fxaIgnore;
  // This replaces any handler already set; the lambda captures `this`, so the log must outlive
  // every run of the archiver.
  void Attach(ZipArchiver& archiver) {
    archiver.OnProcessFileFailure = [this](BaseArchiver&, const std::u16string& name,
                                           ProcessOperation, int native, int, const std::u16string&,
                                           Action& action) {
      failures.emplace_back(Utf8(name), native);
      action = answer;
    };
  }
};

TEST(DamagedItems, FailWithNativeError8AndLeaveNoFile) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q -r out.zip a.txt docs", dir.path());
  DamageEntry(dir / "out.zip", "docs/b.txt");
  // Reporting both items shows that a stored item whose only damage is its CRC fails the same way
  // as a damaged deflated one.
  DamageEntry(dir / "out.zip", "docs/sub/c.bin");  // stored by zip: only its CRC breaks
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "out.zip");
  archiver.SetBaseDir(dir.U16("out"));
  FailureLog log;
  log.Attach(archiver);
  archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  // Names arrive in the platform's separator form, hence NativeSeparators on the expected ones.
  const std::vector<std::pair<std::string, int>> expected = {
      {NativeSeparators("docs/b.txt"), 8}, {NativeSeparators("docs/sub/c.bin"), 8}};
  EXPECT_EQ(log.failures, expected);
  // Folder entries are still made, but neither damaged item leaves a file behind, not even a
  // partial one.
  EXPECT_EQ(TreeOf(dir / "out"), (std::set<std::string>{"a.txt", "docs/", "docs/sub/"}));
  EXPECT_FALSE(archiver.LastRunComplete());
  EXPECT_EQ(archiver.IncompleteFileCount(), 2);

  try {
    platform::MemoryStream sink;
    // The stream path reports the same damage by throwing ArchiveError with native error 8; FAIL
    // catches the case where the call returns normally.
    archiver.ExtractToStream(u"docs/b.txt", sink);
    FAIL() << "no error";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.NativeError(), 8);
  }
}

// A directory entry pointing beyond the end of the file (a cut archive, or a hostile one) is
// that item's damage: the items after it are still extracted and tested.
TEST(DamagedItems, ARecordBeyondTheEndFailsItsItemAlone) {
  ScratchDir dir;
  dir.MakeTree();
  // find returns the first central record, which belongs to first.txt, and the script writes
  // 1,000,000 as a little-endian 32-bit value into four bytes of that record, far past the end of
  // this small file.
  MakeZip(dir.path(),
          "import struct\n"
          "with zipfile.ZipFile('past.zip', 'w') as z:\n"
          "  z.writestr('first.txt', 'one')\n"
          "  z.writestr('second.txt', 'two')\n"
          "data = bytearray(open('past.zip', 'rb').read())\n"
          "cd = data.find(b'PK\\x01\\x02')\n"
          "data[cd + 42:cd + 46] = struct.pack('<I', 1000000)\n"
          "open('past.zip', 'wb').write(data)\n");
  // The same archive goes through an extract pass and a test pass, each with a fresh archiver and
  // log; SCOPED_TRACE names the pass in any failure.
  for (const bool testing : {false, true}) {
    SCOPED_TRACE(testing ? "test" : "extract");
    ZipArchiver archiver;
    OpenForReading(archiver, dir / "past.zip");
    archiver.SetBaseDir(dir.U16("out"));
    FailureLog log;
    log.Attach(archiver);
    if (testing) {
      archiver.TestFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
    } else {
      archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
    }
    EXPECT_EQ(log.failures, (std::vector<std::pair<std::string, int>>{{"first.txt", 8}}));
    EXPECT_EQ(archiver.IncompleteFileCount(), 1);
  }
  // The test pass writes nothing, so out/ holds only what the extract pass wrote: second.txt, and
  // no trace of first.txt.
  EXPECT_EQ(TreeOf(dir / "out"), (std::set<std::string>{"second.txt"}));
  EXPECT_EQ(ReadFile(dir / "out/second.txt"), "two");
}

TEST(DamagedItems, ExtractCorruptedFilesKeepsWhatWasDecoded) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q -r out.zip docs/b.txt", dir.path());
  DamageEntry(dir / "out.zip", "docs/b.txt");
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "out.zip");
  archiver.SetBaseDir(dir.U16("out"));
  // With this on, the damaged item is kept on disk and no failure event is raised, as the empty
  // log shows.
  archiver.SetExtractCorruptedFiles(true);
  FailureLog log;
  log.Attach(archiver);
  archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  EXPECT_TRUE(log.failures.empty());
  const std::string kept = ReadFile(dir / "out/docs/b.txt");
  const std::string original = ReadFile(dir / "docs/b.txt");
  ASSERT_FALSE(kept.empty());
  // The kept file may be cut short but never grows past the original.
  EXPECT_LE(kept.size(), original.size());
  // Everything before the damaged byte decodes right.
  EXPECT_EQ(kept.substr(0, 100), original.substr(0, 100));
  // Keeping a damaged item still makes the run incomplete.
  EXPECT_FALSE(archiver.LastRunComplete());  // kept, but not intact
}

TEST(DamagedItems, ItemLargerThanRecordedStopsAtTheRecordedSize) {
  ScratchDir dir;
  // One MiB of zeros deflates to about a kilobyte; the directory then claims 10 bytes.
  MakeZip(dir.path(),
          "import struct\n"
          "with zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "  z.writestr('zeros.bin', bytes(1 << 20))\n"
          "data = bytearray(open('bomb.zip', 'rb').read())\n"
          "cd = data.rfind(b'PK\\x01\\x02')\n"
          "data[cd + 24:cd + 28] = struct.pack('<I', 10)\n"
          "data[26 - 4:26] = struct.pack('<I', 10)\n"
          "open('bomb.zip', 'wb').write(data)\n");
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "bomb.zip");
  archiver.SetBaseDir(dir.U16("out"));
  archiver.SetExtractCorruptedFiles(true);
  archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  // Exactly 10 bytes shows the decoder stops at the recorded size instead of writing all 1,048,576
  // decoded zeros.
  EXPECT_EQ(fs::file_size(dir / "out/zeros.bin"), 10u);
  EXPECT_FALSE(archiver.LastRunComplete());
}

// A method the engine cannot decode is not damage: its own error, naming the method, and no
// file, whatever ExtractCorruptedFiles says.
TEST(UnsupportedMethod, PpmdEntryFromSevenZipGivesNativeError86NamingIt) {
  ScratchDir dir;
  dir.MakeTree();
  // -mm=PPMd makes 7zz store docs/b.txt with that method.
  MustRun("7zz a -tzip -mm=PPMd out.zip docs/b.txt > /dev/null", dir.path());
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "out.zip");
  archiver.SetBaseDir(dir.U16("out"));
  archiver.SetExtractCorruptedFiles(true);  // refused whatever this says
  std::vector<std::pair<int, std::u16string>> failures;
  archiver.OnProcessFileFailure = [&](BaseArchiver&, const std::u16string&, ProcessOperation,
                                      int native, int, const std::u16string& message,
                                      Action& action) {
    failures.emplace_back(native, message);
    action = Action::fxaIgnore;
  };
  archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  // Only the single item is in the archive, so exactly one failure is expected.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, 86);
  EXPECT_NE(failures[0].second.find(u"PPMd (98)"), std::u16string::npos)
      << Utf8(failures[0].second);
  // Refusing the method leaves no file, even though ExtractCorruptedFiles would keep a damaged
  // one.
  EXPECT_FALSE(fs::exists(dir / "out/docs/b.txt"));
  // NullStream discards what it is given; the throw shows the stream path refuses the method too.
  platform::NullStream sink;
  EXPECT_THROW(archiver.ExtractToStream(u"docs/b.txt", sink), ArchiveError);
}

// Hostile names stay inside the destination folder: each fails with native error 68 and
// nothing appears anywhere else.
TEST(HostileNames, NothingIsWrittenOutsideTheBaseDirectory) {
  ScratchDir dir;
  // 'a/../fine.txt' resolves to fine.txt inside the base and is allowed; 'a/b/../../../../y.txt'
  // climbs two levels back to the base and two more beyond it.
  MakeZip(dir.path(),
          "with zipfile.ZipFile('evil.zip', 'w') as z:\n"
          "  z.writestr('../evil.txt', 'x')\n"
          "  z.writestr('/abs/x.txt', 'x')\n"
          "  z.writestr('a/../../x.txt', 'x')\n"
          "  z.writestr('a/b/../../../../y.txt', 'x')\n"
          "  z.writestr('../', '')\n"
          "  z.writestr('a/../fine.txt', 'ok')\n"
          "  z.writestr('ok.txt', 'ok')\n");
  // Putting the target two levels deep means a name that climbs one or two levels would land
  // inside the scratch folder and show up in TreeOf.
  fs::create_directories(dir / "deep/target");
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "evil.zip");
  archiver.SetBaseDir(dir.U16("deep/target"));
  FailureLog log;
  log.Attach(archiver);
  archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");

  std::vector<std::string> refused;
  for (const auto& [name, native] : log.failures) {
    EXPECT_EQ(native, 68) << name;
    refused.push_back(name);
  }
  std::vector<std::string> expected;
  for (const char* name :
       {"../evil.txt", "/abs/x.txt", "a/../../x.txt", "a/b/../../../../y.txt", "../"}) {
    expected.push_back(NativeSeparators(name));
  }
  // Comparing vectors also checks that the refusals arrive in archive order.
  EXPECT_EQ(refused, expected);
  std::set<std::string> tree = TreeOf(dir.path());
  // MakeZip leaves its script in the folder; it is not extraction output.
  tree.erase("fixture.py");
  // No deep/target/a/ appears, so the dotted name was written as fine.txt without creating a
  // folder a.
  EXPECT_EQ(tree, (std::set<std::string>{"evil.zip", "deep/", "deep/target/",
                                         "deep/target/fine.txt", "deep/target/ok.txt"}));
  // The absolute name is checked at the file-system root, where it would land if it were not
  // refused.
  EXPECT_FALSE(fs::exists("/abs/x.txt"));
  EXPECT_FALSE(archiver.LastRunComplete());
}

TEST(HostileNames, CallersMayOptInToPathsOutside) {
  ScratchDir dir;
  MakeZip(dir.path(),
          "with zipfile.ZipFile('evil.zip', 'w') as z:\n"
          "  z.writestr('../up.txt', 'x')\n");
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "evil.zip");
  archiver.SetBaseDir(dir.U16("target"));
  // With this option set, '../up.txt' under target resolves into the scratch folder itself.
  archiver.Options().AllowPathsOutsideBaseDir = true;
  archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  EXPECT_EQ(ReadFile(dir / "up.txt"), "x");
  // Nothing is refused, so the run counts as complete.
  EXPECT_TRUE(archiver.LastRunComplete());
}

}  // namespace
}  // namespace qm::archive::testing
