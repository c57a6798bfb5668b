// Symbolic links made on Unix come back as links when their target stays inside the
// destination folder; any other is refused with its message unless the caller allows it, and
// nothing is ever written through one.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/archive_error.h"
#include "extract_helpers.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
// The archiver's default search attributes, passed with the "*.*" mask so that every entry of
// links.zip is selected.
constexpr std::int32_t kAll = ArchiveOptions::kDefaultSearchAttr;

// One link entry: its path inside the archive (and so under out), the target text stored as its
// data, and whether it comes back as a link when links outside the base folder are not allowed.
struct LinkEntry {
  const char* name;
  const char* target;
  bool restored;  // by default; refused (native 68) otherwise
};

// The first five targets resolve inside out. "docs/up.lnk" with "../top.txt" leads to out/top.txt,
// and "dangling.lnk" stays inside even though nothing is there. The last four leave out by an
// absolute path, by climbing above it, or through another link. For example, "docs/climbing.lnk"
// with "../../outside/precious.txt" climbs from out/docs to dir/outside/precious.txt.
const LinkEntry kLinks[] = {
    {"same.lnk", "top.txt", true},
    {"docs/up.lnk", "../top.txt", true},
    {"docs/sub/deep.lnk", "../../docs/readme.txt", true},
    {"folder.lnk", "docs", true},
    {"dangling.lnk", "not/there", true},
    {"absolute.lnk", "/etc/passwd", false},
    {"climbing.lnk", "../outside/precious.txt", false},
    {"docs/climbing.lnk", "../../outside/precious.txt", false},
    // Inside on paper, but "folder.lnk/.." leaves from where folder.lnk points.
    {"through.lnk", "folder.lnk/../../outside/precious.txt", false},
};

// links.zip: the table's links (Unix mode 0120777, made on Unix), two files, and an entry
// below the folder link that must not be written through it.
void MakeLinkArchive(const ScratchDir& dir) {
  // MakeZip runs this Python program. link() stores the target as the entry's data, marks the
  // entry as made on Unix (create_system 3), and puts the link file type in the high 16 bits of
  // external_attr.
  std::string program =
      "def link(z, name, target):\n"
      "  zi = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))\n"
      "  zi.create_system = 3\n"
      "  zi.external_attr = 0o120777 << 16\n"
      "  z.writestr(zi, target)\n"
      "with zipfile.ZipFile('links.zip', 'w') as z:\n"
      "  z.writestr('top.txt', 'top')\n"
      "  z.writestr('docs/readme.txt', 'readme')\n";
  // Each table row becomes one link() call. Names and targets are pasted inside single quotes, so
  // a row must not contain a quote.
  for (const LinkEntry& e : kLinks) {
    program += std::string("  link(z, '") + e.name + "', '" + e.target + "')\n";
  }
  // Written after folder.lnk, so folder.lnk already exists as a link to docs when this entry is
  // reached. Following that link would put the file at out/docs/planted.txt.
  program += "  z.writestr('folder.lnk/planted.txt', 'through the link')\n";
  MakeZip(dir.path(), program);
  // out starts out empty. outside/precious.txt sits beside it as the file the escaping links aim
  // at, and its content is checked after each run.
  fs::create_directories(dir / "out");
  dir.Write("outside/precious.txt", "precious");
}

// Returns each reported failure as (name, native code) in the order reported. Every failure is
// answered with ignore, so the run goes on past refused entries.
std::vector<std::pair<std::string, int>> Extract(const ScratchDir& dir, bool allow_links) {
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "links.zip");
  archiver.SetBaseDir(dir.U16("out"));
  archiver.Options().AllowLinksOutsideBaseDir = allow_links;
  std::vector<std::pair<std::string, int>> failures;
  archiver.OnProcessFileFailure = [&](BaseArchiver&, const std::u16string& name, ProcessOperation,
                                      int native, int, const std::u16string&, Action& action) {
    failures.emplace_back(Utf8(name), native);
    action = Action::fxaIgnore;
  };
  archiver.ExtractFiles(u"*.*", kAll, u"");
  return failures;
}

