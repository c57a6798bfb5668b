// Symbolic links through qmzip: `add --symlinks` stores them as links, which unzip, bsdtar
// and `extract` restore as links and `list` shows with their targets; without the option a
// link to a file is stored as that file, as before.
#include <gtest/gtest.h>

#include "extract_helpers.h"
#include "qmzip_command.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;

// top.txt, docs/readme.txt, and the links docs/up.lnk -> ../top.txt, folder.lnk -> docs.
void MakeLinkedTree(const ScratchDir& dir) {
  dir.Write("top.txt", "top");
  dir.Write("docs/readme.txt", "readme");
  fs::create_symlink("../top.txt", dir / "docs/up.lnk");
  fs::create_symlink("docs", dir / "folder.lnk");
}

TEST(QmzipSymlinks, StoredAsLinksTheyComeBackAsLinksForEveryReader) {
  ScratchDir dir;
  if (!CanMakeSymbolicLinks(dir.path())) GTEST_SKIP() << "no symbolic links here";
  MakeLinkedTree(dir);
  const CommandResult added = Qmzip(dir, "add --symlinks -r out.zip top.txt docs folder.lnk");
  ASSERT_EQ(added.exit_code, 0) << added.output;

  const CommandResult listed = Qmzip(dir, "list out.zip");
  EXPECT_EQ(listed.exit_code, 0) << listed.output;
  EXPECT_NE(listed.output.find("docs/up.lnk -> ../top.txt\n"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("folder.lnk -> docs\n"), std::string::npos) << listed.output;

  MustRun("unzip -qq out.zip -d unzip && mkdir bsdtar && bsdtar -xf out.zip -C bsdtar", dir.path());
  const CommandResult extracted = Qmzip(dir, "extract out.zip -d qmzip");
  EXPECT_EQ(extracted.exit_code, 0) << extracted.output;
  for (const char* reader : {"unzip", "bsdtar", "qmzip"}) {
    SCOPED_TRACE(reader);
    const fs::path out = dir / reader;
    ASSERT_TRUE(fs::is_symlink(out / "docs/up.lnk"));
    EXPECT_EQ(fs::read_symlink(out / "docs/up.lnk").string(), "../top.txt");
    EXPECT_EQ(ReadFile(out / "docs/up.lnk"), "top");
    ASSERT_TRUE(fs::is_symlink(out / "folder.lnk"));
    EXPECT_EQ(fs::read_symlink(out / "folder.lnk").string(), "docs");
    EXPECT_EQ(ReadFile(out / "docs/readme.txt"), "readme");
  }
}

TEST(QmzipSymlinks, WithoutTheOptionALinkIsStoredAsItsFile) {
  ScratchDir dir;
  if (!CanMakeSymbolicLinks(dir.path())) GTEST_SKIP() << "no symbolic links here";
  MakeLinkedTree(dir);
  const CommandResult added = Qmzip(dir, "add -r out.zip top.txt docs");
  ASSERT_EQ(added.exit_code, 0) << added.output;
  const CommandResult extracted = Qmzip(dir, "extract out.zip -d out");
  EXPECT_EQ(extracted.exit_code, 0) << extracted.output;
  EXPECT_FALSE(fs::is_symlink(dir / "out/docs/up.lnk"));
  EXPECT_EQ(ReadFile(dir / "out/docs/up.lnk"), "top");
}

}  // namespace
}  // namespace qm::archive::testing
