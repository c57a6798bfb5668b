// Damaged archives and archives behind stubs: each damage gives its error, or a directory
// rebuilt from the local headers when OpenCorruptedArchives is on; nothing reads past the
// file whatever a field claims.
#include <gtest/gtest.h>

#include <functional>

#include "archive/archive_error.h"
#include "fixture_tools.h"
#include "platform/memory_stream.h"
#include "platform/stream_errors.h"

namespace qm::archive::testing {
namespace {

// Passed as the mode of every OpenArchive call made on a file name in this file; the tests only
// read archives.
constexpr std::uint16_t kReadOnly = 0x0040;

// Returns the offset of the first occurrence of what, and records a test failure when it is
// absent.
std::size_t FindBytes(const std::string& data, const std::string& what) {
  const auto at = data.find(what);
  EXPECT_NE(at, std::string::npos);
  return at;
}

// Signatures of a central directory header and of the end of central directory record, searched
// for to find where to damage the bytes.
const std::string kCentralSig("PK\x01\x02", 4);
const std::string kEndSig("PK\x05\x06", 4);

// Writes v little-endian, as ZIP stores its fields; Put32 and Get32 do the same for four bytes, so
// Get32 after Put32 gives v back.
void Put16(std::string& data, std::size_t at, std::uint16_t v) {
  data[at] = static_cast<char>(v);
  data[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& data, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (8 * i));
}
std::uint32_t Get32(const std::string& data, std::size_t at) {
  std::uint32_t v = 0;
  // Builds the value from the most significant byte down: bytes 01 02 03 04 at at give 0x04030201.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
  return v;
}

// The parts of an entry that a rebuild from local headers recovers.
struct Recovered {
  std::string name, crc, time;
  std::uint64_t size, compressed, offset;
  int method;
  bool operator==(const Recovered&) const = default;
};
// Copies only the recovered fields of each entry, in directory order, so every other field of the
// view plays no part in the comparison.
std::vector<Recovered> Recoverable(const ArchiveView& view) {
  std::vector<Recovered> out;
  for (const auto& e : view.entries) {
    out.push_back({e.name, e.crc, e.time, e.size, e.compressed, e.offset, e.method});
  }
  return out;
}

// One damage applied to a copy of the intact archive bytes, with the native error expected when
// damage is refused.
struct DamageCase {
  const char* name;
  std::function<void(std::string&)> damage;
  int native_error;  // with OpenCorruptedArchives off; 0: a stream read error
};

// Lets gtest name a case by its name in test output and failure messages.
void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedArchive : public ::testing::TestWithParam<DamageCase> {
 protected:
  // The intact view comes from out.zip before any damage; only the copy written to damaged.zip is
  // changed.
  void SetUp() override {
    dir_.MakeTree();
    MustRun("zip -q -r out.zip a.txt empty.txt docs", dir_.path());
    intact_ = PythonView(dir_ / "out.zip");
    std::string data = ReadFile(dir_ / "out.zip");
    GetParam().damage(data);
    WriteFile(dir_ / "damaged.zip", data);
  }
  ScratchDir dir_;
  ArchiveView intact_;
};

TEST_P(DamagedArchive, FailsWithItsErrorWhenCorruptedArchivesAreRefused) {
  ZipArchiver archiver(u"Archiver1");
  archiver.SetOpenCorruptedArchives(false);
  archiver.SetFileName(dir_.U16("damaged.zip"));
  // A zero native_error marks damage met as the stream running out of data, which surfaces as the
  // stream's ReadError rather than an ArchiveError.
  if (GetParam().native_error == 0) {
    EXPECT_THROW(archiver.OpenArchive(kReadOnly), platform::ReadError);
  } else {
    try {
      archiver.OpenArchive(kReadOnly);
      FAIL() << "opened";
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.NativeError(), GetParam().native_error) << e.what();
    }
  }
  // Whatever the failure, the archiver must be left inactive with no directory handle.
  EXPECT_FALSE(archiver.Active());
  EXPECT_EQ(archiver.DMHandle(), nullptr);
}

TEST_P(DamagedArchive, IsRebuiltFromLocalHeadersWhenCorruptedArchivesAreOpened) {
  // Left at its default setting; the test expects this archiver to open the damaged file by
  // rebuilding, and compares only the recovered fields with the intact view.
  ZipArchiver archiver;
  const ArchiveView rebuilt = EngineView(archiver, dir_ / "damaged.zip");
  EXPECT_EQ(Recoverable(rebuilt), Recoverable(intact_));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedArchive,
    ::testing::Values(
        // Junk after an end record whose directory is not where it says: neither the exact
        // search (the comment length, 0, no longer reaches the end) nor the tolerant one takes
        // that record.
        DamageCase{"junk_after_end_record_that_misses_its_directory",
                   [](std::string& d) {
                     // Offset 12 of the end record holds the central directory size; adding one
                     // makes directory offset plus size stop one byte into the end record.
                     const auto size_at = FindBytes(d, kEndSig) + 12;
                     Put32(d, size_at, Get32(d, size_at) + 1);
                     d += "0123456789";
                   },
                   48},
        DamageCase{"directory_cut_off",
                   [](std::string& d) { d.resize(FindBytes(d, kCentralSig) + 60); }, 48},
        DamageCase{"bytes_missing_inside_directory",
                   [](std::string& d) { d.erase(FindBytes(d, kCentralSig) + 10, 7); }, 48},
        DamageCase{"directory_overwritten",
                   [](std::string& d) {
                     // Every byte from the first directory header up to, not including, the end
                     // record becomes 'X', so the end record survives but points at no valid
                     // header.
                     const auto at = FindBytes(d, kCentralSig);
                     const auto end = FindBytes(d, kEndSig);
                     for (auto i = at; i < end; ++i) d[i] = 'X';
                   },
                   48},
        DamageCase{"entry_count_beyond_the_file",
                   [](std::string& d) { Put16(d, FindBytes(d, kEndSig) + 10, 60000); }, 0},
        DamageCase{"name_length_beyond_the_file",
                   [](std::string& d) {
                     // Offset 28 of the last directory header is its file name length; 0xFFFF
                     // makes the name run past the end of the file, which a strict open meets as a
                     // stream read error.
                     const auto last = d.rfind(kCentralSig);
                     Put16(d, last + 28, 0xFFFF);
                   },
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither file has a usable end record: 5000 bytes of text, and a file holding only the four-byte
// end signature, shorter than the 22-byte record. Strict opening gives 48 and tolerant opening 35
// for both.
TEST(DamagedArchive, FileWithoutAnyZipRecord) {
  ScratchDir dir;
  dir.Write("text.zip", std::string(5000, 't'));
  dir.Write("tiny.zip", "PK\x05\x06");
  for (const char* name : {"text.zip", "tiny.zip"}) {
    for (const bool corrupted : {false, true}) {
      ZipArchiver archiver;
      archiver.SetOpenCorruptedArchives(corrupted);
      archiver.SetFileName(dir.U16(name));
      try {
        archiver.OpenArchive(kReadOnly);
        FAIL() << name << " opened";
      } catch (const ArchiveError& e) {
        EXPECT_EQ(e.NativeError(), corrupted ? 35 : 48) << name;
      }
    }
  }
}

// A failure that is not damage, here memory running out while the directory is read, reaches
// the caller: it is no reason to rebuild the directory from the local headers.
TEST(DamagedArchive, FailureOtherThanDamageIsNotTakenForDamage) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q -r out.zip a.txt docs", dir.path());
  const std::string data = ReadFile(dir / "out.zip");
  // Reads normally, except that a Read starting exactly at at_ throws std::bad_alloc instead of
  // reading.
  class FailingAt final : public platform::MemoryStream {
   public:
    FailingAt(const std::string& data, std::int64_t at)
        : MemoryStream(std::vector<unsigned char>(data.begin(), data.end())), at_(at) {}
    std::size_t Read(void* buffer, std::size_t count) override {
      if (Position() == at_) throw std::bad_alloc();
      return MemoryStream::Read(buffer, count);
    }

   private:
    std::int64_t at_;
  };
  // The throw is set at the first central directory header, so it fires when reading reaches the
  // directory.
  FailingAt stream(data, static_cast<std::int64_t>(FindBytes(data, kCentralSig)));
  ZipArchiver archiver;
  archiver.SetOpenCorruptedArchives(true);
  // Even with OpenCorruptedArchives on, the bad_alloc must reach the caller unchanged instead of
  // starting a rebuild.
  EXPECT_THROW(archiver.OpenArchive(stream, false), std::bad_alloc);
  EXPECT_FALSE(archiver.Active());
}

// The end record escapes its offset, so the Zip64 records must be there.
TEST(DamagedArchive, Zip64LocatorWithoutItsRecordFailsEitherWay) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q out.zip a.txt", dir.path());
  std::string data = ReadFile(dir / "out.zip");
  const auto end = FindBytes(data, kEndSig);
  // A 20-byte Zip64 locator: signature, disk number, the eight-byte offset of the Zip64 end record
  // and the disk count, all zero except the offset.
  std::string locator("PK\x06\x07", 4);
  locator += std::string(16, '\0');
  Put32(locator, 8, 3);  // points into the first local header
  // The end record's directory offset, at 16, becomes 0xFFFFFFFF so Zip64 records are required;
  // this is written before the insert, while end still marks the record.
  Put32(data, end + 16, 0xFFFFFFFF);
  // Inserted right before the end record, where a locator stands, which moves the end record on by
  // 20 bytes.
  data.insert(end, locator);
  WriteFile(dir / "out.zip", data);
  for (const bool corrupted : {false, true}) {
    ZipArchiver archiver;
    archiver.SetOpenCorruptedArchives(corrupted);
    archiver.SetFileName(dir.U16("out.zip"));
    try {
      archiver.OpenArchive(kReadOnly);
      FAIL() << "opened";
    } catch (const ArchiveError& e) {
      // Both settings give 40: a missing Zip64 record is not made up for from the local headers.
      EXPECT_EQ(e.NativeError(), 40);
    }
  }
}

// Strictly refused by the sum of sizes; tolerated, the directory is loaded as it stands unless
// the size now makes the entry's bytes run over the entries after it (refused as overlapping).
TEST(DamagedArchive, SizesAddingUpBeyondTheFile) {
  ScratchDir dir;
  dir.MakeTree();
  // Two file entries and no folder entry, since only docs/b.txt is named from docs.
  MustRun("zip -q -r plain.zip a.txt docs/b.txt", dir.path());
  const std::string plain = ReadFile(dir / "plain.zip");
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "last entry" : "first entry");
    std::string data = plain;
    const auto entry = last ? data.rfind(kCentralSig) : FindBytes(data, kCentralSig);
    // Offset 20 of a directory header is the compressed size; 0x7FFFFFF0 puts the sum of sizes far
    // past the end of this small file.
    Put32(data, entry + 20, 0x7FFFFFF0);
    WriteFile(dir / "out.zip", data);
    ZipArchiver strict;
    strict.SetOpenCorruptedArchives(false);
    strict.SetFileName(dir.U16("out.zip"));
    try {
      strict.OpenArchive(kReadOnly);
      FAIL() << "opened";
    } catch (const ArchiveError& e) {
      // Both the native error and the error code are checked for the strict refusal.
      EXPECT_EQ(e.NativeError(), 57);
      EXPECT_EQ(e.ErrorCode(), 27);
    }
    ZipArchiver lenient;
    // An enlarged last entry runs only toward the directory and is kept as written; an enlarged
    // first entry runs over the second entry's bytes and is refused with 71. This archiver keeps
    // its default setting.
    if (last) {
      const ArchiveView view = EngineView(lenient, dir / "out.zip");
      ASSERT_EQ(view.entries.size(), 2u);
      EXPECT_EQ(view.entries[1].compressed, 0x7FFFFFF0u);
    } else {
      lenient.SetFileName(dir.U16("out.zip"));
      try {
        lenient.OpenArchive(kReadOnly);
        FAIL() << "opened";
      } catch (const ArchiveError& e) {
        EXPECT_EQ(e.NativeError(), 71);
      }
    }
  }
}

