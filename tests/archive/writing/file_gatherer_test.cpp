// The walk on its own, as the adding component's target sees it: each file and folder found
// handed on once, with its full path (a folder's with its final separator) and the listing's
// own entry for it; what the masks, the attribute filter and the exclusions keep back never
// handed on; links to folders never entered; and kept listings used again by the next mask.
// Once, because the component replaces an entry it is handed twice, which hides a walk that
// finds something twice.
#include "archive/writing/file_gatherer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_options.h"
#include "archive/names/path_rules.h"
#include "fixture_tools.h"
#include "platform/file_attributes.h"
#include "platform/platform_wrapper.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
namespace attr = platform::attr;

constexpr std::uint32_t kAll = ArchiveOptions::kDefaultSearchAttr;
constexpr std::uint32_t kFilesOnly = kAll & ~attr::kDirectory;

// What the walk handed on, by path below the root with "/" separators, in the order found.
class Collected final : public GatherTarget {
 public:
  explicit Collected(std::u16string root) : root_(std::move(root)) {}

  void AddDiskFile(const std::u16string& full_path, const std::u16string& root,
                   const platform::DirEntry& entry) override {
    EXPECT_EQ(Utf8(root), Utf8(root_));
    ASSERT_EQ(full_path.rfind(root_, 0), 0u) << Utf8(full_path);
    std::string path = Utf8(full_path.substr(root_.size()));
    std::replace(path.begin(), path.end(), static_cast<char>(platform::kPathSeparator), '/');
    // The entry is the one listed for that path: its name, and the folder bit as the path says.
    const bool folder = path.ends_with('/');
    EXPECT_EQ((entry.attributes & attr::kDirectory) != 0, folder) << path;
    const std::string name = folder ? path.substr(0, path.size() - 1) : path;
    EXPECT_EQ(Utf8(entry.name), name.substr(name.find_last_of('/') + 1)) << path;
    if (!folder && sizes.count(path)) {
      EXPECT_EQ(entry.size, sizes.at(path)) << path;
    }
    paths.push_back(path);
  }

  std::vector<std::string> Sorted() const {
    std::vector<std::string> out = paths;
    std::sort(out.begin(), out.end());
    return out;
  }

  bool FolderUnreadable(const std::u16string& full_path, const std::error_code& error) override {
    EXPECT_TRUE(error);
    unreadable.push_back(Utf8(full_path.substr(root_.size())));
    return retries_left > 0 && retries_left-- > 0;
  }

  void NameNotText(const std::u16string& full_path) override {
    not_text.push_back(Utf8(full_path.substr(root_.size())));
  }

  std::vector<std::string> paths;
  std::map<std::string, std::uint64_t> sizes;
  std::vector<std::string> not_text;
  // Folders reported unreadable, below the root; how many times to ask for a folder again.
  std::vector<std::string> unreadable;
  int retries_left = 0;

 private:
  std::u16string root_;
};

// A tree, and the root a walk of it starts from, resolved as the component resolves its base.
struct Tree {
  ScratchDir dir;
  std::u16string root;
  std::map<std::string, std::uint64_t> sizes;

  Tree() {
    for (const auto& [name, content] :
         std::map<std::string, std::string>{{"a.txt", "alpha"},
                                            {"empty.txt", ""},
                                            {".hidden", "h"},
                                            {"docs/b.txt", "bravo bravo"},
                                            {"docs/sub/c.bin", "charlie"},
                                            {"data/d.txt", "delta"}}) {
      dir.Write(name, content);
      sizes[name] = content.size();
    }
    // Hidden by its name where files are kept the POSIX way, by its attribute elsewhere.
    platform::Platform::Current().SetAttributes(dir.U16(".hidden"), attr::kArchive | attr::kHidden);
    root = ResolvePath(dir.U16(""), u"", u"");
    if (root.back() != platform::kPathSeparator) root += platform::kPathSeparator;
  }

