// Items compressed by the methods other tools write besides deflate (bzip2, LZMA with and
// without its end marker, XZ, Deflate64, inside AES too) list with their method, test and
// extract byte for byte (a build without a method's library refuses its items by name).
#include <gtest/gtest.h>

#include <random>

#include "archive/archive_error.h"
#include "archive/data/codecs/method_codecs.h"
#include "archive/format/records.h"
#include "extract_helpers.h"
#include "platform/memory_stream.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;

// Sources that make every method work: long text, a 48 KiB block of noise repeated (copies
// from farther back than deflate's 32 KiB window, which Deflate64 reaches with its distance
// codes 30 and 31), a long run of zeros (Deflate64's long lengths), noise and an empty file.
const std::vector<std::string>& SourceNames() {
  static const std::vector<std::string> names = {"text.txt", "repeat.bin", "zeros.bin", "noise.bin",
                                                 "empty.txt"};
  return names;
}

void MakeSources(const ScratchDir& dir) {
  std::string text;
  for (int i = 0; text.size() < 1500000; ++i) text += "row " + std::to_string(i) + " of many\n";
  dir.Write("text.txt", text);
  std::mt19937 gen(7);
  std::string block;
  for (int i = 0; i < 48 * 1024; ++i) block += static_cast<char>(gen());
  std::string repeated;
  for (int i = 0; i < 8; ++i) repeated += block;
  dir.Write("repeat.bin", repeated);
  dir.Write("zeros.bin", std::string(300000, '\0'));
  std::string noise;
  for (int i = 0; i < 200000; ++i) noise += static_cast<char>(gen());
  dir.Write("noise.bin", noise);
  dir.Write("empty.txt", "");
}

struct MethodCase {
  const char* name;
  const char* command;  // run in the folder of the sources; writes out.zip
  std::uint16_t method;
  const char* password;
};
void PrintTo(const MethodCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr const char* kSevenZip =
    "7zz a -tzip out.zip text.txt repeat.bin zeros.bin noise.bin "
    "empty.txt > /dev/null ";

std::string PythonMaker(const char* method) {
  return std::string(
             "python3 -c \"import zipfile\nwith zipfile.ZipFile('out.zip', 'w', "
             "zipfile.") +
         method +
         ") as z:\n  for n in ['text.txt', 'repeat.bin', 'zeros.bin', 'noise.bin', "
         "'empty.txt']: z.write(n)\"";
}

class MethodArchives : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodArchives, ListTestAndExtractByteForByte) {
  const MethodCase& c = GetParam();
  ScratchDir dir;
  MakeSources(dir);
  const std::string command = c.command[0] == '-' ? kSevenZip + std::string(c.command)
                              : std::string(c.command) == "python-bzip2" ? PythonMaker("ZIP_BZIP2")
                              : std::string(c.command) == "python-lzma"  ? PythonMaker("ZIP_LZMA")
                                                                         : c.command;
  MustRun(command, dir.path());

  ZipArchiver archiver;
  OpenForReading(archiver, dir / "out.zip");
  archiver.SetPassword(c.password);
  if (!CanDecode(c.method)) {
    // A build without the method's library (the Windows one) refuses its items by name.
    std::vector<int> failures;
    archiver.OnProcessFileFailure = [&](BaseArchiver&, const std::u16string&, ProcessOperation,
                                        int native, int, const std::u16string&, Action& action) {
      failures.push_back(native);
      action = Action::fxaIgnore;
    };
    archiver.TestFiles(u"text.txt", ArchiveOptions::kDefaultSearchAttr, u"");
    EXPECT_EQ(failures, std::vector<int>{86});
    return;
  }
  ArchiveItem item;
  int listed = 0;
  for (bool found = archiver.FindFirst(u"*.*", item, ArchiveOptions::kDefaultSearchAttr, u"");
       found; found = archiver.FindNext(item)) {
    ++listed;
    if (item.UncompressedSize == 0) continue;  // an empty file may be stored
    // Noise may be stored by a tool that finds it does not shrink.
    if (item.FileName != u"noise.bin" || item.ActualCompressionMethod != method::kStored) {
      EXPECT_EQ(item.ActualCompressionMethod, c.method) << Utf8(item.FileName);
    }
    EXPECT_EQ(item.AesKeyBits, c.password[0] != '\0' ? 256 : 0);
  }
  EXPECT_EQ(listed, 5);

