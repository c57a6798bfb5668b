// The record writers on their own: an entry's old record copied from the tail of a cut archive
// keeps its bytes (data descriptor included) and gets its new offset; a renamed one gets the
// new name and name blocks and keeps its other blocks; an old record not where the directory
// says is refused before anything is written; offsets go into Zip64 form exactly where the
// 32-bit field cannot hold them; lengths the 16-bit fields cannot count are refused.
#include "archive/writing/record_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_error.h"
#include "archive/format/byte_reader.h"
#include "platform/memory_stream.h"

namespace qm::archive::testing {
namespace {

// Where the tail starts in the old archive: its byte 0 is the archive's byte kCut.
constexpr std::int64_t kCut = 1000;
constexpr std::uint32_t kCrc = 0x1234ABCD;

ExtraFieldDataBlock Block(std::uint16_t id, const std::string& data) {
  return {id, static_cast<std::uint16_t>(data.size()), {data.begin(), data.end()}};
}

// An Info-ZIP timestamp block: kept byte for byte wherever the record goes.
const ExtraFieldDataBlock kTimestamp = Block(extra_id::kExtendedTimestamp, "\x01\x10\x20\x30\x40");

struct LocalRecord {
  std::string name;
  std::uint16_t flags = 0;
  std::vector<ExtraFieldDataBlock> blocks;
  std::string data;
  std::string descriptor;

