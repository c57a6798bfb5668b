// Adding at the directory level: which files the walk finds, the entries it makes (names,
// attributes, times, methods, marks), replacement of same-named entries, the events on the
// way, and the items from streams, buffers and strings. The entries are looked at inside the
// caller's own transaction, before any commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "archive/archive_error.h"
#include "archive/directory/dir_manager.h"
#include "fixture_tools.h"
#include "platform/dos_time.h"
#include "platform/memory_stream.h"
#include "platform/platform_wrapper.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
using platform::MemoryStream;

// The default search attributes, used wherever folders should be found and become entries.
constexpr std::int32_t kAll = ArchiveOptions::kDefaultSearchAttr;
// Clears the 0x10 bit, which folder entries carry in their attributes, so only files become
// entries. With Recurse on, folders are still walked, as the first case shows.
constexpr std::int32_t kFilesOnly = kAll & ~0x10;

// A new archive in memory, inside a transaction the test holds open.
struct OpenArchive {
  // Holds the archive's bytes. Declaring it before the archiver makes it outlive the archiver,
  // because members are destroyed in reverse order.
  MemoryStream stream;
  ZipArchiver archiver{u"Archiver1"};

  OpenArchive() {
    // True opens a new, empty archive on the stream. BeginUpdate then keeps a transaction open so
    // the directory can be looked at before any commit.
    archiver.OpenArchive(stream, true);
    archiver.BeginUpdate();
  }
  // CDir is the directory the archiver holds in memory, and adds appear in it at once, inside the
  // transaction.
  const DirArray& Dir() { return archiver.DMHandle()->CDir; }
  // Sorted, so the expected lists do not depend on the order in which the walk visits files.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < Dir().Count(); ++i) names.push_back(Utf8(Dir().GetItem(i).Name));
    std::sort(names.begin(), names.end());
    return names;
  }
  // Matches the stored UTF-8 name exactly, so a folder must be asked for with its trailing slash.
  // A missing name throws, so the test stops there instead of going on.
  const DirItem& Item(const std::string& name) {
    for (std::int32_t i = 0; i < Dir().Count(); ++i) {
      if (Utf8(Dir().GetItem(i).Name) == name) return Dir().GetItem(i);
    }
    throw std::runtime_error("no item " + name);
  }
};

using Names = std::vector<std::string>;

// File names as Windows has them: a.txt and A.TXT name one file. (Or as POSIX has them, where
// they are two.)
class NamesCase final : public platform::PlatformWrapper {
 public:
  // Wraps the current platform and changes only the answer about case, so every other call still
  // reaches the real file system.
  explicit NamesCase(bool sensitive)
      : PlatformWrapper(platform::Platform::Current()), sensitive_(sensitive) {}
  bool FileNamesAreCaseSensitive() override { return sensitive_; }

 private:
  bool sensitive_;
};

