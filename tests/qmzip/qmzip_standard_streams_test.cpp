// "-" as the archive: read from standard input (a pipe or a redirected file), written to
// standard output; the temporary copy never outlives the run.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture_tools.h"
#include "qmzip_command.h"

namespace qm::archive::testing {
namespace {

// qmzip with a temporary folder of the test's own, so that what it leaves there is seen.
CommandResult QmzipWithTemp(const ScratchDir& dir, const std::string& command_line) {
  return RunShell("mkdir -p tmp && TMPDIR=\"$PWD/tmp\" " + command_line, dir.path());
}

// No copy of qmzip's own is left there. Other programs may keep things of theirs in it: Wine
// keeps its server's folder in TMPDIR.
bool TempIsEmpty(const ScratchDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir / "tmp")) {
    if (entry.path().filename().string().starts_with("qmzip-")) return false;
  }
  return true;
}

const std::string kQ = "'" + kQmzip + "' ";

TEST(QmzipStandardStreams, ReadsTheArchiveFromAPipeOrARedirectedFile) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q -r in.zip a.txt empty.txt docs", dir.path());
  const std::string listing = RunShell(kQ + "list in.zip", dir.path()).output;
  const std::string expected_listing = listing.substr(listing.find('\n'));
  for (const std::string feed : {"cat in.zip | ", "< in.zip "}) {
    const CommandResult listed = QmzipWithTemp(dir, feed + kQ + "list -");
    EXPECT_EQ(listed.exit_code, 0) << feed << listed.output;
    EXPECT_EQ(listed.output, "Archive:  -" + expected_listing) << feed;
    const CommandResult tested = QmzipWithTemp(dir, feed + kQ + "test -");
    EXPECT_EQ(tested.exit_code, 0) << feed << tested.output;
    EXPECT_EQ(tested.output, "Tested 6 of 6 items\n") << feed;
    MustRun("rm -rf out", dir.path());
    const CommandResult extracted = QmzipWithTemp(dir, feed + kQ + "extract - -d out");
    EXPECT_EQ(extracted.exit_code, 0) << feed << extracted.output;
    for (const std::string name : {"a.txt", "empty.txt", "docs/b.txt", "docs/sub/c.bin"}) {
      EXPECT_EQ(ReadFile(dir / "out" / name), ReadFile(dir / name)) << feed << name;
    }
    EXPECT_TRUE(TempIsEmpty(dir)) << feed;
  }
}

TEST(QmzipStandardStreams, APipedCopyIsRemovedWhenTheRunFails) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q in.zip a.txt && head -c 40 in.zip > cut.zip", dir.path());
  const std::string cases[] = {
      "cat cut.zip | " + kQ + "list -",                 // no directory
      "printf 'not an archive' | " + kQ + "test -",     // no archive at all
      "cat in.zip | " + kQ + "extract - -d a.txt/sub",  // nowhere to extract to
  };
  for (const std::string& c : cases) {
    const CommandResult r = QmzipWithTemp(dir, c);
    EXPECT_NE(r.exit_code, 0) << c << "\n" << r.output;
    EXPECT_TRUE(TempIsEmpty(dir)) << c;
  }
  // An archive to change is never standard input.
  const CommandResult r = QmzipWithTemp(dir, "cat in.zip | " + kQ + "delete - a.txt");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("must be a file"), std::string::npos) << r.output;
}

TEST(QmzipStandardStreams, AddWritesANewArchiveToStandardOutput) {
  ScratchDir dir;
  dir.MakeTree();
  const CommandResult r = QmzipWithTemp(dir, kQ + "add -r - a.txt docs -P secret > out.zip");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The summary goes to standard error, out of the archive's way.
  EXPECT_NE(r.output.find("Added"), std::string::npos) << r.output;
  EXPECT_TRUE(TempIsEmpty(dir));
  MustRun("unzip -tq -P secret out.zip", dir.path());
  MustRun("7zz t -psecret out.zip > /dev/null", dir.path());
  MustRun("rm -rf x && mkdir x && cd x && unzip -q -P secret ../out.zip", dir.path());
  EXPECT_EQ(ReadFile(dir / "x/docs/sub/c.bin"), ReadFile(dir / "docs/sub/c.bin"));
  // And it reads back through a pipe.
  const CommandResult round_trip = QmzipWithTemp(dir, kQ + "add -q - a.txt | " + kQ + "test -");
  EXPECT_EQ(round_trip.exit_code, 0) << round_trip.output;
  EXPECT_EQ(round_trip.output, "Tested 1 of 1 items\n");

  struct Refused {
    std::string args, message;
  };
  const Refused refused[] = {
      {"add - a.txt --move > o.zip", "takes no --split, -f or --move"},
      {"add - a.txt --split 64k > o.zip", "takes no --split, -f or --move"},
      {"add - nothing.txt > o.zip", "no file or folder matches"},
  };
  for (const Refused& c : refused) {
    const CommandResult refusal = QmzipWithTemp(dir, kQ + c.args);
    EXPECT_NE(refusal.exit_code, 0) << c.args;
    EXPECT_NE(refusal.output.find(c.message), std::string::npos) << c.args << "\n"
                                                                 << refusal.output;
    EXPECT_EQ(std::filesystem::file_size(dir / "o.zip"), 0u) << c.args;
    EXPECT_TRUE(TempIsEmpty(dir)) << c.args;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "a.txt"));
}

TEST(QmzipStandardStreams, NoArchiveIsWrittenToATerminal) {
  if (!QM_PSEUDO_TERMINAL_TESTS) GTEST_SKIP() << "no pseudo-terminal for qmzip here";
  ScratchDir dir;
  dir.MakeTree();
  // `script` gives the command a pseudo-terminal as its standard output.
  const CommandResult r =
      RunShell("script -qec \"'" + kQmzip + "' add - a.txt\" /dev/null", dir.path());
  EXPECT_NE(r.output.find("an archive is not written to a terminal"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("PK"), std::string::npos);
}

}  // namespace
}  // namespace qm::archive::testing
