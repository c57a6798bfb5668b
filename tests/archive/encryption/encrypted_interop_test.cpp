// Encrypted items against real tools, at the level of the transforms: what 7-Zip and Info-ZIP
// encrypt, the transforms decrypt; what the transforms encrypt, wrapped into an archive here,
// 7-Zip and unzip decrypt.
#include <gtest/gtest.h>

#include <map>

#include "archive/directory/dir_array.h"
#include "archive/directory/dir_item.h"
#include "archive/encryption/cipher_factory.h"
#include "encryption_test_support.h"
#include "fixture_tools.h"
#include "platform/file_mode.h"
#include "platform/text.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;

// The same password the tool commands below spell out in their arguments.
constexpr const char* kPassword = "Secret pass 1";

// Files the archives hold: text that deflates well, an empty file, and more than one
// decoder chunk (1 MiB) of data that does not compress.
std::map<std::string, std::string> SampleFiles() {
  // Lines "line N of the sample text" for N from 0 to 299, 8290 bytes in all, which deflate well.
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
  // 1300000 bytes is more than 1 MiB (1048576), so this item is decrypted in two chunks.
  std::string big(1300000, '\0');
  // A fixed seed makes every call give the same bytes, so content compared across calls and
  // against tool output agrees; bits 23 to 30 of each linear congruential step make up each byte.
  std::uint32_t x = 12345;
  for (char& c : big) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return {{"small.txt", text}, {"empty.txt", ""}, {"big.bin", big}};
}

// Writes each sample under its name into dir, where the tool commands run.
void WriteSamples(const ScratchDir& dir) {
  for (const auto& [name, content] : SampleFiles()) dir.Write(name, content);
}

// What decoding one item found: password_ok from the header check, verified from the end check
// together with inflation, and the plain data even when a check failed.
struct DecodedItem {
  bool password_ok = false;
  bool verified = false;
  std::string data;
  std::uint16_t flags = 0;
  std::uint64_t data_offset = 0;  // where the encrypted data begins, after the header
};

// Decodes every item of `archive` with the transforms, as item decoding does: the password
// check on the header, decryption in 1 MiB chunks, inflation, then the end check.
std::map<std::string, DecodedItem> DecodeWithTransforms(const fs::path& archive,
                                                        const std::string& password) {
  // Opened for reading with sharing allowed; raw item bytes come through CompressedStream and the
  // items through DMHandle's directory.
  ZipArchiver archiver;
  archiver.SetFileName(archive.u16string());
  archiver.OpenArchive(platform::file_mode::kRead | platform::file_mode::kShareDenyNone);
  platform::Stream& stream = *archiver.CompressedStream();
  DirArray& dir = archiver.DMHandle()->CDir;
  std::map<std::string, DecodedItem> result;
  for (std::int32_t i = 0; i < dir.Count(); ++i) {
    DirItem& item = *dir.ItemPtr(i);
    // Keyed by UTF-8 name, so a second item with the same name overwrites the first.
    DecodedItem& d = result[Utf8(item.Name)];
    EXPECT_TRUE(item.IsEncrypted()) << Utf8(item.Name);
    // Reads only the fixed part of the local header; its name and extra field lengths then give
    // how far to skip to reach the encryption header.
    std::array<std::uint8_t, ZipLocalHeader::kEncodedLength> fixed{};
    stream.SetPosition(static_cast<std::int64_t>(item.LocalHeaderOffset()));
    stream.ReadBuffer(fixed.data(), fixed.size());
    ByteReader in(fixed.data(), fixed.size());
    ZipLocalHeader local;
    local.DecodeFrom(in);
    d.flags = local.genPurposeFlag;
    stream.Seek(local.nameLength + local.extraLength, platform::Stream::Origin::kCurrent);

    // CheckPassword consumes the encryption header from the stream, so the position afterwards is
    // where the encrypted data begins.
    const auto decipher = MakeItemDecipher(item, local);
    d.password_ok = decipher->CheckPassword(stream, password);
    d.data_offset = static_cast<std::uint64_t>(stream.Position());
    // The bytes to decrypt are the compressed size less the decipher's header and trailer: a
    // header of 16 and a trailer of 10 leave 1000 of 1026.
    const std::uint64_t count =
        item.CompressedSize() -
        static_cast<std::uint64_t>(decipher->HeaderSize() + decipher->TrailerSize());
    std::vector<std::uint8_t> stored(count);
    // Decrypts in place in chunks of at most 0x100000 bytes; stored big.bin goes as 1048576 bytes,
    // then 251424.
    for (std::uint64_t done = 0; done < count;) {
      const std::uint64_t n = std::min<std::uint64_t>(0x100000, count - done);
      std::span<std::uint8_t> chunk(stored.data() + done, n);
      stream.ReadBuffer(chunk.data(), chunk.size());
      decipher->Decrypt(chunk);
      done += n;
    }
    std::vector<std::uint8_t> plain;
    bool inflated = true;
    // Only deflated items are inflated; any other method is used as is.
    if (item.CompressionMethod == method::kDeflated) {
      inflated = RawInflate(stored, plain);
    } else {
      plain = std::move(stored);
    }
    // Verify gets the stream just past the data and the CRC-32 of the plain bytes; a failed
    // inflation fails the item even when that check passes.
    d.verified = decipher->Verify(stream, item, Crc32(plain)) && inflated;
    d.data.assign(plain.begin(), plain.end());
  }
  return result;
}

