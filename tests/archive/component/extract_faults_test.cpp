// Faults below the engine: a full disk while writing an item, and a read error of the archive
// stream. Each leaves no partial file behind and releases the archive lock.
#include <gtest/gtest.h>

#include <thread>

#include "archive/archive_error.h"
#include "extract_helpers.h"
#include "fault_platform.h"
#include "platform/archive_lock.h"
#include "platform/memory_stream.h"
#include "platform/platform_wrapper.h"
#include "platform/stream_errors.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
// All tests here search with the default attribute set.
constexpr std::int32_t kAll = ArchiveOptions::kDefaultSearchAttr;

// Files created below `folder` land on the cramped disk.
class CrampedDisk final : public platform::PlatformWrapper {
 public:
  CrampedDisk(std::u16string folder, std::int64_t room)
      : PlatformWrapper(platform::Platform::Native()), folder_(std::move(folder)), room_(room) {}
  std::unique_ptr<platform::File> OpenFile(const std::u16string& path, std::uint16_t mode,
                                           std::error_code& error) override {
    auto file = target().OpenFile(path, mode, error);
    // Only files under the cramped folder get a limited room; the archive and everything else open
    // normally.
    if (!file || !path.starts_with(folder_)) return file;
    return std::make_unique<CrampedFile>(std::move(file), room_);
  }
  std::unique_ptr<platform::File> CreateTempFileIn(platform::Folder& folder,
                                                   const std::u16string& prefix,
                                                   std::u16string& name,
                                                   std::error_code& error) override {
    auto file = target().CreateTempFileIn(folder, prefix, name, error);
    // Temporary files created in the cramped folder are limited too, so an item written through a
    // temp file also hits the full disk.
    if (!file || !folder.Path().starts_with(folder_)) return file;
    return std::make_unique<CrampedFile>(std::move(file), room_);
  }
  // Returns the field itself, so a disk-full handler can enlarge the room while the run goes on.
  std::int64_t& room() { return room_; }

 private:
  std::u16string folder_;
  std::int64_t room_;
};

void MakeTwoItems(const ScratchDir& dir) {
  MakeZip(dir.path(),
          "with zipfile.ZipFile('two.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "  z.writestr('small.txt', 'tiny')\n"
          "  z.writestr('large.txt', 'x' * 200000)\n");
}

TEST(DiskFull, WithoutAHandlerTheItemFailsWithNativeError65AndLeavesNoFile) {
  ScratchDir dir;
  MakeTwoItems(dir);
  // 1000 bytes of room: the 4-byte small.txt fits, but the 200000-byte large.txt cannot.
  CrampedDisk disk(dir.U16("out"), 1000);
  platform::ScopedPlatform installed(disk);
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "two.zip");
  archiver.SetBaseDir(dir.U16("out"));
  std::vector<int> natives;
  archiver.OnProcessFileFailure = [&](BaseArchiver&, const std::u16string&, ProcessOperation,
                                      int native, int, const std::u16string&,
                                      Action&) { natives.push_back(native); };
  archiver.ExtractFiles(u"*.*", kAll, u"");
  // With no OnDiskFull handler, a single failure event reports native error 65, and the
  // half-written large.txt is removed.
  EXPECT_EQ(natives, std::vector<int>{65});
  EXPECT_EQ(TreeOf(dir / "out"), std::set<std::string>{"small.txt"});
}