TEST(SymbolicLinks, InsideTargetsAreRestoredOthersRefusedNoneWrittenThrough) {
  ScratchDir dir;
  if (!CanMakeSymbolicLinks(dir.path())) GTEST_SKIP() << "no symbolic links here";
  MakeLinkArchive(dir);
  // A link standing where one of the archive's links goes is replaced, not followed.
  fs::create_symlink(fs::absolute(dir / "outside/precious.txt"), dir / "out/same.lnk");
  const auto failures = Extract(dir, false);

  std::vector<std::pair<std::string, int>> expected;
  for (const LinkEntry& e : kLinks) {
    SCOPED_TRACE(e.name);
    const fs::path place = dir / "out" / e.name;
    if (e.restored) {
      ASSERT_TRUE(fs::is_symlink(place));
      EXPECT_EQ(fs::read_symlink(place).string(), e.target);
    } else {
      // symlink_status rather than exists(place), so that a dangling link left in place still
      // counts as present.
      EXPECT_FALSE(fs::exists(fs::symlink_status(place)));
      expected.emplace_back(e.name, static_cast<int>(ErrorSite::kPathOutsideBase));
    }
  }
  // The entry below the folder link is refused as a folder that cannot be made, not written
  // through the link.
  expected.emplace_back("folder.lnk/planted.txt", static_cast<int>(ErrorSite::kCannotCreateFolder));
  // Both lists are sorted, so only which entries fail is compared, not the order in which they are
  // reported.
  std::sort(expected.begin(), expected.end());
  auto sorted = failures;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
  // Reading through deep.lnk resolves ../../docs/readme.txt from out/docs/sub to
  // out/docs/readme.txt, which shows the target is taken relative to the link's own folder.
  EXPECT_EQ(ReadFile(dir / "out/docs/sub/deep.lnk"), "readme");
  EXPECT_FALSE(fs::exists(dir / "out/docs/planted.txt"));
  // Nothing new appeared beside precious.txt through any link.
  EXPECT_EQ(TreeOf(dir / "outside"), std::set<std::string>{"precious.txt"});
  EXPECT_EQ(ReadFile(dir / "outside/precious.txt"), "precious");
}

TEST(SymbolicLinks, TheCallerMayAllowAnyTargetStillNeverWritingThroughOne) {
  ScratchDir dir;
  if (!CanMakeSymbolicLinks(dir.path())) GTEST_SKIP() << "no symbolic links here";
  MakeLinkArchive(dir);
  // Allowing any target restores all nine links exactly as stored. The planted entry is the only
  // failure, so the list is compared unsorted.
  const auto failures = Extract(dir, true);
  for (const LinkEntry& e : kLinks) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(fs::is_symlink(dir / "out" / e.name));
    EXPECT_EQ(fs::read_symlink(dir / "out" / e.name).string(), e.target);
  }
  const std::vector<std::pair<std::string, int>> expected = {
      {"folder.lnk/planted.txt", static_cast<int>(ErrorSite::kCannotCreateFolder)}};
  EXPECT_EQ(failures, expected);
  EXPECT_EQ(ReadFile(dir / "outside/precious.txt"), "precious");
}

TEST(SymbolicLinks, LinksOtherToolsStoreComeBackAsLinks) {
  const char* const commands[] = {"zip -q -y -r out.zip top.txt docs",
                                  "bsdtar --format zip -cf out.zip top.txt docs",
                                  "7zz a -tzip -snl out.zip top.txt docs > /dev/null",
                                  "python3 -c \"import zipfile, os\n"
                                  "with zipfile.ZipFile('out.zip', 'w') as z:\n"
                                  "  z.write('top.txt')\n"
                                  "  for name in ('docs/up.lnk', 'docs/same.lnk'):\n"
                                  "    zi = zipfile.ZipInfo(name)\n"
                                  "    zi.create_system = 3\n"
                                  "    zi.external_attr = 0o120777 << 16\n"
                                  "    z.writestr(zi, os.readlink(name))\""};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    ScratchDir dir;
    // GTEST_SKIP returns from the whole test, so a skip here also ends the loop over the remaining
    // commands.
    if (!CanMakeSymbolicLinks(dir.path())) GTEST_SKIP() << "no symbolic links here";
    dir.Write("top.txt", "top");
    dir.Write("docs/readme.txt", "readme");
    fs::create_symlink("../top.txt", dir / "docs/up.lnk");
    fs::create_symlink("readme.txt", dir / "docs/same.lnk");
    MustRun(command, dir.path());
    ZipArchiver archiver;
    OpenForReading(archiver, dir / "out.zip");
    archiver.SetBaseDir(dir.U16("out"));
    archiver.ExtractFiles(u"*.*", kAll, u"");
    EXPECT_TRUE(archiver.LastRunComplete());
    EXPECT_EQ(fs::read_symlink(dir / "out/docs/up.lnk").string(), "../top.txt");
    EXPECT_EQ(fs::read_symlink(dir / "out/docs/same.lnk").string(), "readme.txt");
    // Reading up.lnk follows ../top.txt from out/docs to the extracted top.txt.
    EXPECT_EQ(ReadFile(dir / "out/docs/up.lnk"), "top");
  }
}

}  // namespace
}  // namespace qm::archive::testing