// Converts a time_t to the file clock by way of the system clock, so a file's modification time
// can be set from a DOS time converted to Unix time.
void SetModified(const fs::path& file, std::time_t when) {
  fs::last_write_time(
      file, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
}

// Each case runs in a fresh archive against the same tree, so entries from one case never carry
// over into the next.
TEST(AddFiles, WhatTheWalkFinds) {
  ScratchDir dir;
  dir.MakeTree();  // a.txt, empty.txt, docs/b.txt, docs/sub/c.bin
  // A second level of folders under docs gives the exclusion cases a folder that holds a folder.
  dir.Write("docs/tmp/t.txt", "t");
  dir.Write("docs/tmp/deep/u.txt", "u");
  struct Case {
    const char* what;
    std::u16string mask;
    std::int32_t attributes;
    std::u16string exclusion;
    bool recurse;
    Names expected;
  };
  // A mask with a folder step is matched from the base. An exclusion naming a folder keeps the
  // walk out of it, and one ending in *.* also covers the folders below it.
  const Case cases[] = {
      {"files below the base, recursively",
       u"*.txt",
       kFilesOnly,
       u"",
       true,
       {"a.txt", "docs/b.txt", "docs/tmp/deep/u.txt", "docs/tmp/t.txt", "empty.txt"}},
      {"not recursively", u"*.txt", kFilesOnly, u"", false, {"a.txt", "empty.txt"}},
      {"a relative folder mask", u"docs/*.txt", kFilesOnly, u"", false, {"docs/b.txt"}},
      {"folders become entries and are walked, even without recursion",
       u"docs",
       kAll,
       u"",
       false,
       {"docs/", "docs/b.txt", "docs/sub/", "docs/sub/c.bin", "docs/tmp/", "docs/tmp/deep/",
        "docs/tmp/deep/u.txt", "docs/tmp/t.txt"}},
      {"an excluded folder is neither added nor entered",
       u"docs",
       kAll,
       u"docs/tmp",
       false,
       {"docs/", "docs/b.txt", "docs/sub/", "docs/sub/c.bin"}},
      {"a name exclusion",
       u"*.*",
       kFilesOnly,
       u"*.bin",
       true,
       {"a.txt", "docs/b.txt", "docs/tmp/deep/u.txt", "docs/tmp/t.txt", "empty.txt"}},
      {"a rooted *.* exclusion reaches below its folder",
       u"*.txt",
       kFilesOnly,
       dir.U16("docs/tmp/*.*"),
       true,
       {"a.txt", "docs/b.txt", "empty.txt"}},
      {"one file by its full name", dir.U16("docs/sub/c.bin"), kAll, u"", true, {"docs/sub/c.bin"}},
      // A path that ends in a folder step names the folder; the base folder itself has no name
      // of its own, so it gives only what is in it.
      {"the base folder as \".\"",
       u".",
       kAll,
       u"docs/tmp",
       false,
       {"a.txt", "docs/", "docs/b.txt", "docs/sub/", "docs/sub/c.bin", "empty.txt"}},
      {"a folder with a final separator",
       u"docs/sub/",
       kAll,
       u"",
       false,
       {"docs/sub/", "docs/sub/c.bin"}},
      {"a rooted folder with \"/.\"",
       dir.U16("docs/sub/."),
       kAll,
       u"",
       false,
       {"docs/sub/", "docs/sub/c.bin"}},
      {"\".\" for files only, recursively", u".", kFilesOnly, u"*.txt", true, {"docs/sub/c.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenArchive a;
    // Relative masks are matched from this base, and the stored names are paths relative to it.
    a.archiver.SetBaseDir(dir.U16(""));
    a.archiver.Options().Recurse = c.recurse;
    a.archiver.AddFiles(c.mask, c.attributes, c.exclusion);
    EXPECT_EQ(a.Names(), c.expected);
  }
}

TEST(AddFiles, SeveralMasksFindWhatEachFindsAlone) {
  // Each recursive mask is looked for in every folder below the base: the masks after the
  // first walk folders the first one listed already.
  ScratchDir dir;
  dir.MakeTree();  // a.txt, empty.txt, docs/b.txt, docs/sub/c.bin
  dir.Write("docs/sub/a.txt", "a");
  dir.Write("sub/sub/b.txt", "b");
  const std::vector<std::u16string> masks = {u"sub", u"*.bin", u"a.txt", u"docs", u"*.txt"};
  // Not sorted, because this test compares the order in which entries were made, not only the set.
  auto in_order = [](OpenArchive& a) {
    Names names;
    for (std::int32_t i = 0; i < a.Dir().Count(); ++i)
      names.push_back(Utf8(a.Dir().GetItem(i).Name));
    return names;
  };
  OpenArchive together;
  together.archiver.SetBaseDir(dir.U16(""));
  together.archiver.Options().Recurse = true;
  // All the masks are given at once; AddFiles with no arguments then walks the masks set here.
  together.archiver.SetFileMasks(masks);
  together.archiver.AddFiles();
  OpenArchive one_by_one;
  one_by_one.archiver.SetBaseDir(dir.U16(""));
  one_by_one.archiver.Options().Recurse = true;
  // Each call adds to the same open directory. A name found by an earlier mask is not added twice,
  // which is why each name appears once in the expected list.
  for (const std::u16string& mask : masks) one_by_one.archiver.AddFiles(mask, kAll, u"");
  // The order is the same both ways: the combined walk behaves like the single-mask calls made in
  // turn.
  EXPECT_EQ(in_order(together), in_order(one_by_one));
  EXPECT_EQ(together.Names(),
            (Names{"a.txt", "docs/", "docs/b.txt", "docs/sub/", "docs/sub/a.txt", "docs/sub/c.bin",
                   "empty.txt", "sub/", "sub/sub/", "sub/sub/b.txt"}));
}

TEST(AddFiles, TheArchiveIsNeverAddedToItself) {
  ScratchDir dir;
  dir.Write("a.txt", "a");
  dir.Write("out.zip", "");
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "MoveFiles" : "AddFiles");
    ZipArchiver archiver;
    archiver.SetFileName(dir.U16("out.zip"));
    std::error_code ignored;
    // The file is removed so that OpenArchive starts a new archive at that path. Passing an
    // error_code keeps remove from throwing when there is nothing to remove.
    fs::remove(dir / "out.zip", ignored);
    archiver.OpenArchive();
    archiver.BeginUpdate();
    archiver.SetBaseDir(dir.U16(""));
    archiver.SetFileMasks({u"*.*"});
    if (move) {
      archiver.MoveFiles();
    } else {
      archiver.AddFiles();
    }
    const DirArray& d = archiver.DMHandle()->CDir;
    // Only a.txt is added: the archive's own file is left out, for add and move alike, even though
    // *.* matches its name.
    ASSERT_EQ(d.Count(), 1);
    EXPECT_EQ(Utf8(d.GetItem(0).Name), "a.txt");
    EXPECT_EQ(d.GetItem(0).Operation, move ? ProcessOperation::poMove : ProcessOperation::poAdd);
    // Ends the transaction without committing, before the next pass reuses the path.
    archiver.CancelUpdate();
  }
}

TEST(AddFiles, SymbolicLinks) {
  ScratchDir dir;
  dir.Write("tree/a.txt", "a");
  dir.Write("target.txt", "target");
  // Skipped where the file system or the user's rights do not allow links.
  if (!CanMakeSymbolicLinks(dir.path())) GTEST_SKIP() << "no symbolic links here";
  // A folder link pointing back at its own parent would make the walk loop if it were followed.
  fs::create_directory_symlink(dir / "tree", dir / "tree" / "loop");
  fs::create_symlink(dir / "target.txt", dir / "tree" / "link.txt");
  OpenArchive a;
  a.archiver.SetBaseDir(dir.U16("tree"));
  a.archiver.AddFiles(u"*.*", kAll, u"");
  // The link to a folder (here: back up the tree) is passed over; the link to a file stores
  // what it points to.
  EXPECT_EQ(a.Names(), (Names{"a.txt", "link.txt"}));
  // Six bytes is the size of target.txt, so the entry's size comes from the file the link points
  // to.
  EXPECT_EQ(a.Item("link.txt").UncompressedSize(), 6u);
}

TEST(AddFiles, EntryFields) {
  ScratchDir dir;
  dir.Write("a.txt", "hello");
  dir.Write("pics/p.jpg", "jpeg");
  dir.Write(".hidden", "h");
  // Removing owner write makes the file read-only, which shows in the stored attributes checked
  // below.
  fs::permissions(dir / "a.txt", fs::perms::owner_write, fs::perm_options::remove);
  const std::time_t when = platform::DosDateTimeToUnixTime(0x5A216000).value();  // 2025-01-01 12:00
  // Setting the time from a known DOS value lets the stored date and time words be compared with
  // its two halves: 0x5A216000 splits into date 0x5A21 and time 0x6000.
  SetModified(dir / "a.txt", when);

  OpenArchive a;
  a.archiver.SetBaseDir(dir.U16(""));
  // The password, level 6 and the .jpg no-compression mask are set before the walk, so each entry
  // takes them when it is made.
  a.archiver.SetPassword("pw");
  a.archiver.SetCompressionMode(6);
  a.archiver.SetNoCompressionMasks({u"*.jpg"});
  a.archiver.AddFiles(u"*.*", kAll, u"");
  // .hidden sorts first because '.' comes before letters. The folder pics/ is an entry of its own.
  EXPECT_EQ(a.Names(), (Names{".hidden", "a.txt", "pics/", "pics/p.jpg"}));

  const DirItem& file = a.Item("a.txt");
  EXPECT_TRUE(file.Modified);
  EXPECT_EQ(file.Operation, ProcessOperation::poAdd);
  EXPECT_EQ(Utf8(file.Change().SrcFileName), Utf8(dir.U16("a.txt")));
  EXPECT_EQ(file.CentralDir.externalAttr, 0x21u);  // archive, read-only
  EXPECT_EQ(file.CentralDir.lastModDate, 0x5A21);
  EXPECT_EQ(file.CentralDir.lastModTime, 0x6000);
  EXPECT_EQ(file.CentralDir.versionMadeBy, 20);
  EXPECT_EQ(file.CentralDir.genPurposeFlag, gpf::kEncrypted);
  // Method 8 is Deflate, which a non-zero compression mode chooses for a file not matched by a
  // no-compression mask.
  EXPECT_EQ(file.CentralDir.compMethod, 8);
  EXPECT_EQ(file.CompressionMode, 6);
  // At this stage the CRC field holds all ones, while the size is already the file's 5 bytes.
  EXPECT_EQ(file.CentralDir.crc32, 0xFFFFFFFFu);
  EXPECT_EQ(file.CentralDir.unCompSize, 5u);
  EXPECT_EQ(file.Change().Password, "pw");

  // The dot-named file carries the 0x02 bit in its stored attributes.
  EXPECT_EQ(a.Item(".hidden").CentralDir.externalAttr & 0x02, 0x02u);
  const DirItem& jpg = a.Item("pics/p.jpg");
  // A name matching a no-compression mask is stored with mode 0 and method 0, whatever the
  // archive's own mode.
  EXPECT_EQ(jpg.CompressionMode, 0);
  EXPECT_EQ(jpg.CentralDir.compMethod, 0);

  // Folders get the 0x10 bit and the directory-entry flag, with a zero CRC and no compression.
  const DirItem& folder = a.Item("pics/");
  EXPECT_EQ(folder.CentralDir.externalAttr & 0x10, 0x10u);
  EXPECT_EQ(folder.CentralDir.genPurposeFlag, gpf::kDirectoryEntry);
  EXPECT_EQ(folder.CentralDir.crc32, 0u);
  EXPECT_EQ(folder.CentralDir.compMethod, 0);
  EXPECT_EQ(folder.CompressionMode, 0);
}

// Under zmAlways even a 5-byte file is marked huge. Its 32-bit size field holds the escape value,
// and the real size, 5, goes in the Zip64 extra record.
TEST(AddFiles, ZipModeMarksEverySourceUnderZmAlways) {
  ScratchDir dir;
  dir.Write("a.txt", "hello");
  OpenArchive a;
  a.archiver.SetZip64Mode(Zip64Mode::zmAlways);
  a.archiver.SetBaseDir(dir.U16(""));
  a.archiver.AddFiles(u"a.txt", kAll, u"");
  const DirItem& item = a.Item("a.txt");
  EXPECT_TRUE(item.bHugeFile);
  EXPECT_EQ(item.CentralDir.unCompSize, kEscape32);
  EXPECT_EQ(item.Record().Zip64ExtInfo.uncompSize, 5u);
}

TEST(AddFiles, SameNamedEntriesByOverwriteMode) {
  const std::uint32_t old_time = 0x5A216000;
  struct Case {
    OverwriteMode mode;
    std::uint32_t disk_time;
    bool replaced;
  };
  // Adding or subtracting 0x02000000 changes only the date half of the DOS value, moving it one
  // step in its highest field. That makes the disk file plainly newer or older than old_time while
  // its time of day stays the same.
  const Case cases[] = {{OverwriteMode::omAlways, old_time, true},
                        {OverwriteMode::omNever, old_time + 0x02000000, false},
                        {OverwriteMode::omIfNewer, old_time, false},  // equal: not newer
                        {OverwriteMode::omIfNewer, old_time + 0x02000000, true},
                        {OverwriteMode::omIfOlder, old_time + 0x02000000, false},
                        {OverwriteMode::omIfOlder, old_time - 0x02000000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "mode " << int(c.mode) << " time " << std::hex << c.disk_time);
    ScratchDir dir;
    dir.Write("A.TXT", "new content");
    const std::time_t t = platform::DosDateTimeToUnixTime(c.disk_time).value();
    SetModified(dir / "A.TXT", t);
    // A case-blind platform, so A.TXT on disk and a.txt in the archive count as one name while
    // this iteration runs.
    NamesCase windows(false);
    platform::ScopedPlatform installed(windows);
    OpenArchive a;
    // The existing entry comes from a string stamped with old_time, so only the disk file's time
    // varies between cases.
    a.archiver.AddFromString(u"a.txt", u"old", 0x20,
                             platform::DosDateTimeToUnixTime(old_time).value());
    a.archiver.SetBaseDir(dir.U16(""));
    a.archiver.Options().OverwriteMode = c.mode;
    a.archiver.AddFiles(u"*.*", kAll, u"");
    ASSERT_EQ(a.Dir().Count(), 1);
    const DirItem& item = a.Dir().GetItem(0);
    // A replaced entry takes the spelling from disk, becomes an update, and drops the string's
    // stream in favour of the file's 11 bytes.
    if (c.replaced) {
      EXPECT_EQ(Utf8(item.Name), "A.TXT");  // the new spelling
      EXPECT_EQ(item.Operation, ProcessOperation::poUpdate);
      EXPECT_EQ(item.Change().Stream, nullptr);
      EXPECT_EQ(item.CentralDir.unCompSize, 11u);
    } else {
      EXPECT_EQ(Utf8(item.Name), "a.txt");
      EXPECT_EQ(item.CentralDir.unCompSize, 3u);
    }
  }
}

// Where file names are case-sensitive, a.txt and A.txt are two files, and the archive keeps
// both, whether one is added next to the other or both in one go; a name spelled alike
// still replaces. Where they are not, the second replaces the first.
TEST(AddFiles, NamesDifferingInCaseAreTwoFilesWhereThePlatformSaysSo) {
  for (const bool sensitive : {true, false}) {
    SCOPED_TRACE(sensitive ? "case-sensitive" : "case-blind");
    NamesCase names(sensitive);
    platform::ScopedPlatform installed(names);
    ScratchDir dir;
    dir.Write("one/A.txt", "upper");
    dir.Write("two/a.txt", "lower");
    OpenArchive a;
    // The archive starts with a lowercase a.txt, so adding one/A.txt beside it tests whether case
    // makes two names.
    a.archiver.AddFromString(u"a.txt", u"in the archive", 0x20, 0);
    a.archiver.SetBaseDir(dir.U16("one"));
    a.archiver.AddFiles(u"*.*", kAll, u"");
    EXPECT_EQ(a.Names(), sensitive ? (Names{"A.txt", "a.txt"}) : (Names{"A.txt"}));
    // Next two/a.txt is added. Case-sensitive, it replaces only the entry spelled alike;
    // case-blind, it replaces A.txt and takes the lowercase spelling.
    a.archiver.SetBaseDir(dir.U16("two"));
    a.archiver.AddFiles(u"*.*", kAll, u"");
    EXPECT_EQ(a.Names(), sensitive ? (Names{"A.txt", "a.txt"}) : (Names{"a.txt"}));
    // Either way the surviving a.txt is an update of an existing entry, not a fresh add.
    EXPECT_EQ(a.Item("a.txt").Operation, ProcessOperation::poUpdate);

    // The same rules hold for items from strings: the third add replaces the second, and
    // case-blind all three fold into one entry.
    OpenArchive b;
    b.archiver.AddFromString(u"A.txt", u"1", 0x20, 0);
    b.archiver.AddFromString(u"a.txt", u"2", 0x20, 0);
    b.archiver.AddFromString(u"a.txt", u"3", 0x20, 0);
    EXPECT_EQ(b.Names(), sensitive ? (Names{"A.txt", "a.txt"}) : (Names{"a.txt"}));
  }
}

// A move with prompting runs the confirm, store and overwrite events. The log is sorted because
// the test checks which events fire, not their order.
TEST(AddFiles, EventsOnTheWay) {
  ScratchDir dir;
  dir.Write("keep.txt", "k");
  dir.Write("skip.txt", "s");
  dir.Write("rename.txt", "r");
  dir.Write("excluded.log", "x");
  OpenArchive a;
  // This existing entry makes the rename done in OnStoreFile collide with it, which under omPrompt
  // raises the overwrite question.
  a.archiver.AddFromString(u"renamed/r.txt", u"old", 0x20, 0);
  std::vector<std::string> seen;
  a.archiver.OnConfirmProcessFile = [&](BaseArchiver&, const std::u16string& name,
                                        ProcessOperation operation, bool& confirm) {
    // Only the file name part is compared, because the event receives the path as the walk found
    // it.
    const std::string file = fs::path(Utf8(name)).filename().string();
    seen.push_back("confirm " + file);
    EXPECT_EQ(operation, ProcessOperation::poMove);
    // Refusing skip.txt keeps it out of the archive, and it never reaches OnStoreFile.
    confirm = file != "skip.txt";
  };
  a.archiver.OnStoreFile = [&](BaseArchiver&, std::u16string& name, std::int32_t& attributes,
                               std::string& comment, const std::u16string&) {
    seen.push_back("store " + Utf8(name));
    // The store event can rename the entry, set its comment and change its attributes before the
    // entry is made.
    if (name == u"rename.txt") name = u"renamed/r.txt";
    if (name == u"keep.txt") {
      comment = "a comment";
      attributes |= 0x04;
    }
  };
  a.archiver.OnConfirmOverwrite = [&](BaseArchiver&, const std::u16string&,
                                      std::u16string& destination, bool& confirm) {
    seen.push_back("overwrite " + Utf8(destination));
    confirm = true;
  };
  a.archiver.Options().OverwriteMode = OverwriteMode::omPrompt;
  a.archiver.SetBaseDir(dir.U16(""));
  a.archiver.MoveFiles(u"*.txt", kAll, u"");
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"confirm keep.txt", "confirm rename.txt",
                                            "confirm skip.txt", "overwrite renamed/r.txt",
                                            "store keep.txt", "store rename.txt"}));
  EXPECT_EQ(a.Names(), (Names{"keep.txt", "renamed/r.txt"}));
  EXPECT_EQ(a.Item("keep.txt").Record().Comment, "a comment");
  // The comment length field counts the 9 bytes of "a comment".
  EXPECT_EQ(a.Item("keep.txt").CentralDir.commentLength, 9);
  EXPECT_EQ(a.Item("keep.txt").CentralDir.externalAttr & 0x04, 0x04u);
  // The overwritten entry now holds rename.txt's 1 byte and is a move.
  EXPECT_EQ(a.Item("renamed/r.txt").Operation, ProcessOperation::poMove);
  EXPECT_EQ(a.Item("renamed/r.txt").CentralDir.unCompSize, 1u);
}

