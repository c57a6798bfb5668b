// A disk file whose date or attributes cannot be read: its date compares as -1 under the date
// rules (not as 0, not as the present), an entry made from it is dated when it was added, and
// its attributes fall back to the system bit.
#include <gtest/gtest.h>

#include <ctime>

#include "archive/names/path_rules.h"
#include "extract_helpers.h"
#include "fixture_tools.h"
#include "platform/dos_time.h"
#include "platform/file_attributes.h"
#include "platform/platform.h"
#include "platform/platform_wrapper.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
namespace attr = platform::attr;
constexpr std::int32_t kAll = ArchiveOptions::kDefaultSearchAttr;

// The real disk, except that it cannot read the date (and, when asked to, the attributes) of
// whatever stands at a path ending in `blind`.
class BlindDisk final : public platform::PlatformWrapper {
 public:
  explicit BlindDisk(std::u16string blind)
      : PlatformWrapper(platform::Platform::Native()), blind_(std::move(blind)) {}
  std::uint32_t GetAttributes(const std::u16string& path) override {
    return attributes_blind && Blind(path) ? attr::kInvalid : target().GetAttributes(path);
  }
  std::optional<std::uint32_t> GetLastWriteDosTime(const std::u16string& path) override {
    if (Blind(path)) return std::nullopt;
    return target().GetLastWriteDosTime(path);
  }
  bool attributes_blind = false;

 private:
  bool Blind(std::u16string_view path) const {
    while (!path.empty() && path.back() == platform::kPathSeparator) path.remove_suffix(1);
    return path.ends_with(blind_);
  }
  std::u16string blind_;
};

// f.zip with one entry c.txt ("stored") whose DOS date-time is 0 in both of its records: the
// one date a missing disk date of 0 would equal.
void MakeZeroDatedArchive(const ScratchDir& dir) {
  MakeZip(dir.path(),
          "import struct\n"
          "with zipfile.ZipFile('f.zip', 'w') as z:\n"
          "  z.writestr('c.txt', 'stored')\n"
          "b = bytearray(open('f.zip', 'rb').read())\n"
          "lh = b.find(b'PK\\x03\\x04'); b[lh + 10:lh + 14] = bytes(4)\n"
          "cd = b.find(b'PK\\x01\\x02'); b[cd + 12:cd + 16] = bytes(4)\n"
          "open('f.zip', 'wb').write(b)\n");
}

std::uint32_t Now() {
  return platform::UnixTimeToDosDateTime(std::time(nullptr));
}

TEST(DiskFileFacts, WhatCannotBeReadFallsBack) {
  ScratchDir dir;
  dir.Write("seen.txt", "s");
  dir.Write("blind.txt", "b");
  BlindDisk disk(u"blind.txt");
  disk.attributes_blind = true;
  const platform::ScopedPlatform installed(disk);
  const auto seen = platform::Platform::Native().GetLastWriteDosTime(dir.U16("seen.txt"));
  ASSERT_TRUE(seen);
  EXPECT_EQ(DiskFileDosTime(dir.U16("seen.txt")), static_cast<std::int32_t>(*seen));
  EXPECT_EQ(DiskFileDosTime(dir.U16("blind.txt")), -1);
  EXPECT_EQ(DiskFileDosTime(dir.U16("missing.txt")), -1);
  EXPECT_EQ(DiskFileAttributes(dir.U16("seen.txt")), attr::kArchive);
  EXPECT_EQ(DiskFileAttributes(dir.U16("blind.txt")), attr::kSystem);  // there, but unreadable
  EXPECT_EQ(DiskFileAttributes(dir.U16("missing.txt")), attr::kArchive);
}

// Extraction under a date rule: an item dated 0 is later than a file whose date is unknown.
TEST(DiskFileFacts, ExtractionComparesAnUnreadableFileDateAsMinusOne) {
  struct Case {
    OverwriteMode mode;
    bool replaced;
  };
  for (const Case c :
       {Case{OverwriteMode::omIfNewer, true}, Case{OverwriteMode::omIfOlder, false}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ScratchDir dir;
    MakeZeroDatedArchive(dir);
    dir.Write("out/c.txt", "old");
    BlindDisk disk(u"c.txt");
    const platform::ScopedPlatform installed(disk);
    ZipArchiver archiver;
    OpenForReading(archiver, dir / "f.zip");
    archiver.SetBaseDir(dir.U16("out"));
    archiver.Options().OverwriteMode = c.mode;
    archiver.ExtractFiles(u"*.*", kAll, u"");
    EXPECT_EQ(ReadFile(dir / "out" / "c.txt"), c.replaced ? "stored" : "old");
  }
}

// Updating under a date rule: a disk file of unknown date is older than an entry dated 0; the
// entry it replaces is dated when it was updated.
TEST(DiskFileFacts, UpdatingComparesAnUnreadableFileDateAsMinusOne) {
  struct Case {
    OverwriteMode mode;
    bool updated;
  };
  for (const Case c :
       {Case{OverwriteMode::omIfOlder, true}, Case{OverwriteMode::omIfNewer, false}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ScratchDir dir;
    MakeZeroDatedArchive(dir);
    dir.Write("c.txt", "from disk");
    BlindDisk disk(u"c.txt");
    const platform::ScopedPlatform installed(disk);
    const std::uint32_t before = Now();
    ZipArchiver archiver;
    archiver.SetFileName(dir.U16("f.zip"));
    archiver.SetBaseDir(dir.U16(""));
    archiver.OpenArchive();
    archiver.Options().OverwriteMode = c.mode;
    archiver.UpdateFiles(u"c.txt", kAll, u"");
    const auto date =
        static_cast<std::uint32_t>(archiver.DMHandle()->CDir.GetItem(0).DosDateTime());
    archiver.CloseArchive();
    if (c.updated) {
      EXPECT_GE(date, before);
      EXPECT_LE(date, Now());
    } else {
      EXPECT_EQ(date, 0u);
    }
    MustRunPython("import zipfile\nassert zipfile.ZipFile('f.zip').read('c.txt') == " +
                      std::string(c.updated ? "b'from disk'" : "b'stored'") + "\n",
                  dir.path());
  }
}

// A folder added by its name, whose date cannot be read, is dated when it was added (not 1980).
TEST(DiskFileFacts, AFolderOfUnknownDateIsDatedWhenAdded) {
  ScratchDir dir;
  dir.Write("docs/a.txt", "a");
  BlindDisk disk(u"docs");
  const platform::ScopedPlatform installed(disk);
  const std::uint32_t before = Now();
  ZipArchiver archiver;
  archiver.SetFileName(dir.U16("new.zip"));
  archiver.SetBaseDir(dir.U16(""));
  archiver.OpenArchive();
  archiver.AddFiles(u"docs/", kAll, u"");  // kAll takes folders
  std::int32_t index = -1;
  ASSERT_TRUE(archiver.DMHandle()->CDir.FileExists(u"docs/", index));
  const auto date =
      static_cast<std::uint32_t>(archiver.DMHandle()->CDir.GetItem(index).DosDateTime());
  EXPECT_GE(date, before);
  EXPECT_LE(date, Now());
}

}  // namespace
}  // namespace qm::archive::testing
