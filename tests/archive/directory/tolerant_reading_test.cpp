// Archives that every other reader takes although they are not laid out by the book: bytes
// behind the end record, a Zip64 locator's signature standing there by chance, sizes and
// offsets that hold 0xFFFFFFFF as a plain number. What is truly inconsistent is still refused.
#include <gtest/gtest.h>

#include <functional>

#include "archive/archive_error.h"
#include "fixture_tools.h"

namespace qm::archive::testing {
namespace {

constexpr std::uint16_t kReadOnly = 0x0040;
const std::string kEndSig("PK\x05\x06", 4);

void Put16(std::string& data, std::size_t at, std::uint16_t v) {
  data[at] = static_cast<char>(v);
  data[at + 1] = static_cast<char>(v >> 8);
}
std::uint32_t Get32(const std::string& data, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
  return v;
}
void Put32(std::string& data, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (8 * i));
}

// Opens strictly (damage refused) and tests every item; the native error when either fails,
// 0 when the archive opens and tests whole.
int OpenAndTest(ZipArchiver& archiver, const ScratchDir& dir, const std::string& name) {
  archiver.SetOpenCorruptedArchives(false);
  archiver.SetFileName(dir.U16(name));
  try {
    archiver.OpenArchive(kReadOnly);
    archiver.TestFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  } catch (const ArchiveError& e) {
    return e.NativeError();
  }
  return archiver.LastRunComplete() ? 0 : -1;
}

struct TrailingCase {
  const char* name;
  std::function<void(std::string&)> change;
  int native_error;  // 0: read as the archive without the trailing bytes
  const char* comment = "";
};

TEST(TrailingBytes, AreToleratedWhereTheDirectoryChecksOut) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q -r plain.zip a.txt docs", dir.path());
  const ArchiveView intact = PythonView(dir / "plain.zip");
  const std::string plain = ReadFile(dir / "plain.zip");
  // A signing tool's block: its own magic, then bytes that hold an end signature of no
  // archive (its directory would start inside the data).
  std::string signature_block = "APK Sig Block 42";
  signature_block += kEndSig + std::string("\x00\x00\x00\x00\x01\x00\x01\x00", 8) +
                     std::string("\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00", 10) +
                     std::string(40, '\x5A');
  const TrailingCase cases[] = {
      {"padding with zeros", [](std::string& d) { d += std::string(4096, '\0'); }, 0},
      {"comment length one short",
       [](std::string& d) {
         d += "a comment";
         Put16(d, d.rfind(kEndSig) + 20, 8);
       },
       0, "a commen"},
      {"appended signature block", [&](std::string& d) { d += signature_block; }, 0},
      {"text appended after a comment",
       [](std::string& d) {
         d += "kept";
         Put16(d, d.rfind(kEndSig) + 20, 4);
         d += "\nsigned-by: someone\n";
       },
       0, "kept"},
      // The directory is not where the record says: no reader can trust that record.
      {"trailing bytes and a directory size that misses",
       [](std::string& d) {
         const auto size_at = d.rfind(kEndSig) + 12;
         Put32(d, size_at, Get32(d, size_at) + 1);
         d += "junk";
       },
       48},
      // A comment longer than what follows: the archive was cut.
      {"comment running past the end",
       [](std::string& d) {
         d += "short";
         Put16(d, d.rfind(kEndSig) + 20, 9);
       },
       48},
  };
  for (const TrailingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = plain;
    c.change(data);
    WriteFile(dir / "out.zip", data);
    ZipArchiver archiver;
    EXPECT_EQ(OpenAndTest(archiver, dir, "out.zip"), c.native_error);
    if (c.native_error != 0) continue;
    ArchiveView expected = intact;
    expected.comment = c.comment;
    EXPECT_EQ(EngineView(dir / "out.zip"), expected);
  }
}

// The last entry's comment ends in the bytes of a Zip64 locator, which puts them right before
// the end record. The end record has no escape, so nothing calls for Zip64 records: the locator
// is passed by unless the record it points at agrees.
TEST(Zip64Locator, StandingThereByChanceIsNotFollowed) {
  ScratchDir dir;
  MustRunPython(
      "import struct, zipfile\n"
      "locator = struct.pack('<IIQI', 0x07064B50, 0, 0, 1)\n"
      "with zipfile.ZipFile('out.zip', 'w') as z:\n"
      "  z.writestr(zipfile.ZipInfo('a.txt', (2020, 1, 2, 3, 4, 6)), 'first')\n"
      "  info = zipfile.ZipInfo('b.txt', (2020, 1, 2, 3, 4, 6))\n"
      "  info.comment = b'ends like a locator: ' + locator\n"
      "  z.writestr(info, 'second')\n",
      dir.path());
  ZipArchiver archiver;
  EXPECT_EQ(OpenAndTest(archiver, dir, "out.zip"), 0);
  EXPECT_FALSE(archiver.DMHandle()->Zip64());
  EXPECT_EQ(EngineView(dir / "out.zip"), PythonView(dir / "out.zip"));
}

