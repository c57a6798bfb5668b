// `qmzip add --method`: each method's archive lists with its method, tests and extracts byte
// for byte with qmzip, and passes the other tools that know the method; AES items too.
#include <gtest/gtest.h>

#include <random>

#include "archive/data/codecs/method_codecs.h"
#include "extract_helpers.h"
#include "qmzip_command.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;

struct WrittenMethod {
  const char* option;  // --method
  const char* listed;  // the method column of `qmzip list`
  int number;          // as Python's zipfile reports it
  // Checks by other tools, run in the folder holding m.zip; each must exit with 0.
  std::vector<std::string> peers;
};

TEST(QmzipMethods, EachMethodRoundTripsAndOtherToolsReadIt) {
  const std::string python_test =
      "python3 -c \"import zipfile,sys\nz = zipfile.ZipFile('m.zip')\n"
      "sys.exit(z.testzip() is not None)\"";
  const std::string bsdtar = "bsdtar -xOf m.zip big.txt | cmp - big.txt";
  const WrittenMethod cases[] = {
      {"store", "Store", 0, {"7zz t m.zip", "unzip -tq m.zip", python_test, bsdtar}},
      {"deflate", "Deflate", 8, {"7zz t m.zip", "unzip -tq m.zip", python_test, bsdtar}},
      {"bzip2", "BZip2", 12, {"7zz t m.zip", "unzip -tq m.zip", python_test, bsdtar}},
      {"lzma", "LZMA", 14, {"7zz t m.zip", python_test, bsdtar}},
      {"xz", "XZ", 95, {"7zz t m.zip", bsdtar}},
      {"zstd", "Zstd", 93, {"7zz t m.zip", bsdtar}},
  };
  for (const WrittenMethod& c : cases) {
    SCOPED_TRACE(c.option);
    ScratchDir dir;
    std::string big;
    for (int i = 0; big.size() < 3000000; ++i) big += "line " + std::to_string(i) + "\n";
    dir.Write("big.txt", big);
    std::mt19937 gen(3);
    std::string noise;
    for (int i = 0; i < 100000; ++i) noise += static_cast<char>(gen());
    dir.Write("noise.bin", noise);
    dir.Write("empty.txt", "");

    const CommandResult added =
        Qmzip(dir, std::string("add m.zip --method ") + c.option + " big.txt noise.bin empty.txt");
    if (c.number != 0 && !CanEncode(static_cast<std::uint16_t>(c.number))) {
      // A build without the method's library (the Windows one) says so and writes nothing.
      EXPECT_EQ(added.exit_code, 2) << added.output;
      EXPECT_NE(added.output.find(std::string(c.listed) + " (" + std::to_string(c.number) +
                                  ") is not supported"),
                std::string::npos)
          << added.output;
      EXPECT_FALSE(fs::exists(dir / "m.zip"));
      continue;
    }
    ASSERT_EQ(added.exit_code, 0) << added.output;
    for (const EntryView& e : PythonView(dir / "m.zip").entries) {
      EXPECT_EQ(e.method, e.size == 0 ? 0 : c.number) << e.name;
    }
    const CommandResult listed = Qmzip(dir, "list m.zip");
    EXPECT_NE(listed.output.find(std::string(" ") + c.listed + " "), std::string::npos)
        << listed.output;
    const CommandResult tested = Qmzip(dir, "test m.zip");
    EXPECT_EQ(tested.exit_code, 0) << tested.output;
    const CommandResult extracted = Qmzip(dir, "extract m.zip -d out");
    EXPECT_EQ(extracted.exit_code, 0) << extracted.output;
    for (const char* name : {"big.txt", "noise.bin", "empty.txt"}) {
      EXPECT_EQ(ReadFile(dir / "out" / name), ReadFile(dir / name)) << name;
    }
    for (const std::string& peer : c.peers) MustRun(peer + " > /dev/null", dir.path());

    // Inside AES: the AES block names the method.
    const CommandResult sealed =
        Qmzip(dir, std::string("add s.zip --aes 256 -P pw --method ") + c.option + " big.txt");
    ASSERT_EQ(sealed.exit_code, 0) << sealed.output;
    const CommandResult sealed_list = Qmzip(dir, "list s.zip");
    EXPECT_NE(sealed_list.output.find(std::string("AES-256 ") + c.listed), std::string::npos)
        << sealed_list.output;
    const CommandResult sealed_test = Qmzip(dir, "test s.zip -P pw");
    EXPECT_EQ(sealed_test.exit_code, 0) << sealed_test.output;
    MustRun("7zz t -ppw s.zip > /dev/null", dir.path());
  }
}

}  // namespace
}  // namespace qm::archive::testing