  GatherSettings Settings(std::uint32_t search_attr) const {
    GatherSettings settings;
    settings.current_dir = root;
    settings.base_dir = dir.U16("");
    settings.search_attr = search_attr;
    return settings;
  }
};

using Paths = std::vector<std::string>;

TEST(FileGatherer, HandsOnWhatTheMaskFindsOnceWithItsListedEntry) {
  struct Case {
    const char* what;
    std::u16string mask;
    std::uint32_t search_attr;
    std::vector<std::u16string> exclusions;
    bool recurse;
    Paths expected;
  };
  const Case cases[] = {
      {"files below the root",
       u"*.txt",
       kFilesOnly,
       {},
       true,
       {"a.txt", "data/d.txt", "docs/b.txt", "empty.txt"}},
      {"files of the root alone", u"*.txt", kFilesOnly, {}, false, {"a.txt", "empty.txt"}},
      {"hidden files only when the filter takes them",
       u"*",
       kFilesOnly & ~attr::kHidden,
       {},
       false,
       {"a.txt", "empty.txt"}},
      {"everything, folders too",
       u"*",
       kAll,
       {},
       true,
       {".hidden", "a.txt", "data/", "data/d.txt", "docs/", "docs/b.txt", "docs/sub/",
        "docs/sub/c.bin", "empty.txt"}},
      {"a folder named and its contents",
       u"docs",
       kAll,
       {},
       false,
       {"docs/", "docs/b.txt", "docs/sub/", "docs/sub/c.bin"}},
      {"a folder pattern: the folders it finds, their contents sifted by it",
       u"d*",
       kAll,
       {},
       true,
       {"data/", "data/d.txt", "docs/"}},
      {"the root as \".\": its contents, not itself",
       u".",
       kAll,
       {u"docs"},
       false,
       {".hidden", "a.txt", "data/", "data/d.txt", "empty.txt"}},
      {"an excluded folder is not entered",
       u"*.*",
       kFilesOnly,
       {u"docs"},
       true,
       {".hidden", "a.txt", "data/d.txt", "empty.txt"}},
      {"exclusions by name, anywhere below",
       u"*.*",
       kFilesOnly,
       {u"*.txt", u".*"},
       true,
       {"docs/sub/c.bin"}},
  };
  Tree tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GatherSettings settings = tree.Settings(c.search_attr);
    settings.exclusions = c.exclusions;
    Collected target(tree.root);
    target.sizes = tree.sizes;
    FileGatherer gatherer(std::move(settings), target);
    gatherer.ScanDirectory(tree.root, tree.root, c.mask, c.recurse);
    EXPECT_EQ(target.Sorted(), c.expected);
  }
}

TEST(FileGatherer, LinksToFoldersAreNeitherHandedOnNorEnteredLinksToFilesAreTheirFiles) {
  Tree tree;
  if (!CanMakeSymbolicLinks(tree.dir.path())) GTEST_SKIP() << "no symbolic links here";
  fs::create_directory_symlink(tree.dir.path(), tree.dir / "docs" / "up");
  fs::create_symlink(tree.dir / "a.txt", tree.dir / "docs" / "alpha-link.txt");
  fs::create_symlink(tree.dir / "gone.txt", tree.dir / "docs" / "dangling.txt");
  Collected target(tree.root);
  target.sizes = tree.sizes;
  target.sizes["docs/alpha-link.txt"] = tree.sizes.at("a.txt");
  FileGatherer gatherer(tree.Settings(kAll), target);
  gatherer.ScanDirectory(tree.root, tree.root, u"docs", true);
  EXPECT_EQ(target.Sorted(),
            (Paths{"docs/", "docs/alpha-link.txt", "docs/b.txt", "docs/sub/", "docs/sub/c.bin"}));
}

// Counts the folder listings the walk asks for.
class CountingLister final : public platform::PlatformWrapper {
 public:
  CountingLister() : PlatformWrapper(platform::Platform::Current()) {}
  std::vector<platform::DirEntry> ListDirectory(const std::u16string& path,
                                                std::uint32_t attribute_filter,
                                                std::error_code& error) override {
    ++listings;
    return PlatformWrapper::ListDirectory(path, attribute_filter, error);
  }
  int listings = 0;
};

