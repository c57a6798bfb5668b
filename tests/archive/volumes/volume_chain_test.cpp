// The volumes of a set read as one stream, volume by volume through one drive: every byte in
// order whatever the size of the reads, seeks that land anywhere and read on over the volume
// boundaries, volumes opened no sooner than reading reaches them, and a disk that could not be
// had asked for again on the next read.
#include "archive/volumes/volume_chain.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "platform/memory_stream.h"
#include "platform/stream_errors.h"

namespace qm::archive::testing {
namespace {

using Origin = platform::Stream::Origin;

// One drive for the whole set, as a removable drive is: opening a volume puts its disk in, and
// the drive's one stream then holds that volume's bytes alone. A chain that kept reading from
// the stream it had before would read another volume's bytes.
struct Drive {
  // An empty volume in the middle: a set may end a volume exactly where a record ends.
  std::vector<std::string> volumes{"abcde", "", "fgh", "ijklmnop"};
  platform::MemoryStream inserted;
  std::vector<std::int32_t> opened;
  // The disk of this volume cannot be had, once (the user cancelled the prompt).
  std::optional<std::int32_t> refuse;

  VolumeChain::Opener Opener() {
    return [this](std::int32_t volume) -> platform::Stream& {
      opened.push_back(volume);
      if (refuse == volume) {
        refuse.reset();
        throw ArchiveError(ErrorSite::kVolumeOpenAborted);
      }
      const std::string& bytes = volumes.at(static_cast<std::size_t>(volume));
      inserted.Data().assign(bytes.begin(), bytes.end());
      inserted.SetPosition(0);
      return inserted;
    };
  }
  std::string Whole() const {
    std::string all;
    for (const std::string& v : volumes) all += v;
    return all;
  }
};

std::string ReadString(platform::Stream& stream, std::size_t count) {
  std::string bytes(count, '\0');
  bytes.resize(stream.Read(bytes.data(), count));
  return bytes;
}

TEST(VolumeChain, ReadsEveryByteInOrderWhateverTheSizeOfTheReads) {
  for (const std::size_t piece : {1u, 2u, 3u, 5u, 100u}) {
    SCOPED_TRACE(piece);
    Drive drive;
    VolumeChain chain(drive.Opener(), 0, 3);
    std::string all;
    for (std::string got = ReadString(chain, piece); !got.empty(); got = ReadString(chain, piece)) {
      all += got;
    }
    EXPECT_EQ(all, drive.Whole());
    EXPECT_EQ(chain.Size(), static_cast<std::int64_t>(drive.Whole().size()));
  }
}

// The cases run one after the other on one chain, so that each seek leads back into a volume
// other than the one in the drive.
TEST(VolumeChain, SeeksByEveryOriginAndReadsOnOverVolumeBoundaries) {
  struct Case {
    const char* what;
    Origin origin;
    std::int64_t offset;
    std::int64_t position;
    std::size_t count;
    std::string expected;
  };
  const Case cases[] = {
      {"into the first volume, on over an empty one", Origin::kBegin, 3, 3, 4, "defg"},
      {"from the end", Origin::kEnd, -2, 14, 5, "op"},
      {"back to the start", Origin::kBegin, 0, 0, 2, "ab"},
      {"from where the last read ended", Origin::kCurrent, 6, 8, 3, "ijk"},
      {"the first byte of a volume", Origin::kBegin, 5, 5, 1, "f"},
      {"before the start stops at it", Origin::kCurrent, -100, 0, 1, "a"},
      {"past the end reads nothing", Origin::kBegin, 40, 40, 4, ""},
  };
  Drive drive;
  VolumeChain chain(drive.Opener(), 0, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chain.Seek(c.offset, c.origin), c.position);
    EXPECT_EQ(ReadString(chain, c.count), c.expected);
    EXPECT_EQ(chain.Position(), c.position + static_cast<std::int64_t>(c.expected.size()));
  }
}

TEST(VolumeChain, StartsAtItsFirstVolumeAndCanBeStartedAtAnother) {
  Drive drive;
  VolumeChain chain(drive.Opener(), 2, 3);
  EXPECT_EQ(ReadString(chain, 5), "fghij");
  EXPECT_EQ(chain.Size(), 11);

  chain.Rebase(3);
  EXPECT_EQ(chain.First(), 3);
  EXPECT_EQ(chain.Size(), 8);
  EXPECT_EQ(ReadString(chain, 3), "ijk");

  chain.Rebase(0);
  EXPECT_EQ(chain.Size(), 16);
  chain.SetPosition(4);
  EXPECT_EQ(ReadString(chain, 3), "efg");
}

// A volume's disk is asked for when reading reaches it, not before: on removable disks every
// open is a prompt to change the disk.
TEST(VolumeChain, OpensAVolumeOnlyWhenReadingReachesIt) {
  Drive drive;
  VolumeChain chain(drive.Opener(), 0, 3);
  EXPECT_TRUE(drive.opened.empty());
  EXPECT_EQ(ReadString(chain, 4), "abcd");
  EXPECT_EQ(drive.opened, std::vector<std::int32_t>{0});
  EXPECT_EQ(ReadString(chain, 1), "e");
  EXPECT_EQ(drive.opened, std::vector<std::int32_t>{0});
  EXPECT_EQ(ReadString(chain, 2), "fg");
  EXPECT_EQ(drive.opened, (std::vector<std::int32_t>{0, 1, 2}));
}

// Seeking within the volumes read so far asks for no other disk either: a reader seeks to each
// item's header before reading it, and learning the set's size would open every volume not
// seen yet (here volumes 1 to 3 before volume 0 again).
TEST(VolumeChain, ASeekWithinTheVolumesSeenOpensNoOther) {
  Drive drive;
  VolumeChain chain(drive.Opener(), 0, 3);
  EXPECT_EQ(ReadString(chain, 2), "ab");
  chain.SetPosition(1);
  EXPECT_EQ(ReadString(chain, 2), "bc");
  EXPECT_EQ(drive.opened, std::vector<std::int32_t>{0});
}

TEST(VolumeChain, AVolumeThatCouldNotBeOpenedIsAskedForAgainOnTheNextRead) {
  Drive drive;
  VolumeChain chain(drive.Opener(), 0, 3);
  EXPECT_EQ(ReadString(chain, 5), "abcde");
  drive.refuse = 2;
  EXPECT_THROW(ReadString(chain, 4), ArchiveError);
  // What the chain had open before may be gone with the failed open: it is opened again too.
  chain.SetPosition(3);
  EXPECT_EQ(ReadString(chain, 5), "defgh");
  EXPECT_EQ(ReadString(chain, 10), "ijklmnop");
}

TEST(VolumeChain, RefusesToBeWritten) {
  Drive drive;
  VolumeChain chain(drive.Opener(), 0, 3);
  EXPECT_EQ(chain.Write("xy", 2), 0u);
  EXPECT_THROW(chain.SetSize(2), platform::WriteError);
  chain.SetPosition(0);
  EXPECT_EQ(ReadString(chain, 100), drive.Whole());
}

}  // namespace
}  // namespace qm::archive::testing