// --- Archives made by real tools

struct ToolCase {
  const char* name;
  const char* command;   // run where the sample files are; writes out.zip
  bool data_descriptor;  // the entries carry flag bit 3
};
void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.name;
}

class RealToolEncryption : public ::testing::TestWithParam<ToolCase> {};

// Each item the transforms decode must pass both checks, equal its sample, and carry flag bit 3
// exactly when the tool is known to set it.
TEST_P(RealToolEncryption, TransformsDecryptEveryItem) {
  ScratchDir dir;
  WriteSamples(dir);
  MustRun(GetParam().command, dir.path());
  const auto files = SampleFiles();
  const auto decoded = DecodeWithTransforms(dir / "out.zip", kPassword);
  ASSERT_FALSE(decoded.empty());
  for (const auto& [name, d] : decoded) {
    SCOPED_TRACE(name);
    // Streamed input is stored as "-": the small text.
    const std::string expected = name == "-" ? files.at("small.txt") : files.at(name);
    EXPECT_TRUE(d.password_ok);
    EXPECT_TRUE(d.verified);
    EXPECT_EQ(d.data.size(), expected.size());
    // Compared with EXPECT_TRUE so a failure does not print megabytes of data; the size check
    // above shows how far off it is.
    EXPECT_TRUE(d.data == expected);
    EXPECT_EQ((d.flags & gpf::kDataDescriptor) != 0, GetParam().data_descriptor);
  }
}

TEST_P(RealToolEncryption, WrongPasswordIsRefused) {
  ScratchDir dir;
  WriteSamples(dir);
  MustRun(GetParam().command, dir.path());
  for (const auto& [name, d] : DecodeWithTransforms(dir / "out.zip", "wrong")) {
    SCOPED_TRACE(name);
    // One wrong classic password in 256 passes the header; the CRC then fails, except for an
    // empty item, which has nothing to check.
    if (name == "empty.txt") continue;
    EXPECT_FALSE(d.password_ok && d.verified);
  }
}