// Refuses to list the folders whose path holds `locked`, `refusals` times each (-1: always).
class LockedFolders final : public platform::PlatformWrapper {
 public:
  LockedFolders(std::u16string locked, int refusals)
      : PlatformWrapper(platform::Platform::Current()),
        locked_(std::move(locked)),
        refusals_(refusals) {}
  std::vector<platform::DirEntry> ListDirectory(const std::u16string& path,
                                                std::uint32_t attribute_filter,
                                                std::error_code& error) override {
    if (path.find(locked_) != std::u16string::npos && refusals_ != 0) {
      if (refusals_ > 0) --refusals_;
      error = std::make_error_code(std::errc::permission_denied);
      return {};
    }
    return PlatformWrapper::ListDirectory(path, attribute_filter, error);
  }

 private:
  std::u16string locked_;
  int refusals_;
};

// A folder that cannot be listed is reported once, however the walk comes to it, and the rest
// is found; asked to, the walk lists it again. A folder that is not there is no such failure.
TEST(FileGatherer, AFolderThatCannotBeListedIsReportedOnceAndTheRestFound) {
  Tree tree;
  const std::string sub = std::string("docs") + static_cast<char>(platform::kPathSeparator);
  struct Case {
    const char* label;
    std::vector<std::u16string> masks;
    int refusals;
    int retries;
    Paths found;
    Paths unreadable;
  };
  const Case cases[] = {
      {"the folder named", {u"docs"}, -1, 0, {"docs/"}, {sub}},
      {"masks walking past it",
       {u"*.txt", u"*.bin"},
       -1,
       0,
       {"a.txt", "data/d.txt", "empty.txt"},
       {sub}},
      {"listed again once it can be",
       {u"docs"},
       1,
       1,
       {"docs/", "docs/b.txt", "docs/sub/", "docs/sub/c.bin"},
       {sub}},
      {"a folder that is not there", {u"nosuch/*.txt"}, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LockedFolders locked(u"docs", c.refusals);
    platform::ScopedPlatform installed(locked);
    GatherSettings settings = tree.Settings(kAll);
    settings.keep_listings = c.masks.size() > 1;
    Collected target(tree.root);
    target.retries_left = c.retries;
    FileGatherer gatherer(std::move(settings), target);
    for (const std::u16string& mask : c.masks) {
      gatherer.ScanDirectory(tree.root, tree.root, mask, true);
    }
    EXPECT_EQ(target.Sorted(), c.found);
    EXPECT_EQ(target.unreadable, c.unreadable);
  }
}

// Each recursive mask walks every folder again: with several masks, the listings the first one
// took serve the others, and they find what each would find alone.
TEST(FileGatherer, KeptListingsServeTheNextMasksAndFindTheSame) {
  Tree tree;
  const std::vector<std::u16string> masks = {u"*.txt", u"*.bin", u"docs"};
  Paths alone;
  for (const std::u16string& mask : masks) {
    Collected target(tree.root);
    FileGatherer gatherer(tree.Settings(kAll), target);
    gatherer.ScanDirectory(tree.root, tree.root, mask, true);
    alone.insert(alone.end(), target.paths.begin(), target.paths.end());
  }

  CountingLister lister;
  platform::ScopedPlatform installed(lister);
  GatherSettings settings = tree.Settings(kAll);
  settings.keep_listings = true;
  Collected target(tree.root);
  FileGatherer gatherer(std::move(settings), target);
  gatherer.ScanDirectory(tree.root, tree.root, masks[0], true);
  const int first_mask = lister.listings;
  gatherer.ScanDirectory(tree.root, tree.root, masks[1], true);
  EXPECT_EQ(lister.listings, first_mask);
  gatherer.ScanDirectory(tree.root, tree.root, masks[2], true);
  EXPECT_EQ(target.paths, alone);
}

}  // namespace
}  // namespace qm::archive::testing