// Refuses to list the folders whose path holds `locked`.
class LockedFolder final : public platform::PlatformWrapper {
 public:
  explicit LockedFolder(std::u16string locked)
      : PlatformWrapper(platform::Platform::Current()), locked_(std::move(locked)) {}
  std::vector<platform::DirEntry> ListDirectory(const std::u16string& path,
                                                std::uint32_t attribute_filter,
                                                std::error_code& error) override {
    // Matching anywhere in the path also refuses every folder below the locked one.
    if (path.find(locked_) != std::u16string::npos) {
      error = std::make_error_code(std::errc::permission_denied);
      return {};
    }
    return PlatformWrapper::ListDirectory(path, attribute_filter, error);
  }

 private:
  std::u16string locked_;
};

// A folder that cannot be read reaches the failure event by its name, with the reason: ignored,
// the rest is added; aborted, the walk ends with that error.
TEST(AddFiles, AFolderThatCannotBeReadReachesTheFailureEvent) {
  ScratchDir dir;
  dir.Write("a.txt", "a");
  dir.Write("locked/b.txt", "b");
  dir.Write("open/c.txt", "c");
  LockedFolder locked(u"locked");
  platform::ScopedPlatform installed(locked);
  // The same walk runs once with each answer, and the platform stays installed across both passes.
  for (const Action answer : {Action::fxaIgnore, Action::fxaAbort}) {
    SCOPED_TRACE(answer == Action::fxaIgnore ? "ignored" : "aborted");
    OpenArchive a;
    std::vector<std::string> failures;
    a.archiver.OnProcessFileFailure = [&](BaseArchiver&, const std::u16string& name,
                                          ProcessOperation operation, int native, int,
                                          const std::u16string& message, Action& action) {
      EXPECT_EQ(operation, ProcessOperation::poAdd);
      EXPECT_EQ(native, static_cast<int>(ErrorSite::kCannotReadFolder));
      EXPECT_NE(message.find(u"Cannot read folder \"" + name + u"\" ("), std::u16string::npos)
          << Utf8(message);
      // The name is the folder with a trailing separator, so parent_path drops only that separator
      // and filename yields the folder's own name.
      failures.push_back(fs::path(Utf8(name)).parent_path().filename().string());
      action = answer;
    };
    a.archiver.SetBaseDir(dir.U16(""));
    if (answer == Action::fxaIgnore) {
      a.archiver.AddFiles(u"*.*", kAll, u"");
      // With ignore, the locked folder still becomes an entry; only its contents are missing.
      EXPECT_EQ(a.Names(), (Names{"a.txt", "locked/", "open/", "open/c.txt"}));
    } else {
      try {
        a.archiver.AddFiles(u"*.*", kAll, u"");
        ADD_FAILURE() << "the walk went on";
      } catch (const ArchiveError& e) {
        // With abort, the error reported to the event is thrown out of AddFiles as an
        // ArchiveError.
        EXPECT_TRUE(e.Is(ErrorSite::kCannotReadFolder)) << e.what();
      }
    }
    // The event fires once per pass, and only for the locked folder.
    EXPECT_EQ(failures, (std::vector<std::string>{"locked"}));
  }
}