  ZipLocalHeader Header() const {
    ZipLocalHeader header;
    header.extractVersion = 20;
    header.genPurposeFlag = flags;
    header.lastModTime = 0x6000;
    header.lastModDate = 0x5821;
    header.crc32 = kCrc;
    header.compSize = static_cast<std::uint32_t>(data.size());
    header.unCompSize = static_cast<std::uint32_t>(data.size());
    header.nameLength = static_cast<std::uint16_t>(name.size());
    header.extraLength = static_cast<std::uint16_t>(ExtraFieldLength(blocks));
    return header;
  }
  std::string Bytes() const {
    std::vector<std::uint8_t> out;
    ByteWriter writer(out);
    Header().EncodeTo(writer);
    writer.Bytes(name);
    EncodeExtraField(blocks, writer);
    writer.Bytes(data);
    writer.Bytes(descriptor);
    return {out.begin(), out.end()};
  }
};

std::string Le32(std::uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// A tail of three records with the one under test in the middle, so that a copy that takes a
// byte too many or too few shows in the neighbours' bytes.
struct Tail {
  std::string before;
  std::string record;
  std::string after;
  platform::MemoryStream stream;

  explicit Tail(const LocalRecord& middle, bool last = false)
      : before(LocalRecord{"first.txt", 0, {}, "first data", ""}.Bytes()),
        record(middle.Bytes()),
        after(last ? "" : LocalRecord{"third.txt", 0, {}, "third data", ""}.Bytes()) {
    const std::string all = before + record + after;
    stream.Data().assign(all.begin(), all.end());
  }
  // The directory's entry for the middle record.
  DirItem Entry(const LocalRecord& middle) const {
    DirItem item;
    item.Name = u"b.txt";
    item.CentralDir.genPurposeFlag = middle.flags;
    item.CentralDir.crc32 = kCrc;
    item.CentralDir.compSize = static_cast<std::uint32_t>(middle.data.size());
    item.CentralDir.unCompSize = static_cast<std::uint32_t>(middle.data.size());
    item.CentralDir.relOffsetLH = static_cast<std::uint32_t>(kCut + before.size());
    return item;
  }
};

// The new archive so far: the records before; the copy goes at its end.
struct NewArchive {
  platform::MemoryStream stream;
  NewArchive() {
    const std::string head = "records written before the copy";
    stream.WriteBuffer(head.data(), head.size());
  }
};

std::string Written(const platform::MemoryStream& archive, std::size_t from) {
  return archive.ToString().substr(from);
}

TEST(CopyItemRecord, ARecordKeepsItsBytesWithItsDescriptorAndGetsItsNewOffset) {
  const std::string data = "the entry's data, stored";
  const std::string sizes = Le32(static_cast<std::uint32_t>(data.size()));
  const std::string sizes64 = sizes + std::string(4, '\0') + sizes + std::string(4, '\0');
  struct Case {
    const char* what;
    std::uint16_t flags;
    std::vector<ExtraFieldDataBlock> blocks;
    std::string descriptor;
    bool last = false;
    bool zip64 = false;
  };
  const Case cases[] = {
      {"no descriptor", 0, {kTimestamp}, ""},
      {"a signed descriptor", gpf::kDataDescriptor, {}, "PK\x07\x08" + Le32(kCrc) + sizes + sizes},
      {"a descriptor without signature", gpf::kDataDescriptor, {}, Le32(kCrc) + sizes + sizes},
      {"a Zip64 descriptor after a Zip64 local header",
       gpf::kDataDescriptor,
       {Block(extra_id::kZip64, std::string(16, '\0'))},
       "PK\x07\x08" + Le32(kCrc) + sizes64,
       false,
       true},
      {"a descriptor without signature that ends the tail",
       gpf::kDataDescriptor,
       {},
       Le32(kCrc) + sizes + sizes,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LocalRecord middle{"b.txt", c.flags, c.blocks, data, c.descriptor};
    Tail tail(middle, c.last);
    DirItem item = tail.Entry(middle);
    if (c.zip64) {
      item.CentralDir.unCompSize = kEscape32;
      item.EditRecord().Zip64ExtInfo.uncompSize = data.size();
    }
    const DirItem old = item;
    NewArchive made;
    platform::MemoryStream& archive = made.stream;
    const auto at = static_cast<std::size_t>(archive.Position());
    CopyItemRecord(item, old, false, tail.stream, kCut, archive, RecordSettings{}, u"Packer");
    EXPECT_EQ(Written(archive, at), tail.record);
    EXPECT_EQ(item.LocalHeaderOffset(), at);
    // An entry whose sizes are in Zip64 form has its offset there too.
    EXPECT_EQ(item.CentralDir.relOffsetLH == kEscape32, c.zip64);
    EXPECT_EQ(archive.Position(), archive.Size());
  }
}

TEST(CopyItemRecord, ARenamedRecordGetsTheNewNameAndNameBlocksAndKeepsTheRest) {
  const std::string data = "renamed entry's data";
  const std::string descriptor = "PK\x07\x08" + Le32(kCrc) + std::string(8, '\x14');
  // The old record: a UTF-8 name and Info-ZIP's block for it, now stale.
  const LocalRecord middle{"b.txt",
                           gpf::kUtf8 | gpf::kDataDescriptor,
                           {Block(extra_id::kInfoZipUnicodePath, "\x01stale"), kTimestamp},
                           data,
                           descriptor};
  struct Case {
    const char* what;
    std::u16string name;
    std::string bytes;  // empty: whatever the OEM page makes of it
    bool utf8;
    bool unicode_path_block;
    bool code_page_names = false;
  };
  const Case cases[] = {
      {"plain ASCII", u"renamed.txt", "renamed.txt", false, false},
      {"beyond the code pages: UTF-8", u"\u65b0.txt", "\xe6\x96\xb0.txt", true, false},
      {"any other letter: UTF-8", u"\u20ac.txt", "\xe2\x82\xac.txt", true, false},
      {"code-page names, a letter the OEM page lacks: Info-ZIP's block carries it", u"\u20ac.txt",
       "", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tail tail(middle);
    DirItem item = tail.Entry(middle);
    item.EditRecord().ExtraFields = middle.blocks;
    const DirItem old = item;
    item.Name = c.name;
    NewArchive made;
    platform::MemoryStream& archive = made.stream;
    const auto at = static_cast<std::size_t>(archive.Position());
    CopyItemRecord(item, old, true, tail.stream, kCut, archive,
                   RecordSettings{.code_page_names = c.code_page_names}, u"Packer");
    EXPECT_EQ(item.LocalHeaderOffset(), at);

    const std::string written = Written(archive, at);
    ASSERT_GE(written.size(), ZipLocalHeader::kEncodedLength);
    ByteReader in(reinterpret_cast<const std::uint8_t*>(written.data()), written.size());
    ZipLocalHeader header;
    header.DecodeFrom(in);
    ZipLocalHeader expected = middle.Header();
    expected.genPurposeFlag =
        static_cast<std::uint16_t>(gpf::kDataDescriptor | (c.utf8 ? gpf::kUtf8 : 0));
    EXPECT_EQ(header.genPurposeFlag, expected.genPurposeFlag);
    EXPECT_EQ(header.crc32, expected.crc32);
    EXPECT_EQ(header.compSize, expected.compSize);
    EXPECT_EQ(header.lastModDate, expected.lastModDate);
    const std::string name = written.substr(ZipLocalHeader::kEncodedLength, header.nameLength);
    if (!c.bytes.empty()) {
      EXPECT_EQ(name, c.bytes);
    }
    EXPECT_EQ(item.StoredNameBytes(), name);

    const std::string extra =
        written.substr(ZipLocalHeader::kEncodedLength + header.nameLength, header.extraLength);
    const auto blocks = SplitExtraField(
        std::span(reinterpret_cast<const std::uint8_t*>(extra.data()), extra.size()));
    ASSERT_EQ(blocks.size(), c.unicode_path_block ? 2u : 1u);
    EXPECT_EQ(blocks[0], kTimestamp);
    if (c.unicode_path_block) {
      EXPECT_EQ(blocks[1].headerID, extra_id::kInfoZipUnicodePath);
      const std::string path(blocks[1].data.begin() + 5, blocks[1].data.end());
      EXPECT_EQ(path, "\xe2\x82\xac.txt");
    }
    EXPECT_EQ(
        written.substr(ZipLocalHeader::kEncodedLength + header.nameLength + header.extraLength),
        data + descriptor);
  }
}

TEST(CopyItemRecord, AnOldRecordNotWhereTheDirectorySaysIsRefusedAndNothingIsWritten) {
  const LocalRecord middle{"b.txt", 0, {}, "twenty bytes of data", ""};
  struct Case {
    const char* what;
    std::int64_t offset_shift;     // from where the record lies
    std::uint32_t compressed = 0;  // 0: the record's own size
  };
  const Case cases[] = {
      {"before the cut", -static_cast<std::int64_t>(Tail(middle).before.size()) - 1},
      {"at its data", ZipLocalHeader::kEncodedLength + 5},
      {"past the end of the tail", 4096},
      {"its data running past the end of the tail", 0, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tail tail(middle, true);
    DirItem item = tail.Entry(middle);
    item.CentralDir.relOffsetLH =
        static_cast<std::uint32_t>(item.CentralDir.relOffsetLH + c.offset_shift);
    if (c.compressed != 0) item.CentralDir.compSize = c.compressed;
    const DirItem old = item;
    NewArchive made;
    platform::MemoryStream& archive = made.stream;
    const std::string before = archive.ToString();
    try {
      CopyItemRecord(item, old, false, tail.stream, kCut, archive, RecordSettings{}, u"Packer");
      ADD_FAILURE() << "copied";
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(e.Is(ErrorSite::kRollbackIndex)) << e.NativeError();
      EXPECT_TRUE(std::string_view(e.what()).starts_with("Packer: ")) << e.what();
    }
    EXPECT_EQ(archive.ToString(), before);
    EXPECT_EQ(item.LocalHeaderOffset(), old.LocalHeaderOffset());
  }
}

TEST(SetLocalHeaderOffset, TakesZip64FormExactlyWhereTheFixedFieldCannotHoldTheOffset) {
  struct Case {
    std::uint64_t offset;
    bool force;
    std::uint32_t fixed;
  };
  const Case cases[] = {
      {0x1000, false, 0x1000},
      {0xFFFFFFFE, false, 0xFFFFFFFE},
      {0xFFFFFFFF, false, kEscape32},  // the escape value itself cannot stand for an offset
      {std::uint64_t{1} << 33, false, kEscape32},
      {0x1000, true, kEscape32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.offset << (c.force ? " forced" : ""));
    // An item that had a Zip64 offset before: a small new one must not leave it behind.
    DirItem item;
    SetLocalHeaderOffset(item, std::uint64_t{1} << 35, false);
    SetLocalHeaderOffset(item, c.offset, c.force);
    EXPECT_EQ(item.CentralDir.relOffsetLH, c.fixed);
    EXPECT_EQ(item.LocalHeaderOffset(), c.offset);
    EXPECT_EQ(item.Record().Zip64ExtInfo.relOffsetLH, c.fixed == kEscape32 ? c.offset : 0);
  }
}

TEST(CheckRecordLengths, RefusesWhatTheSixteenBitLengthsCannotCount) {
  struct Case {
    const char* what;
    std::size_t name_length;
    std::size_t comment_length;
    bool unicode_filenames;
    std::optional<ErrorSite> refused;
  };
  const Case cases[] = {
      {"the longest name", 65535, 0, false, std::nullopt},
      {"a name a byte longer", 65536, 0, false, ErrorSite::kNameTooLong},
      // The engine's name block holds two bytes a letter: the name fits, the extra field not.
      {"a name whose name block overflows the extra field", 32760, 0, true,
       ErrorSite::kNameTooLong},
      {"the same name without that block", 32760, 0, false, std::nullopt},
      {"the longest comment", 1, 65535, false, std::nullopt},
      {"a comment a byte longer", 1, 65536, false, ErrorSite::kCommentTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirItem item;
    item.Name = std::u16string(c.name_length, u'n');
    item.EditRecord().Comment = std::string(c.comment_length, 'c');
    RecordSettings settings;
    settings.unicode_filenames = c.unicode_filenames;
    try {
      CheckRecordLengths(item, settings, u"component");
      EXPECT_FALSE(c.refused) << "accepted";
    } catch (const ArchiveError& e) {
      ASSERT_TRUE(c.refused) << "refused: " << e.NativeError();
      EXPECT_TRUE(e.Is(*c.refused)) << e.NativeError();
    }
  }
}

}  // namespace
}  // namespace qm::archive::testing
