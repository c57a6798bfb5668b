// qmzip on split sets: any volume of a set names the whole set.
#include <gtest/gtest.h>

#include <random>

#include "extract_helpers.h"
#include "qmzip_command.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;

// 40 files of digits, about 300 KB, half of that deflated.
void MakeTree(const ScratchDir& dir) {
  // The fixed seed gives the same contents on every run, so the 64k splits below always give the
  // same number of volumes.
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i) {
    std::string content;
    // File i holds 1000 + 37·i numbers: f0 has 1000 and f39 has 2443, each number up to five
    // digits plus a comma.
    for (int n = 0; n < 1000 + i * 37; ++n) content += std::to_string(random() % 100000) + ",";
    dir.Write("tree/f" + std::to_string(i) + ".txt", content);
  }
}

TEST(QmzipVolumes, ListTestAndExtractWorkOnAnyVolumeOfASet) {
  ScratchDir dir;
  MakeTree(dir);
  // `test -f set.z02` fails the setup unless zip wrote at least three volumes, so every name the
  // loop opens exists.
  MustRun("zip -q -r -s 64k set.zip tree && test -f set.z02", dir.path());
  for (const char* volume : {"set.zip", "set.z01", "set.z02"}) {
    SCOPED_TRACE(volume);
    const CommandResult list = Qmzip(dir, std::string("list ") + volume);
    EXPECT_EQ(list.exit_code, 0) << list.output;
    // The count is 41: the 40 files plus the tree folder's own entry, which zip -r stores.
    EXPECT_NE(list.output.find("41 files"), std::string::npos) << list.output;
    const CommandResult test = Qmzip(dir, std::string("test ") + volume);
    EXPECT_EQ(test.exit_code, 0) << test.output;
    EXPECT_EQ(test.output, "Tested 41 of 41 items\n");
  }
  const CommandResult extract = Qmzip(dir, "extract set.z02 -d out");
  EXPECT_EQ(extract.exit_code, 0) << extract.output;
  MustRun("diff -r tree out/tree", dir.path());
}

TEST(QmzipVolumes, AddSplitWritesASetOthersRead) {
  struct Case {
    const char* args;
    int exit_code;
    std::vector<const char*> volumes;  // files of the set
  };
  // With 64k volumes the tree spans .z01, .z02 and .zip. With 1m it fits in set.zip alone. The
  // suffix q is no size, so VolumeBytesOf answers 0, --split rejects it, and exit 2 is expected.
  const Case cases[] = {
      {"add set.zip -r tree --split 64k", 0, {"set.z01", "set.z02", "set.zip"}},
      {"add set.zip -r tree --split 64K --advanced-naming",
       0,
       {"set_001.zip", "set_002.zip", "set.zip"}},
      {"add set.zip -r tree --split 1m", 0, {"set.zip"}},
      {"add set.zip -r tree --split 12q", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    MakeTree(dir);
    const CommandResult add = Qmzip(dir, c.args);
    EXPECT_EQ(add.exit_code, c.exit_code) << add.output;
    for (const char* volume : c.volumes) EXPECT_TRUE(fs::exists(dir / volume)) << volume;
    // A refused add leaves no set to read back.
    if (c.exit_code != 0) continue;
    const CommandResult extract =
        Qmzip(dir, std::string("extract ") + c.volumes.front() + " -d out");
    EXPECT_EQ(extract.exit_code, 0) << extract.output;
    MustRun("diff -r tree out/tree", dir.path());
    // The 7-Zip check runs only on sets with .z01 style names.
    if (std::string(c.args).find("advanced") == std::string::npos)
      MustRun("7zz t set.zip > /dev/null", dir.path());
  }
  // A set is made anew, never added to.
  ScratchDir dir;
  MakeTree(dir);
  // Even an empty existing file makes a split add refuse, because the set must be new.
  MustRun("touch set.zip", dir.path());
  EXPECT_EQ(Qmzip(dir, "add set.zip -r tree --split 64k").exit_code, 2);
}

TEST(QmzipVolumes, AFolderWhereAVolumeShouldBeFailsNamingIt) {
  ScratchDir dir;
  MakeTree(dir);
  MustRun("zip -q -r -s 64k set.zip tree && rm set.z02 && mkdir set.z02", dir.path());
  for (const char* args : {"test set.zip", "extract set.zip -d out"}) {
    SCOPED_TRACE(args);
    // The limit only keeps a regression from hanging the suite: the answer comes at once.
    const CommandResult r =
        RunShell("timeout 60 '" + kQmzip + "' " + args + " < /dev/null", dir.path());
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("set.z02"), std::string::npos) << r.output;
  }
}

TEST(QmzipVolumes, AMissingVolumeIsNamedWithItsPlaceInTheSet) {
  struct Case {
    const char* removed;
    const char* message;
  };
  // Volumes are numbered from .z01 as 1.
  const Case cases[] = {
      {"set.z01", "Volume 1 of the set is missing: \""},
      {"set.z02", "Volume 2 of the set is missing: \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    ScratchDir dir;
    MakeTree(dir);
    MustRun(std::string("zip -q -r -s 64k set.zip tree && rm ") + c.removed, dir.path());
    for (const char* args : {"test set.zip", "extract set.zip -d out"}) {
      SCOPED_TRACE(args);
      const CommandResult r = Qmzip(dir, args);
      // Only a failure is required here, not a particular exit code.
      EXPECT_NE(r.exit_code, 0) << r.output;
      EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
      EXPECT_NE(r.output.find(std::string(c.removed) + "\" was not found"), std::string::npos)
          << r.output;
    }
  }
}

}  // namespace
}  // namespace qm::archive::testing