TEST(AddFromStream, StreamItems) {
  std::vector<unsigned char> hundred(100);
  // Bytes 0 to 99, so the contents of any copied window show exactly which offsets were taken.
  for (int i = 0; i < 100; ++i)
    hundred[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  MemoryStream source(hundred);
  // Position 42 is set so the test can check that the adds leave it unchanged.
  source.SetPosition(42);
  OpenArchive a;
  // Without copying, the item keeps the caller's stream and position 10 and does not own the
  // stream. Its size is the whole stream's 100 bytes, not the count of 5.
  a.archiver.AddFromStream(u"whole.bin", source, false, 10, 5, 0x20, 0);
  // With copying, the 5 bytes from offset 10 go into a stream the item owns, and the backslash in
  // the name becomes a slash.
  a.archiver.AddFromStream(u"window\\w.bin", source, true, 10, 5, 0x21, 0);
  a.archiver.AddFromBuffer(u"buffer.bin", hundred.data(), 3, 0x20, 0);
  // The string is stored one byte per character, so é becomes 0xE9.
  a.archiver.AddFromString(u"x/y.txt", u"ab\u00E9", 0x20,
                           platform::DosDateTimeToUnixTime(0x5A216000).value());
  EXPECT_EQ(source.Position(), 42);  // the caller's position is left as it was

  const DirItem& whole = a.Item("whole.bin");
  EXPECT_EQ(whole.Change().Stream.get(), &source);
  EXPECT_FALSE(whole.Change().bDestroyStream);
  EXPECT_EQ(whole.Change().Position, 10);
  EXPECT_EQ(whole.CentralDir.unCompSize, 100u);
  EXPECT_TRUE(whole.Change().SrcFileName.empty());

  const DirItem& window = a.Item("window/w.bin");
  ASSERT_NE(window.Change().Stream, nullptr);
  EXPECT_TRUE(window.Change().bDestroyStream);
  auto* copy = dynamic_cast<MemoryStream*>(window.Change().Stream.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Data(), (std::vector<unsigned char>{10, 11, 12, 13, 14}));
  EXPECT_EQ(window.CentralDir.unCompSize, 5u);
  EXPECT_EQ(window.CentralDir.externalAttr, 0x21u);

  const DirItem& text = a.Item("x/y.txt");
  EXPECT_EQ(dynamic_cast<MemoryStream&>(*text.Change().Stream).Data(),
            (std::vector<unsigned char>{'a', 'b', 0xE9}));
  EXPECT_EQ(text.CentralDir.lastModDate, 0x5A21);
  EXPECT_EQ(text.CentralDir.lastModTime, 0x6000);
  EXPECT_EQ(text.Operation, ProcessOperation::poAdd);

  // Time 0 is now.
  const std::uint32_t now = platform::UnixTimeToDosDateTime(std::time(nullptr));
  // Time 0 is stamped with the current time. A difference of up to 4 in the packed DOS value
  // allows for the time that passes between the add and this check.
  const std::uint32_t stamped = (std::uint32_t{a.Item("buffer.bin").CentralDir.lastModDate} << 16) |
                                a.Item("buffer.bin").CentralDir.lastModTime;
  EXPECT_LE(now - stamped, 4u);
}

TEST(AddFromStream, KeptEntriesAndFolderItems) {
  OpenArchive a;
  a.archiver.AddFromString(u"a.txt", u"first", 0x20, 0);
  a.archiver.Options().OverwriteMode = OverwriteMode::omNever;
  // With omNever, a second add under the same name is ignored, and the first item's 5 bytes stay.
  a.archiver.AddFromBuffer(u"a.txt", "second", 6, 0x20, 0);
  ASSERT_EQ(a.Dir().Count(), 1);
  EXPECT_EQ(a.Item("a.txt").CentralDir.unCompSize, 5u);
  {
    // On a case-blind platform A.TXT is the same name and is ignored too. The override ends with
    // this block.
    NamesCase windows(false);
    platform::ScopedPlatform installed(windows);
    a.archiver.AddFromBuffer(u"A.TXT", "second", 6, 0x20, 0);
    ASSERT_EQ(a.Dir().Count(), 1);
    EXPECT_EQ(a.Item("a.txt").CentralDir.unCompSize, 5u);
  }

  // A name ending in a separator, given with attribute 0x10, makes a folder entry stored with a
  // trailing slash.
  a.archiver.AddFromString(u"folder\\", u"", 0x10, 0);
  const DirItem& folder = a.Item("folder/");  // a folder's name ends with "/"
  EXPECT_EQ(folder.CentralDir.genPurposeFlag, gpf::kDirectoryEntry);
  EXPECT_EQ(folder.CompressionMode, 0);
}

TEST(AddFromStream, GuardsAndInsideOneTransaction) {
  ZipArchiver closed;
  try {
    // Adding to an archiver that was never opened throws kArchiveNotOpen.
    closed.AddFromString(u"a.txt", u"a", 0x20, 0);
    ADD_FAILURE() << "no error";
  } catch (const ArchiveError& e) {
    EXPECT_TRUE(e.Is(ErrorSite::kArchiveNotOpen));
  }
  // Several adds inside the caller's transaction wait for its last EndUpdate.
  OpenArchive a;
  // A second BeginUpdate nests inside the fixture's, so the adds stay pending while the
  // transaction is open.
  a.archiver.BeginUpdate();
  a.archiver.AddFromString(u"one.txt", u"1", 0x20, 0);
  a.archiver.AddFromString(u"two.txt", u"2", 0x20, 0);
  EXPECT_TRUE(a.archiver.InUpdate());
  EXPECT_EQ(a.Names(), (Names{"one.txt", "two.txt"}));
  // CancelUpdate drops every pending add, leaving the directory empty.
  a.archiver.CancelUpdate();
  EXPECT_EQ(a.Dir().Count(), 0);
}

}  // namespace
}  // namespace qm::archive::testing
