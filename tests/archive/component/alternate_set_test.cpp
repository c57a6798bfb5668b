// Archives of the alternate signature set, written by BaseArchiver: every record carries the
// set's own signature and versions, and the engine reads the archive back. (No other tool reads
// the set, so nothing else is asked.)
#include <gtest/gtest.h>

#include "archive/archive_error.h"
#include "archive/format/byte_reader.h"
#include "archive/format/records.h"
#include "fixture_tools.h"
#include "platform/memory_stream.h"

namespace qm::archive::testing {
namespace {

std::uint32_t U32At(const std::vector<unsigned char>& bytes, std::size_t at) {
  return ByteReader(bytes.data() + at, 4).U32();
}
std::uint16_t U16At(const std::vector<unsigned char>& bytes, std::size_t at) {
  return ByteReader(bytes.data() + at, 2).U16();
}

// Where each record of a signature starts.
std::vector<std::size_t> Find(const std::vector<unsigned char>& bytes, std::uint32_t signature) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (U32At(bytes, i) == signature) at.push_back(i);
  }
  return at;
}

TEST(AlternateSignatures, WhatBaseArchiverWritesReadsBackWithTheSetsRecords) {
  struct Case {
    const char* what;
    Zip64Mode zip64;
    std::string password;
    std::uint16_t version;
  };
  const Case cases[] = {
      {"plain", Zip64Mode::zmAuto, "", 0x4114},
      {"Zip64 for every record", Zip64Mode::zmAlways, "", 0x412D},
      // The set has no AES block: an AES setting still gives the classic cipher.
      {"with a password and AES asked for", Zip64Mode::zmAuto, "secret", 0x4114},
  };
  const std::u16string text = u"alpha beta gamma alpha beta gamma alpha beta gamma";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryStream stream;
    {
      BaseArchiver writer;
      writer.SetZip64Mode(c.zip64);
      writer.SetEncryptionMethod(CryptoAlgorithm::caAES_256);
      writer.SetPassword(c.password);
      writer.OpenArchive(stream, true);
      writer.BeginUpdate();
      writer.AddFromString(u"a.txt", text, 0x20, 0);
      writer.AddFromString(u"d/b.txt", u"second", 0x20, 0);
      writer.EndUpdate();
      writer.CloseArchive();
    }
    const std::vector<unsigned char> bytes = stream.Data();
    const auto locals = Find(bytes, sig::kAltLocalHeader);
    const auto centrals = Find(bytes, sig::kAltCentralDir);
    ASSERT_EQ(locals.size(), 2u);
    ASSERT_EQ(centrals.size(), 2u);
    EXPECT_TRUE(Find(bytes, sig::kLocalHeader).empty());
    EXPECT_TRUE(Find(bytes, sig::kCentralDir).empty());
    EXPECT_EQ(Find(bytes, sig::kAltCentralDirEnd).size(), 1u);
    for (const std::size_t at : locals) EXPECT_EQ(U16At(bytes, at + 4), c.version);
    for (const std::size_t at : centrals) {
      EXPECT_EQ(U16At(bytes, at + 4), c.version);  // made by
      EXPECT_EQ(U16At(bytes, at + 6), c.version);  // needed to extract
    }

    BaseArchiver reader;
    reader.SetPassword(c.password);
    reader.OpenArchive(stream, false);
    ASSERT_EQ(reader.FileCount(), 2);
    std::u16string back;
    reader.ExtractToString(u"a.txt", back);
    EXPECT_EQ(back, text);
    reader.ExtractToString(u"d/b.txt", back);
    EXPECT_EQ(back, u"second");
    reader.TestFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
    EXPECT_TRUE(reader.LastRunComplete());
    reader.CloseArchive();
  }
}

}  // namespace
}  // namespace qm::archive::testing
