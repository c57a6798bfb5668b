// Spanned sets on removable disks, through a fake drive in the platform seam: the drive is a
// folder, each disk a folder of its own whose files the volume requests' handler puts into
// the drive (and takes out again) as a user would change disks.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "archive/archive_error.h"
#include "extract_helpers.h"
#include "platform/file_mode.h"
#include "platform/file_wrapper.h"
#include "platform/platform_wrapper.h"
#include "platform/text.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
constexpr std::int32_t kAll = ArchiveOptions::kDefaultSearchAttr;
constexpr std::uint64_t kDiskCapacity = 100000;

// A file that notes each write it takes under its label in a shared log.
class LoggedFile final : public platform::FileWrapper {
 public:
  LoggedFile(std::unique_ptr<platform::File> inner, std::vector<std::string>& log,
             std::string label)
      : FileWrapper(std::move(inner)), log_(log), label_(std::move(label)) {}
  std::size_t Write(const void* b, std::size_t n, std::error_code& e) override {
    log_.push_back(label_);
    return inner().Write(b, n, e);
  }

 private:
  std::vector<std::string>& log_;
  std::string label_;
};

// A removable drive holding one disk at a time, each disk kDiskCapacity bytes; a floppy drive
// when asked. It logs every write to a file: "disk N" for the disk in the drive, "elsewhere"
// for other files.
class FakeDrive final : public platform::PlatformWrapper {
 public:
  explicit FakeDrive(fs::path drive)
      : PlatformWrapper(platform::Platform::Native()), drive_(std::move(drive)) {}

  platform::DriveType GetDriveType(const std::u16string& path) override {
    return OnDrive(path) ? platform::DriveType::kRemovable : target().GetDriveType(path);
  }
  bool IsFloppyDrive(const std::u16string& path) override { return floppy_ && OnDrive(path); }
  std::unique_ptr<platform::File> OpenFile(const std::u16string& path, std::uint16_t mode,
                                           std::error_code& error) override {
    auto file = target().OpenFile(path, mode, error);
    if (!file) return file;
    const std::string label = OnDrive(path) ? "disk " + std::to_string(inserted_) : "elsewhere";
    return std::make_unique<LoggedFile>(std::move(file), writes_, label);
  }
  std::optional<std::uint64_t> FreeSpace(const std::u16string& path) override {
    if (!OnDrive(path)) return target().FreeSpace(path);
    std::uint64_t used = 0;
    for (const auto& e : fs::directory_iterator(drive_)) used += fs::file_size(e.path());
    return kDiskCapacity - std::min(used, kDiskCapacity);
  }

  // The disk in the drive goes back to its shelf; disk `number` (from 1) goes in.
  void Insert(int number) {
    if (inserted_ > 0) Shelve();
    const fs::path shelf = Shelf(number);
    fs::create_directories(shelf);
    for (const auto& e : fs::directory_iterator(shelf))
      fs::rename(e.path(), drive_ / e.path().filename());
    inserted_ = number;
  }
  void Shelve() {
    const fs::path shelf = Shelf(inserted_);
    fs::create_directories(shelf);
    for (const auto& e : fs::directory_iterator(drive_))
      fs::rename(e.path(), shelf / e.path().filename());
    inserted_ = 0;
  }
  fs::path Shelf(int number) const {
    return drive_.parent_path() / ("disk" + std::to_string(number));
  }
  int inserted() const { return inserted_; }
  void SetFloppy(bool floppy) { floppy_ = floppy; }
  const std::vector<std::string>& writes() const { return writes_; }

 private:
  bool OnDrive(const std::u16string& path) const {
    const std::string p = platform::Utf16ToUtf8(path);
    return p.starts_with(drive_.string());
  }
  fs::path drive_;
  int inserted_ = 0;
  bool floppy_ = false;
  std::vector<std::string> writes_;
};

void MakeSources(const ScratchDir& dir) {
  std::mt19937 random(3);
  for (int i = 0; i < 5; ++i) {
    std::string content(45000, '\0');
    for (char& c : content) c = static_cast<char>(random());
    dir.Write("src/f" + std::to_string(i) + ".bin", content);
  }
}

// The sources, an empty drive, and the drive installed in the platform seam.
struct Scene {
  ScratchDir dir;
  FakeDrive drive{[this] {
    MakeSources(dir);
    fs::create_directories(dir / "drive");
    return dir / "drive";
  }()};
  platform::ScopedPlatform installed{drive};
};

// A writer whose handlers change disks; `cancel_at` cancels the blank request of that disk.
void WriteSpanned(ZipArchiver& archiver, const ScratchDir& dir, FakeDrive& drive, int cancel_at) {
  archiver.SetFileName(dir.U16("drive/arc.zip"));
  archiver.SetSpanningMode(SpanningMode::smSpanning);
  archiver.SetBaseDir(dir.U16("src"));
  archiver.OnRequestBlankVolume = [&](BaseArchiver&, int number, std::u16string&, bool& cancel) {
    cancel = number == cancel_at;
    if (!cancel) drive.Insert(number);
  };
  archiver.OpenArchive(platform::file_mode::kCreate);
  archiver.BeginUpdate();
  archiver.AddFiles(u"*.*", kAll, u"");
  archiver.EndUpdate();
  archiver.CloseArchive();
}

