// Every record and extra block the engine writes, encoded with distinct field values and
// compared with the bytes Python's struct.pack makes from the layouts of the format documents
// (PKWARE's APPNOTE, the WinZip AES description, Info-ZIP's extra field list). A field put at
// the wrong offset or with the wrong width shows as a row whose bytes differ.
#include <gtest/gtest.h>

#include <sstream>

#include "archive/format/records.h"
#include "fixture_tools.h"

namespace qm::archive::testing {
namespace {

// One record's bytes as the engine encodes them, beside a Python expression that must produce the
// same bytes. name labels the row when they differ.
struct Row {
  std::string name;
  std::vector<std::uint8_t> engine;
  std::string python;  // an expression giving the expected bytes
};

template <typename Record>
std::vector<std::uint8_t> Encode(const Record& record) {
  std::vector<std::uint8_t> bytes;
  ByteWriter out(bytes);
  record.EncodeTo(out);
  return bytes;
}

std::vector<std::uint8_t> EncodeBlock(const ExtraFieldDataBlock& block) {
  std::vector<std::uint8_t> bytes;
  ByteWriter out(bytes);
  // The block goes in as a one-element list, so the extra-field encoder writes the 2-byte header
  // ID and 2-byte size before the data. The Python rows include both.
  EncodeExtraField({block}, out);
  return bytes;
}

// Only the fields marked present are written, so dataSize is taken from what EncodeTo produced.
// That is 8 bytes per 64-bit value and 4 for the disk number: all four give 28, the offset alone
// gives 8.
ExtraFieldDataBlock Zip64Block(const Zip64ExtendedInfo& info, Zip64Fields present) {
  ExtraFieldDataBlock block;
  block.headerID = Zip64ExtendedInfo::kHeaderID;
  ByteWriter out(block.data);
  info.EncodeTo(out, present);
  block.dataSize = static_cast<std::uint16_t>(block.data.size());
  return block;
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  ZipLocalHeader local;
  // Each field gets a different value, so two swapped fields, or one written at the wrong width,
  // change the bytes.
  local.extractVersion = 20;
  local.genPurposeFlag = 0x0809;
  local.compMethod = 8;
  local.lastModTime = 0x6000;
  local.lastModDate = 0x5A21;
  local.crc32 = 0xDEADBEEF;
  local.compSize = 0x01020304;
  local.unCompSize = 0x0A0B0C0D;
  local.nameLength = 11;
  local.extraLength = 24;
  rows.push_back({"local header", Encode(local),
                  "struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0x0809, 8, 0x6000, 0x5A21, "
                  "0xDEADBEEF, 0x01020304, 0x0A0B0C0D, 11, 24)"});

  // The descriptor is encoded with its signature in front of the CRC, compressed size and
  // uncompressed size.
  rows.push_back({"data descriptor", Encode(ZipDataDescriptor{sig::kDataDescriptor, 7, 8, 9}),
                  "struct.pack('<IIII', 0x08074B50, 7, 8, 9)"});

  // The central entry copies the local header's shared fields, so its expected bytes repeat 20,
  // 0x0809, 8 and so on through 11, 24. The 0xFFFF disk and 0xFFFFFFFF offset must be written as
  // given.
  ZipCentralDir cd = CentralDirFromLocal(local);
  cd.versionMadeBy = 0x0314;
  cd.commentLength = 3;
  cd.diskNumberStart = 0xFFFF;
  cd.internalAttr = 1;
  cd.externalAttr = 0x81A40020;
  cd.relOffsetLH = 0xFFFFFFFF;
  rows.push_back({"central directory entry", Encode(cd),
                  "struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 0x0314, 20, 0x0809, 8, 0x6000, "
                  "0x5A21, 0xDEADBEEF, 0x01020304, 0x0A0B0C0D, 11, 24, 3, 0xFFFF, 1, 0x81A40020, "
                  "0xFFFFFFFF)"});

  ZipCentralDirEnd end;
  end.diskNumber = 1;
  end.startDiskNumber = 2;
  end.entriesOnDisk = 3;
  end.entriesCentralDir = 4;
  end.centralDirSize = 0x11223344;
  end.offsetStartDir = 0x55667788;
  end.commentLength = 9;
  rows.push_back({"end record", Encode(end),
                  "struct.pack('<IHHHHIIH', 0x06054B50, 1, 2, 3, 4, 0x11223344, 0x55667788, 9)"});

  Zip64CentralDirEnd end64;
  end64.diskNumber = 5;
  end64.startDiskNumber = 6;
  end64.entriesOnDisk = 0x100000001;
  end64.entriesCentralDir = 0x100000002;
  end64.centralDirSize = 0x200000003;
  end64.offsetStartDir = 0x300000004;
  // No field set here supplies 44 or the two 45s; the encoder fills them. 44 is the 56-byte fixed
  // record minus its 4-byte signature and 8-byte size field. Counts above 32 bits show whether
  // 8-byte widths are kept.
  rows.push_back({"Zip64 end record", Encode(end64),
                  "struct.pack('<IQHHIIQQQQ', 0x06064B50, 44, 45, 45, 5, 6, 0x100000001, "
                  "0x100000002, 0x200000003, 0x300000004)"});

  rows.push_back(
      {"Zip64 end locator",
       Encode(Zip64CentralDirEndLocator{sig::kZip64CentralDirEndLocator, 7, 0x123456789A, 8}),
       "struct.pack('<IIQI', 0x07064B50, 7, 0x123456789A, 8)"});

  const Zip64ExtendedInfo info{.uncompSize = 0x1111111111,
                               .compSize = 0x2222222222,
                               .relOffsetLH = 0x3333333333,
                               .diskNumberStart = 0x44444444};
  rows.push_back({"Zip64 block, every value",
                  EncodeBlock(Zip64Block(info, {true, true, true, true})),
                  "struct.pack('<HHQQQI', 1, 28, 0x1111111111, 0x2222222222, 0x3333333333, "
                  "0x44444444)"});
  rows.push_back({"Zip64 block, offset alone", EncodeBlock(Zip64Block(info, {.relOffsetLH = true})),
                  "struct.pack('<HHQ', 1, 8, 0x3333333333)"});

  AesExtraField aes;
  aes.vendorVersion = 1;
  aes.strength = 3;
  aes.actualCompMethod = 8;
  // Only version, strength and the actual method are set. The size 7 and the 0x4541 vendor field
  // come from the encoder.
  rows.push_back({"WinZip AES block", EncodeBlock(MakeBlock(aes)),
                  "struct.pack('<HHHHBH', 0x9901, 7, 1, 0x4541, 3, 8)"});

  UnicodeExtendedInfo unicode;
  unicode.FName = u"Ω/ж.txt";
  // Size 8 + 14 is a 4-byte tag and a 4-byte count of UTF-16 units (7), then those 7 units at 2
  // bytes each.
  rows.push_back({"engine Unicode-name block", EncodeBlock(MakeBlock(unicode)),
                  "struct.pack('<HHII', 0x554E, 8 + 14, 0x5843554E, 7) + "
                  "'Ω/ж.txt'.encode('utf-16-le')"});

  InfoZipUnicodePath path;
  path.nameCrc32 = 0xCAFEBABE;
  path.utf8Name = "\xc3\xa9t\xc3\xa9";
  // The data size is 5 + the name's length: a version byte of 1 and the 4-byte name CRC, then the
  // UTF-8 name, 5 bytes for "été".
  rows.push_back({"Info-ZIP Unicode Path block", EncodeBlock(MakeBlock(path)),
                  "(lambda u: struct.pack('<HHBI', 0x7075, 5 + len(u), 1, 0xCAFEBABE) + u)"
                  "('été'.encode())"});

  ExtendedTimestamp local_times;
  // Flags 3 name the modification and access times, so the local form carries both: 1 + 4 + 4 = 9
  // bytes. The access time -1 is packed signed ('i').
  local_times.flags = 3;
  local_times.modTime = 1700000000;
  local_times.accessTime = -1;
  rows.push_back({"extended timestamp, local form", EncodeBlock(MakeBlock(local_times)),
                  "struct.pack('<HHBii', 0x5455, 9, 3, 1700000000, -1)"});
  ExtendedTimestamp central_times;
  // Flags 7 name three times, but the central form carries only the modification time: 1 + 4 = 5
  // bytes.
  central_times.flags = 7;
  central_times.modTime = 1700000000;
  rows.push_back({"extended timestamp, central form", EncodeBlock(MakeBlock(central_times)),
                  "struct.pack('<HHBi', 0x5455, 5, 7, 1700000000)"});

  NtfsTimes ntfs;
  ntfs.modTime = 0x01D7000000000001;
  ntfs.accessTime = 2;
  ntfs.createTime = 3;
  // 32 is the 4 reserved bytes, a 2-byte tag of 1 and a 2-byte size of 24, then three 8-byte
  // times.
  rows.push_back({"NTFS times block", EncodeBlock(MakeBlock(ntfs)),
                  "struct.pack('<HHIHHQQQ', 0x000A, 32, 0, 1, 24, 0x01D7000000000001, 2, 3)"});
  InfoZipUnixOld old_unix;
  old_unix.accessTime = 1600000000;
  old_unix.modTime = 1700000000;
  old_unix.uid = 1000;
  old_unix.gid = 100;
  // The local form takes 12 bytes: two 4-byte times, then the user and group IDs at 2 bytes each.
  rows.push_back({"old Info-ZIP Unix block, local form", EncodeBlock(MakeBlock(old_unix)),
                  "struct.pack('<HHIIHH', 0x5855, 12, 1600000000, 1700000000, 1000, 100)"});
  PkwareUnix pkware;
  pkware.accessTime = 1;
  pkware.modTime = 2;
  pkware.uid = 3;
  pkware.gid = 4;
  pkware.data = "target";
  // 12 fixed bytes plus the 6 of "target" give 18. The variable data follows the IDs unchanged.
  rows.push_back({"PKWARE Unix block", EncodeBlock(MakeBlock(pkware)),
                  "struct.pack('<HHIIHH', 0x000D, 18, 1, 2, 3, 4) + b'target'"});
  return rows;
}

// Two lowercase digits per byte, the same text Python's bytes.hex() prints.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(Layouts, EveryRecordAndBlockEncodesAsStructPackLaysItOut) {
  const std::vector<Row> rows = Rows();
  // All rows go into one script that prints one hex line per row in order, so line i is compared
  // with row i. A missing line leaves expected empty and fails that row.
  std::string program = "import struct\nfor b in [\n";
  for (const Row& row : rows) program += "  " + row.python + ",\n";
  program += "]:\n  print(b.hex())\n";
  ScratchDir dir;
  WriteFile(dir / "layouts.py", program);
  const CommandResult r = RunShell("python3 layouts.py", dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::istringstream lines(r.output);
  for (const Row& row : rows) {
    std::string expected;
    std::getline(lines, expected);
    EXPECT_EQ(Hex(row.engine), expected) << row.name;
  }
}

TEST(Layouts, BlocksDecodeBackToWhatWasEncoded) {
  ExtendedTimestamp central;
  central.flags = 7;
  central.modTime = 42;
  const auto block = MakeBlock(central);
  ByteReader in(block.data);
  ExtendedTimestamp back;
  ASSERT_TRUE(back.DecodeFrom(in));
  // The central form names three times and carries one: only that one is taken.
  EXPECT_EQ(back.modTime, 42);
  EXPECT_FALSE(back.accessTime.has_value());
  // Re-encoding what was decoded must give the same bytes, flags 7 included.
  EXPECT_EQ(MakeBlock(back), block);

  InfoZipUnicodePath path;
  path.nameCrc32 = 99;
  path.utf8Name = "x";
  const auto path_block = MakeBlock(path);
  ByteReader path_in(path_block.data);
  InfoZipUnicodePath path_back;
  ASSERT_TRUE(path_back.DecodeFrom(path_in));
  EXPECT_EQ(path_back.utf8Name, "x");
  EXPECT_EQ(path_back.nameCrc32, 99u);
  // Three bytes cannot hold the version byte and the 4-byte CRC, so decoding must fail.
  ByteReader too_short(path_block.data.data(), 3);
  EXPECT_FALSE(InfoZipUnicodePath{}.DecodeFrom(too_short));
}

TEST(Layouts, TimeBlocksDecodeWhatTheyHoldAndRefuseWhatIsCut) {
  // NTFS: an attribute of another tag is passed over; one cut short or missing gives nothing.
  const std::vector<std::uint8_t> ntfs = {0, 0, 0,  0,              // reserved
                                          2, 0, 2,  0, 0xAA, 0xBB,  // tag 2, 2 bytes
                                          1, 0, 24, 0, 9,    0,    0, 0,
                                          0, 0, 0,  0,                     // tag 1: mtime 9
                                          8, 0, 0,  0, 0,    0,    0, 0,   // atime 8
                                          7, 0, 0,  0, 0,    0,    0, 0};  // ctime 7
  ByteReader in(ntfs);
  NtfsTimes times;
  ASSERT_TRUE(times.DecodeFrom(in));
  EXPECT_EQ(times.modTime, 9u);
  EXPECT_EQ(times.accessTime, 8u);
  EXPECT_EQ(times.createTime, 7u);
  // A cut at 4 leaves only the reserved bytes, 9 stops inside tag 2's data, and one byte short
  // truncates the creation time.
  for (std::size_t cut : {std::size_t{4}, std::size_t{9}, ntfs.size() - 1}) {
    ByteReader short_in(ntfs.data(), cut);
    EXPECT_FALSE(NtfsTimes{}.DecodeFrom(short_in)) << cut;
  }

  // The old Unix block: IDs only when both are there; PKWARE's: its variable data kept.
  const std::vector<std::uint8_t> unix_times = {1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 6, 0, 'x'};
  // 8 bytes hold the two times, 10 add a lone user ID, 12 both IDs; only at 12 are IDs set.
  for (std::size_t size : {std::size_t{8}, std::size_t{10}, std::size_t{12}}) {
    ByteReader old_in(unix_times.data(), size);
    InfoZipUnixOld old;
    ASSERT_TRUE(old.DecodeFrom(old_in)) << size;
    EXPECT_EQ(old.modTime, 2u);
    EXPECT_EQ(old.uid.has_value(), size == 12) << size;
  }
  // Seven bytes cut the modification time short.
  ByteReader old_short(unix_times.data(), 7);
  EXPECT_FALSE(InfoZipUnixOld{}.DecodeFrom(old_short));
  // The same 13 bytes read as PKWARE's block: 12 fixed bytes, then 'x' as its data. Cutting to 11
  // truncates the group ID, so decoding fails.
  ByteReader pk_in(unix_times);
  PkwareUnix pkware;
  ASSERT_TRUE(pkware.DecodeFrom(pk_in));
  EXPECT_EQ(pkware.gid, 6u);
  EXPECT_EQ(pkware.data, "x");
  ByteReader pk_short(unix_times.data(), 11);
  EXPECT_FALSE(PkwareUnix{}.DecodeFrom(pk_short));
}

}  // namespace
}  // namespace qm::archive::testing