// zipfile itself takes the signature in the comment for the record, so the expected view
// comes from the same archive without its comment.
TEST(DamagedArchive, CommentHoldingTheEndSignatureIsNotTakenForTheRecord) {
  ScratchDir dir;
  MustRunPython(
      "import zipfile\n"
      "for name, comment in (('plain.zip', b''), ('out.zip', b'PK\\x05\\x06' + b'\\x00' * 30)):\n"
      "  with zipfile.ZipFile(name, 'w') as z:\n"
      "    z.writestr(zipfile.ZipInfo('a.txt', (2020, 1, 2, 3, 4, 6)), 'x')\n"
      "    z.comment = comment\n",
      dir.path());
  ArchiveView expected = PythonView(dir / "plain.zip");
  // The comment as the script wrote it: the four signature bytes, then 30 zeros.
  expected.comment = std::string("PK\x05\x06", 4) + std::string(30, '\0');
  // The engine must take the real end record and keep the signature bytes as comment text.
  EXPECT_EQ(EngineView(dir / "out.zip"), expected);
}

class StubbedArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeTree();
    // A stub of 4096 'S' bytes goes before an ordinary archive whose offsets still count from the
    // archive's own start.
    MustRun(
        "zip -q -r plain.zip a.txt docs && head -c 4096 /dev/zero | tr '\\0' S > stub.bin"
        " && cat stub.bin plain.zip > out.zip",
        dir_.path());
    plain_ = PythonView(dir_ / "plain.zip");
  }
  // Opens out.zip with default settings and returns the stub size its directory handle reports.
  std::int64_t StubSize() {
    ZipArchiver archiver;
    archiver.SetFileName(dir_.U16("out.zip"));
    archiver.OpenArchive(kReadOnly);
    return archiver.DMHandle()->StubSize();
  }
  ScratchDir dir_;
  ArchiveView plain_;
};