// The set whose last disk is in the drive, opened from it (asking for the others) and
// extracted; it must give back the sources byte for byte.
void ExtractSpanned(const ScratchDir& dir, FakeDrive& drive) {
  const int disks = drive.inserted();
  std::vector<int> asked;
  ZipArchiver archiver;
  archiver.SetFileName(dir.U16("drive/arc.zip"));
  archiver.OnRequestFirstVolume = [&](BaseArchiver&, std::u16string&, bool&) {
    asked.push_back(1);
    drive.Insert(1);
  };
  archiver.OnRequestMiddleVolume = [&](BaseArchiver&, int number, std::u16string&, bool&) {
    asked.push_back(number);
    drive.Insert(number);
  };
  archiver.OnRequestLastVolume = [&](BaseArchiver&, std::u16string&, bool&) {
    asked.push_back(disks);
    drive.Insert(disks);
  };
  archiver.OpenArchive(platform::file_mode::kRead | platform::file_mode::kShareDenyNone);
  EXPECT_EQ(archiver.SpanningMode(), SpanningMode::smSpanning);
  archiver.SetBaseDir(dir.U16("out"));
  archiver.ExtractFiles(u"*.*", kAll, u"");
  EXPECT_TRUE(archiver.LastRunComplete());
  archiver.CloseArchive();
  MustRun("diff -r src out", dir.path());
  EXPECT_FALSE(asked.empty());
}

TEST(Spanning, ASetOverSeveralDisksExtractsByteForByte) {
  Scene scene;
  ScratchDir& dir = scene.dir;
  FakeDrive& drive = scene.drive;
  {
    ZipArchiver archiver;
    WriteSpanned(archiver, dir, drive, -1);
  }
  const int disks = drive.inserted();
  ASSERT_GE(disks, 3);
  for (int n = 1; n < disks; ++n) {
    EXPECT_LE(fs::file_size(drive.Shelf(n) / "arc.zip"), kDiskCapacity) << n;
  }
  ExtractSpanned(dir, drive);
}

// On a floppy drive each disk is written in one pass, once it is full (the last one once the
// set is complete): its bytes wait in memory meanwhile, so no disk's writes are broken up by
// the records being made elsewhere, as they are on other removable drives. The records' offsets
// count the waiting bytes: the set reads back whole.
TEST(Spanning, AFloppyDiskIsWrittenInOnePass) {
  for (const bool floppy : {true, false}) {
    SCOPED_TRACE(floppy ? "floppy" : "other removable drive");
    Scene scene;
    scene.drive.SetFloppy(floppy);
    {
      ZipArchiver archiver;
      WriteSpanned(archiver, scene.dir, scene.drive, -1);
    }
    const int disks = scene.drive.inserted();
    ASSERT_GE(disks, 3);
    // Runs of writes to one file, counted per disk.
    std::map<std::string, int> passes;
    std::string previous;
    for (const std::string& label : scene.drive.writes()) {
      if (label != previous) ++passes[label];
      previous = label;
    }
    int most = 0;
    for (int n = 1; n <= disks; ++n) {
      const int disk_passes = passes["disk " + std::to_string(n)];
      EXPECT_GE(disk_passes, 1) << n;
      most = std::max(most, disk_passes);
      if (n < disks) {
        const fs::path volume = scene.drive.Shelf(n) / "arc.zip";
        EXPECT_LE(fs::file_size(volume), kDiskCapacity) << n;
      }
    }
    if (floppy) {
      EXPECT_EQ(most, 1);
    } else {
      EXPECT_GT(most, 1);
    }
    ExtractSpanned(scene.dir, scene.drive);
  }
}

TEST(Spanning, ACancelledDiskRequestGives45AndLeavesNoHalfWrittenVolume) {
  Scene scene;
  ScratchDir& dir = scene.dir;
  FakeDrive& drive = scene.drive;
  ZipArchiver archiver;
  try {
    WriteSpanned(archiver, dir, drive, 3);
    ADD_FAILURE() << "written";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.NativeError(), 45);
  }
  EXPECT_FALSE(archiver.Active());
  // Disk 1 holds its whole volume, filled to the disk; nothing was left on disk 2, whose
  // volume the cancelled set no longer needs.
  drive.Shelve();
  EXPECT_EQ(fs::file_size(drive.Shelf(1) / "arc.zip"), kDiskCapacity);
  EXPECT_EQ(TreeOf(drive.Shelf(2)), std::set<std::string>{});
  EXPECT_EQ(TreeOf(dir / "drive"), std::set<std::string>{});
}

}  // namespace
}  // namespace qm::archive::testing