TEST(DiskFull, HandlerThatMakesRoomLetsTheWriteGoOnAndOneThatDoesNotAnswerDropsTheItem) {
  ScratchDir dir;
  MakeTwoItems(dir);
  for (const bool make_room : {true, false}) {
    SCOPED_TRACE(make_room);
    qm::testing::RemoveTree(dir / "out");
    CrampedDisk disk(dir.U16("out"), 1000);
    platform::ScopedPlatform installed(disk);
    ZipArchiver archiver;
    OpenForReading(archiver, dir / "two.zip");
    archiver.SetBaseDir(dir.U16("out"));
    int asked = 0;
    // The handler is asked once, for volume 0 and the archive's own name, with cancel already set
    // to true; not clearing it drops the item.
    archiver.OnDiskFull = [&](BaseArchiver&, int volume, const std::u16string& name, bool& cancel) {
      ++asked;
      EXPECT_EQ(volume, 0);
      EXPECT_EQ(name, dir.U16("two.zip"));
      EXPECT_TRUE(cancel);
      if (make_room) {
        // 1 << 30 is far more room than 200000 bytes, and clearing cancel lets the write carry on
        // where it stopped.
        disk.room() = 1 << 30;
        cancel = false;
      }
    };
    archiver.ExtractFiles(u"*.*", kAll, u"");
    EXPECT_EQ(asked, 1);
    if (make_room) {
      EXPECT_EQ(ReadFile(dir / "out/large.txt"), std::string(200000, 'x'));
      EXPECT_TRUE(archiver.LastRunComplete());
    } else {
      // The cancel drops the item; without progress handlers the next event clears it again.
      EXPECT_EQ(TreeOf(dir / "out"), std::set<std::string>{"small.txt"});
      EXPECT_FALSE(archiver.LastRunComplete());
    }
  }
}

// The archive in memory, failing every read past `limit`.
class BrokenStream final : public platform::MemoryStream {
 public:
  BrokenStream(std::vector<unsigned char> data, std::int64_t limit)
      : MemoryStream(std::move(data)), limit_(limit) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    // Throws only once broken_ is set and a read would pass limit_, so opening, which runs before
    // broken_ is set, can still read the directory.
    if (broken_ && Position() + static_cast<std::int64_t>(count) > limit_) {
      throw platform::ReadError("device gone");
    }
    return MemoryStream::Read(buffer, count);
  }
  bool broken_ = false;

 private:
  std::int64_t limit_;
};

TEST(ReadErrors, EndTheRunDeleteThePartialFileAndReleaseTheLock) {
  ScratchDir dir;
  MakeZip(dir.path(),
          "import random\n"
          "random.seed(5)\n"
          "with zipfile.ZipFile('r.zip', 'w') as z:\n"
          "  z.writestr('first.txt', 'one')\n"
          "  z.writestr('big.bin', random.randbytes(3 << 20))\n");
  const std::string bytes = ReadFile(dir / "r.zip");
  // The limit of 2 MiB falls inside the 3 MiB stored big.bin, so first.txt extracts in full and
  // big.bin fails part way through.
  BrokenStream stream(std::vector<unsigned char>(bytes.begin(), bytes.end()), 2 << 20);
  ZipArchiver archiver;
  archiver.OpenArchive(stream, false);
  stream.broken_ = true;
  archiver.SetBaseDir(dir.U16("out"));
  bool failure_event = false;
  archiver.OnProcessFileFailure = [&](BaseArchiver&, const std::u16string&, ProcessOperation, int,
                                      int, const std::u16string&,
                                      Action&) { failure_event = true; };
  // A stream read error is not an archive error: it is thrown out of ExtractFiles without a
  // failure event, and big.bin's partial file is deleted.
  EXPECT_THROW(archiver.ExtractFiles(u"*.*", kAll, u""), platform::ReadError);
  EXPECT_FALSE(failure_event);  // not an archive error: it ends the operation
  EXPECT_EQ(TreeOf(dir / "out"), std::set<std::string>{"first.txt"});
  EXPECT_FALSE(archiver.LastRunComplete());
  bool locked_elsewhere = false;
  // The lock is tried from another thread, so that a lock this thread still held would make the
  // attempt fail.
  std::thread other([&] {
    locked_elsewhere = platform::ArchiveLock().try_lock();
    if (locked_elsewhere) platform::ArchiveLock().unlock();
  });
  other.join();
  EXPECT_TRUE(locked_elsewhere);
}

}  // namespace
}  // namespace qm::archive::testing