// Zip64 end records behind an archive whose end record needs none (some writers always add
// them): they agree with the end record and are followed.
TEST(Zip64Locator, IsFollowedWhenItsRecordAgrees) {
  ScratchDir dir;
  MustRunPython(
      "import struct, zipfile\n"
      "with zipfile.ZipFile('plain.zip', 'w') as z:\n"
      "  z.writestr(zipfile.ZipInfo('a.txt', (2020, 1, 2, 3, 4, 6)), 'first')\n"
      "  z.writestr(zipfile.ZipInfo('b.txt', (2020, 1, 2, 3, 4, 6)), 'second')\n"
      "d = open('plain.zip', 'rb').read()\n"
      "end = d.rfind(b'PK\\x05\\x06')\n"
      "_, _, _, _, n, size, offset, _ = struct.unpack('<IHHHHIIH', d[end:end + 22])\n"
      "record = struct.pack('<IQHHIIQQQQ', 0x06064B50, 44, 45, 45, 0, 0, n, n, size, offset)\n"
      "locator = struct.pack('<IIQI', 0x07064B50, 0, end, 1)\n"
      "open('out.zip', 'wb').write(d[:end] + record + locator + d[end:])\n",
      dir.path());
  ZipArchiver archiver;
  EXPECT_EQ(OpenAndTest(archiver, dir, "out.zip"), 0);
  EXPECT_TRUE(archiver.DMHandle()->Zip64());
  EXPECT_EQ(EngineView(dir / "out.zip"), PythonView(dir / "plain.zip"));
}

// 0xFFFFFFFF in a size or offset is a marker only when a Zip64 block gives the real value.
// The archives are sparse files of 4 GiB: a stored item of 4 GiB - 1 bytes, and an item whose
// local header lies at offset 4 GiB - 1, behind such a stored item.
TEST(EscapeValues, WithoutAZip64BlockAreTheNumbersThemselves) {
  ScratchDir dir;
  MustRunPython(
      "import struct, zlib\n"
      "def local(name, size, crc):\n"
      "  return struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0x5121, crc, size, size,"
      " len(name), 0) + name\n"
      "def central(name, size, crc, offset):\n"
      "  return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 0, 0, 0x5121, crc,"
      " size, size, len(name), 0, 0, 0, 0, 0x20, offset) + name\n"
      // The directory lies beyond 4 GiB: the end records give its offset in Zip64 form.
      "def finish(f, entries):\n"
      "  start = f.tell()\n"
      "  d = b''.join(entries)\n"
      "  n = len(entries)\n"
      "  f.write(d)\n"
      "  record = f.tell()\n"
      "  f.write(struct.pack('<IQHHIIQQQQ', 0x06064B50, 44, 45, 45, 0, 0, n, n, len(d), start))\n"
      "  f.write(struct.pack('<IIQI', 0x07064B50, 0, record, 1))\n"
      "  f.write(struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, n, n, len(d), 0xFFFFFFFF, 0))\n"
      "big = 0xFFFFFFFF\n"
      "zero_crc = 0xD7978EEB\n"  // CRC-32 of 4 GiB - 1 zero bytes, not checked here
      "with open('size.zip', 'wb') as f:\n"
      "  f.write(local(b'big.bin', big, zero_crc))\n"
      "  f.seek(big, 1)\n"
      "  finish(f, [central(b'big.bin', big, zero_crc, 0)])\n"
      "with open('offset.zip', 'wb') as f:\n"
      "  filler = big - 30 - 10\n"
      "  f.write(local(b'filler.bin', filler, 0))\n"
      "  f.seek(filler, 1)\n"
      "  assert f.tell() == big\n"
      "  f.write(local(b'small.txt', 5, zlib.crc32(b'small')) + b'small')\n"
      "  finish(f, [central(b'filler.bin', filler, 0, 0),"
      " central(b'small.txt', 5, zlib.crc32(b'small'), big)])\n",
      dir.path());

  const ArchiveView size = EngineView(dir / "size.zip");
  ASSERT_EQ(size.entries.size(), 1u);
  EXPECT_EQ(size.entries[0].size, 0xFFFFFFFFu);
  EXPECT_EQ(size.entries[0].compressed, 0xFFFFFFFFu);
  EXPECT_EQ(size, PythonView(dir / "size.zip"));

  ZipArchiver archiver;
  archiver.SetOpenCorruptedArchives(false);
  archiver.SetFileName(dir.U16("offset.zip"));
  archiver.OpenArchive(kReadOnly);
  ASSERT_EQ(archiver.DMHandle()->CDir.Count(), 2);
  EXPECT_EQ(archiver.DMHandle()->CDir.GetItem(1).LocalHeaderOffset(), 0xFFFFFFFFu);
  std::u16string text;
  archiver.ExtractToString(u"small.txt", text);
  EXPECT_EQ(text, u"small");
}

}  // namespace
}  // namespace qm::archive::testing