  archiver.TestFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  EXPECT_TRUE(archiver.LastRunComplete());
  EXPECT_EQ(archiver.ProcessedFileCount(), 5);

  archiver.SetBaseDir(dir.U16("out"));
  archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
  EXPECT_TRUE(archiver.LastRunComplete());
  for (const std::string& name : SourceNames()) {
    EXPECT_EQ(ReadFile(dir / "out" / name), ReadFile(dir / name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, MethodArchives,
    ::testing::Values(
        MethodCase{"python_bzip2", "python-bzip2", method::kBzip2, ""},
        MethodCase{"python_lzma", "python-lzma", method::kLzma, ""},
        MethodCase{"sevenzip_bzip2", "-mm=BZip2", method::kBzip2, ""},
        MethodCase{"sevenzip_lzma", "-mm=LZMA", method::kLzma, ""},
        MethodCase{"sevenzip_lzma_without_end_marker", "-m0=LZMA:eos=off", method::kLzma, ""},
        MethodCase{"sevenzip_xz", "-mm=xz", method::kXz, ""},
        MethodCase{"sevenzip_deflate64", "-mm=Deflate64", method::kDeflate64, ""},
        MethodCase{"sevenzip_deflate64_ultra", "-mm=Deflate64 -mx=9", method::kDeflate64, ""},
        MethodCase{"sevenzip_aes_bzip2", "-mm=BZip2 -mem=AES256 -psecret", method::kBzip2,
                   "secret"},
        MethodCase{"sevenzip_aes_lzma", "-mm=LZMA -mem=AES256 -psecret", method::kLzma, "secret"},
        MethodCase{"sevenzip_aes_xz", "-mm=xz -mem=AES256 -psecret", method::kXz, "secret"},
        MethodCase{"sevenzip_aes_deflate64", "-mm=Deflate64 -mem=AES256 -psecret",
                   method::kDeflate64, "secret"}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

// Damage in the data of each method is damage (native error 8), never taken for a method the
// engine lacks; an item that decodes to more than its recorded size stops there.
TEST(MethodArchives, DamageAndOversizeAreCaughtByEveryDecoder) {
  const std::pair<const char*, std::uint16_t> methods[] = {{"-mm=BZip2", method::kBzip2},
                                                           {"-mm=LZMA", method::kLzma},
                                                           {"-mm=xz", method::kXz},
                                                           {"-mm=Deflate64", method::kDeflate64}};
  for (const auto& [option, number] : methods) {
    SCOPED_TRACE(option);
    if (!CanDecode(number)) continue;  // refused by name, as above
    ScratchDir dir;
    MakeSources(dir);
    MustRun(std::string("7zz a -tzip damaged.zip text.txt > /dev/null ") + option, dir.path());
    DamageEntry(dir / "damaged.zip", "text.txt");
    // The recorded size of zeros.bin becomes 10 in both headers.
    MustRun(std::string("7zz a -tzip bomb.zip zeros.bin > /dev/null ") + option, dir.path());
    MustRunPython(
        "import struct\n"
        "data = bytearray(open('bomb.zip', 'rb').read())\n"
        "cd = data.rfind(b'PK\\x01\\x02')\n"
        "data[cd + 24:cd + 28] = struct.pack('<I', 10)\n"
        "data[22:26] = struct.pack('<I', 10)\n"
        "open('bomb.zip', 'wb').write(data)\n",
        dir.path());

    std::vector<int> failures;
    ZipArchiver archiver;
    archiver.OnProcessFileFailure = [&](BaseArchiver&, const std::u16string&, ProcessOperation,
                                        int native, int, const std::u16string&, Action& action) {
      failures.push_back(native);
      action = Action::fxaIgnore;
    };
    OpenForReading(archiver, dir / "damaged.zip");
    archiver.TestFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
    EXPECT_EQ(failures, std::vector<int>{8});
    archiver.CloseArchive();

    OpenForReading(archiver, dir / "bomb.zip");
    archiver.SetBaseDir(dir.U16("out"));
    archiver.SetExtractCorruptedFiles(true);
    archiver.ExtractFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
    EXPECT_FALSE(archiver.LastRunComplete());  // kept, but not intact
    EXPECT_EQ(fs::file_size(dir / "out/zeros.bin"), 10u);
  }
}

}  // namespace
}  // namespace qm::archive::testing