TEST_P(RealToolEncryption, ComponentExtractsEveryItemWithThePassword) {
  ScratchDir dir;
  WriteSamples(dir);
  MustRun(GetParam().command, dir.path());
  ZipArchiver archiver;
  archiver.SetFileName(dir.U16("out.zip"));
  archiver.OpenArchive(platform::file_mode::kRead | platform::file_mode::kShareDenyNone);
  // With the password set beforehand, the OnPassword handler counts any prompt and answers by
  // skipping; asked staying 0 shows no item asked for one.
  archiver.SetPassword(kPassword);
  int asked = 0;
  archiver.OnPassword = [&](BaseArchiver&, const std::u16string&, std::string&, bool& skip) {
    ++asked;
    skip = true;
  };
  archiver.SetBaseDir(dir.U16("x"));
  // Extracts under dir/x; the files are then compared with the samples by the names the archive
  // holds, where "-" is the streamed text.
  archiver.ExtractFiles(u"*.*", 0x28BF, u"");
  EXPECT_TRUE(archiver.LastRunComplete());
  EXPECT_EQ(asked, 0);
  const auto files = SampleFiles();
  for (const auto& [name, d] : DecodeWithTransforms(dir / "out.zip", kPassword)) {
    SCOPED_TRACE(name);
    const std::string expected = name == "-" ? files.at("small.txt") : files.at(name);
    EXPECT_TRUE(ReadFile(dir / "x" / name) == expected);
  }
  // Testing the same archive with the same password must also complete.
  archiver.TestFiles(u"*.*", 0x28BF, u"");
  EXPECT_TRUE(archiver.LastRunComplete());
}