TEST_F(StubbedArchive, UnadjustedOffsetsOfFilesMoveByTheStub) {
  EXPECT_EQ(StubSize(), 4096);
  const ArchiveView view = EngineView(dir_ / "out.zip");
  ASSERT_EQ(view.entries.size(), plain_.entries.size());
  for (std::size_t i = 0; i < view.entries.size(); ++i) {
    const bool folder = view.entries[i].name.ends_with('/');
    // Folder entries keep their stored offsets.
    EXPECT_EQ(view.entries[i].offset, plain_.entries[i].offset + (folder ? 0 : 4096))
        << view.entries[i].name;
  }
}

TEST_F(StubbedArchive, AdjustedOffsetsStayAsStored) {
  // zip -A rewrites out.zip's offsets to count from the start of the file, stub included; the stub
  // still measures 4096, and the engine and Python must read the same offsets.
  MustRun("zip -q -A out.zip", dir_.path());
  EXPECT_EQ(StubSize(), 4096);
  EXPECT_EQ(EngineView(dir_ / "out.zip"), PythonView(dir_ / "out.zip"));
}

TEST(StubbedEmptyArchive, EverythingBeforeTheEndRecordIsStub) {
  ScratchDir dir;
  // The empty archive is a bare end record written after 100 'S' bytes, so all 100 bytes before it
  // count as stub.
  MustRunPython(
      "import zipfile\n"
      "with open('out.zip', 'wb') as f:\n"
      "  f.write(b'S' * 100)\n"
      "  zipfile.ZipFile(f, 'w').close()\n",
      dir.path());
  ZipArchiver archiver;
  archiver.SetFileName(dir.U16("out.zip"));
  archiver.OpenArchive(kReadOnly);
  EXPECT_EQ(archiver.DMHandle()->StubSize(), 100);
  EXPECT_EQ(archiver.DMHandle()->CDir.Count(), 0);
}

}  // namespace
}  // namespace qm::archive::testing