// Appended to each command by string literal concatenation; the leading space separates the file
// names from what comes before.
#define SAMPLES " small.txt empty.txt big.bin"
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealToolEncryption,
    ::testing::Values(
        // Info-ZIP encrypts before it knows the CRC, even from files: its entries carry
        // flag bit 3 and their check byte is the time's high byte. 7-Zip's carry the CRC's.
        ToolCase{"zip_classic", "zip -q -P 'Secret pass 1' out.zip" SAMPLES, true},
        ToolCase{"zip_classic_stored", "zip -q -0 -P 'Secret pass 1' out.zip" SAMPLES, true},
        ToolCase{"zip_classic_streamed_output", "zip -q -P 'Secret pass 1' -" SAMPLES " > out.zip",
                 true},
        ToolCase{"zip_classic_streamed_input",
                 "cat small.txt | zip -q -P 'Secret pass 1' out.zip -", true},
        ToolCase{"sevenzip_zipcrypto",
                 "7zz a -tzip '-pSecret pass 1' -mem=ZipCrypto out.zip" SAMPLES " > /dev/null",
                 false},
        ToolCase{"sevenzip_zipcrypto_stored",
                 "7zz a -tzip '-pSecret pass 1' -mem=ZipCrypto -mx0 out.zip" SAMPLES " > /dev/null",
                 false},
        ToolCase{"sevenzip_aes128",
                 "7zz a -tzip '-pSecret pass 1' -mem=AES128 out.zip" SAMPLES " > /dev/null", false},
        ToolCase{"sevenzip_aes192_stored",
                 "7zz a -tzip '-pSecret pass 1' -mem=AES192 -mx0 out.zip" SAMPLES " > /dev/null",
                 false},
        ToolCase{"sevenzip_aes256",
                 "7zz a -tzip '-pSecret pass 1' -mem=AES256 out.zip" SAMPLES " > /dev/null", false},
        ToolCase{"sevenzip_aes256_stored",
                 "7zz a -tzip '-pSecret pass 1' -mem=AES256 -mx0 out.zip" SAMPLES " > /dev/null",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Flips the lowest bit of one byte of the file; at() throws when the offset lies past the end.
void FlipByte(const fs::path& file, std::uint64_t offset) {
  std::string bytes = ReadFile(file);
  bytes.at(offset) = static_cast<char>(bytes.at(offset) ^ 0x01);
  WriteFile(file, bytes);
}

TEST(RealToolDamage, FlippedCiphertextByteFailsAesAuthentication) {
  ScratchDir dir;
  WriteSamples(dir);
  // Stored, so the encrypted data of big.bin is its 1300000 bytes and offset 700000 falls inside
  // the first 1 MiB chunk.
  MustRun("7zz a -tzip '-pSecret pass 1' -mem=AES256 -mx0 out.zip big.bin > /dev/null", dir.path());
  const auto before = DecodeWithTransforms(dir / "out.zip", kPassword);
  ASSERT_TRUE(before.at("big.bin").verified);
  // The encryption header is untouched, so the password check still passes and only authentication
  // at the end can catch the change.
  FlipByte(dir / "out.zip", before.at("big.bin").data_offset + 700000);
  const auto after = DecodeWithTransforms(dir / "out.zip", kPassword);
  EXPECT_TRUE(after.at("big.bin").password_ok);
  EXPECT_FALSE(after.at("big.bin").verified);
}

TEST(RealToolDamage, FlippedClassicByteFailsTheCrc) {
  ScratchDir dir;
  WriteSamples(dir);
  MustRun("zip -q -0 -P 'Secret pass 1' out.zip small.txt", dir.path());
  const auto before = DecodeWithTransforms(dir / "out.zip", kPassword);
  ASSERT_TRUE(before.at("small.txt").verified);
  // 1000 bytes into the stored text's 8290; the classic cipher has no authentication, so the CRC
  // of the decrypted text is what fails.
  FlipByte(dir / "out.zip", before.at("small.txt").data_offset + 1000);
  const auto after = DecodeWithTransforms(dir / "out.zip", kPassword);
  EXPECT_TRUE(after.at("small.txt").password_ok);
  EXPECT_FALSE(after.at("small.txt").verified);
}

// --- Archives encrypted by our transforms

struct OursCase {
  const char* name;
  CryptoAlgorithm algorithm;
  bool unzip_reads_it;  // Info-ZIP unzip knows only the classic cipher
};
void PrintTo(const OursCase& c, std::ostream* os) {
  *os << c.name;
}

class OurEncryption : public ::testing::TestWithParam<OursCase> {};

TEST_P(OurEncryption, RealToolsDecryptIt) {
  ScratchDir dir;
  const auto files = SampleFiles();
  // Each sample becomes an entry; the third field is true for small.txt and for the extra copy of
  // big.bin, the copy the next comment calls deflated.
  std::vector<PlainEntry> entries;
  for (const auto& [name, content] : files) {
    entries.push_back({name, Bytes(content), name == "small.txt"});
  }
  // The large file once more, deflated: a multi-chunk deflated item.
  entries.push_back({"big_deflated.bin", Bytes(files.at("big.bin")), true});
  // Builds the whole archive in memory with the case's algorithm and the shared password.
  const auto archive = BuildEncryptedArchive(entries, GetParam().algorithm, kPassword);
  WriteFile(dir / "ours.zip", std::string(archive.begin(), archive.end()));

  // 7-Zip must test it with the right password, fail with a wrong one, and extract it into seven;
  // unzip extracts into info only for the classic cipher.
  MustRun("7zz t '-pSecret pass 1' ours.zip", dir.path());
  EXPECT_NE(RunShell("7zz t -pwrong ours.zip", dir.path()).exit_code, 0);
  MustRun("7zz x '-pSecret pass 1' -oseven ours.zip > /dev/null", dir.path());
  if (GetParam().unzip_reads_it) {
    MustRun("unzip -q -P 'Secret pass 1' ours.zip -d info", dir.path());
  }
  for (const PlainEntry& e : entries) {
    SCOPED_TRACE(e.name);
    const std::string expected(e.data.begin(), e.data.end());
    EXPECT_TRUE(ReadFile(dir / "seven" / e.name) == expected);
    if (GetParam().unzip_reads_it) {
      EXPECT_TRUE(ReadFile(dir / "info" / e.name) == expected);
    }
  }
  // And the transforms read back what they wrote.
  for (const auto& [name, d] : DecodeWithTransforms(dir / "ours.zip", kPassword)) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(d.password_ok && d.verified);
  }
}

INSTANTIATE_TEST_SUITE_P(Transforms, OurEncryption,
                         ::testing::Values(OursCase{"classic", CryptoAlgorithm::caPkzipClassic,
                                                    true},
                                           OursCase{"aes128", CryptoAlgorithm::caAES_128, false},
                                           OursCase{"aes192", CryptoAlgorithm::caAES_192, false},
                                           OursCase{"aes256", CryptoAlgorithm::caAES_256, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::archive::testing
