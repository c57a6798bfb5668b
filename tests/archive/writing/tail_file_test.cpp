// The tail file on its own: what it saves comes back byte for byte after the archive was cut;
// it stays exactly while it is the only copy of the old records; the next open plays back a
// complete tail over its own archive, deletes an incomplete one, and leaves any other tail and
// the archive alone; and neither a failing call nor a power cut while it is made or while the
// archive is cut ever leaves the archive other than as it was.
#include "archive/writing/tail_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/format/tail_trailer.h"
#include "fault_platform.h"
#include "fixture_tools.h"
#include "platform/file_mode.h"
#include "platform/memory_stream.h"
#include "platform/stream_errors.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
namespace fm = platform::file_mode;

// Longer than the window of bytes before the cut that the trailer's checksum covers, and
// different in every part, so that a byte taken from the wrong place shows.
std::string OldArchive() {
  std::string bytes(200'000, '\0');
  std::uint32_t x = 2463534242u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  return bytes;
}

std::unique_ptr<TailFile> SaveTail(const std::u16string& path, platform::Stream& archive,
                                   std::int64_t cut, bool durable) {
  std::error_code error;
  auto file = platform::Platform::Current().CreatePrivateFile(path, error);
  if (!file) throw platform::FileCreateError(Utf8(path), error.message());
  return std::make_unique<TailFile>(path, std::move(file), archive, cut, durable);
}

// The saved bytes of a tail: what follows them is the trailer.
std::string SavedBytes(TailFile& tail, std::size_t count) {
  platform::Stream& data = tail.Data();
  EXPECT_EQ(data.Size(), static_cast<std::int64_t>(count + kTailTrailerLength));
  std::string bytes(count, '\0');
  data.SetPosition(0);
  data.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

// Byte strings of this size are compared without printing them whole.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size() << " were expected, the first "
         << "difference at " << (differ.first - actual.begin());
}

// Cuts the archive where the tail starts and writes the start of a new end over it, as a
// commit does before it dies.
void CutAndWriteOver(TailFile& tail, platform::Stream& archive) {
  tail.MarkArchiveCut();
  archive.SetSize(tail.Cut());
  archive.SetPosition(tail.Cut());
  const std::string fresh = "new records, half written";
  archive.WriteBuffer(fresh.data(), fresh.size());
}

TEST(TailFile, WhatItSavesComesBackByteForByteAfterTheCut) {
  const std::string old = OldArchive();
  ScratchDir dir;
  for (const std::int64_t cut : {std::int64_t{0}, std::int64_t{100}, std::int64_t{150'000},
                                 static_cast<std::int64_t>(old.size())}) {
    SCOPED_TRACE(cut);
    platform::MemoryStream archive(std::vector<unsigned char>(old.begin(), old.end()));
    auto tail = SaveTail(dir.U16("FC1"), archive, cut, false);
    const std::string saved = old.substr(static_cast<std::size_t>(cut));
    EXPECT_TRUE(SameBytes(SavedBytes(*tail, saved.size()), saved));
    EXPECT_TRUE(SameBytes(archive.ToString(), old));  // saving reads the archive only

    CutAndWriteOver(*tail, archive);
    tail->RestoreInto(archive);
    EXPECT_TRUE(SameBytes(archive.ToString(), old));
    EXPECT_FALSE(tail->ArchiveCut());
    tail.reset();
    EXPECT_FALSE(fs::exists(dir / "FC1"));
  }
}

// The file is the only copy of the old records from the cut until the new archive is whole:
// exactly then it outlives its object, for the next open to play back.
TEST(TailFile, StaysExactlyWhileTheArchiveLacksWhatItHolds) {
  struct Case {
    const char* what;
    bool cut;
    bool committed;
    bool dropped;
    bool stays;
  };
  const Case cases[] = {
      {"the archive not cut yet", false, false, false, false},
      {"the archive cut", true, false, false, true},
      {"the new archive committed", true, true, false, false},
      {"dropped after the commit", true, true, true, false},
  };
  const std::string old = OldArchive();
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryStream archive(std::vector<unsigned char>(old.begin(), old.end()));
    auto tail = SaveTail(dir.U16("FC1"), archive, 1000, false);
    if (c.cut) CutAndWriteOver(*tail, archive);
    if (c.committed) tail->MarkArchiveCommitted();
    if (c.dropped) {
      tail->Drop();
      EXPECT_FALSE(fs::exists(dir / "FC1"));
      EXPECT_THROW(tail->RestoreInto(archive), platform::ReadError);
    }
    tail.reset();
    EXPECT_EQ(fs::exists(dir / "FC1"), c.stays);
    fs::remove(dir / "FC1");
  }
}

// An archive file with a tail file beside it, as a commit cut off after the cut leaves them.
struct CutOffCommit {
  ScratchDir dir;
  const std::string old = OldArchive();
  static constexpr std::int64_t kCut = 150'000;

  fs::path Archive(const std::string& name = "work.zip") const { return dir / name; }
  fs::path TailOf(const std::string& name = "work.zip") const { return dir / (name + ".qmtail"); }

  // Leaves `name` cut, its tail file beside it.
  void Leave(const std::string& name = "work.zip") const {
    WriteFile(Archive(name), old);
    platform::FileStream archive(dir.U16(name), fm::kReadWrite | fm::kShareExclusive);
    auto tail = SaveTail(TailFile::NameFor(dir.U16(name)), archive, kCut, true);
    CutAndWriteOver(*tail, archive);
  }
  TailRecovery Recover() const { return RecoverArchive(dir.U16("work.zip"), u"component"); }
};

TEST(RecoverArchive, PlaysACompleteTailBackOverItsOwnArchive) {
  CutOffCommit commit;
  commit.Leave();
  ASSERT_FALSE(SameBytes(ReadFile(commit.Archive()), commit.old));
  EXPECT_EQ(commit.Recover(), TailRecovery::kArchiveRestored);
  EXPECT_TRUE(SameBytes(ReadFile(commit.Archive()), commit.old));
  EXPECT_FALSE(fs::exists(commit.TailOf()));
  EXPECT_EQ(commit.Recover(), TailRecovery::kNone);
}

// A tail without its trailer was being written when the commit stopped: the archive was not
// cut yet, and the file is of no use.
TEST(RecoverArchive, AnIncompleteTailIsDeletedAndTheArchiveLeftAsItIs) {
  struct Case {
    const char* what;
    std::uintmax_t kept;  // bytes of the complete tail file left, from its start
  };
  const std::uintmax_t length = OldArchive().size() - CutOffCommit::kCut;
  const Case cases[] = {
      {"empty", 0},
      {"part of the saved bytes", length / 2},
      {"the saved bytes without the trailer", length},
      {"the trailer cut short", length + 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutOffCommit commit;
    commit.Leave();
    WriteFile(commit.Archive(), commit.old);
    fs::resize_file(commit.TailOf(), c.kept);
    EXPECT_EQ(commit.Recover(), TailRecovery::kStaleTailDeleted);
    EXPECT_TRUE(SameBytes(ReadFile(commit.Archive()), commit.old));
    EXPECT_FALSE(fs::exists(commit.TailOf()));
  }
}

// Whatever is said about the file standing at the tail's name, it is played back only over the
// archive it was cut from, in the state the cut left it.
TEST(RecoverArchive, ATailNotCutFromThisArchiveIsNamedAndNothingIsTouched) {
  struct Case {
    const char* what;
    std::function<void(const CutOffCommit&)> plant;
  };
  const Case cases[] = {
      {"another archive's complete tail",
       [](const CutOffCommit& commit) {
         commit.Leave("other.zip");
         WriteFile(commit.Archive(), ReadFile(commit.Archive("other.zip")));
         fs::copy_file(commit.TailOf("other.zip"), commit.TailOf());
       }},
      {"this archive's tail, a saved byte changed",
       [](const CutOffCommit& commit) {
         commit.Leave();
         std::string tail = ReadFile(commit.TailOf());
         tail[10] = static_cast<char>(tail[10] ^ 1);
         WriteFile(commit.TailOf(), tail);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutOffCommit commit;
    c.plant(commit);
    const std::string archive_before = ReadFile(commit.Archive());
    const std::string tail_before = ReadFile(commit.TailOf());
    try {
      commit.Recover();
      ADD_FAILURE() << "played back";
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(e.Is(ErrorSite::kForeignTailFile)) << e.NativeError();
      EXPECT_NE(Utf8(e.Message()).find("work.zip.qmtail"), std::string::npos) << Utf8(e.Message());
    }
    EXPECT_TRUE(SameBytes(ReadFile(commit.Archive()), archive_before));
    EXPECT_TRUE(SameBytes(ReadFile(commit.TailOf()), tail_before));
  }
}

// Each call made while the tail is saved fails in turn: the failure comes out, no tail file
// is left and the archive is as it was; a failure the saving gets past leaves a tail that holds
// the archive's bytes all the same.
TEST(TailFileFaults, AFailingCallWhileSavingLeavesNoTailAndTheArchiveAsItWas) {
  CutOffCommit commit;
  long faults = 0;
  for (long k = 1; k < 1000; ++k) {
    SCOPED_TRACE(k);
    WriteFile(commit.Archive(), commit.old);
    FaultPlan plan;
    FaultyDisk disk(plan);
    platform::ScopedPlatform installed(disk);
    // Held as the engine holds an archive it writes: others may read it (the fault platform's
    // record of the medium does, and Windows would refuse it an exclusive file).
    platform::FileStream archive(commit.dir.U16("work.zip"), fm::kReadWrite | fm::kShareDenyWrite);
    plan.armed = true;
    plan.fail_at = k;
    std::unique_ptr<TailFile> tail;
    try {
      tail = SaveTail(TailFile::NameFor(commit.dir.U16("work.zip")), archive, CutOffCommit::kCut,
                      true);
    } catch (const std::exception&) {
      ++faults;
      EXPECT_FALSE(fs::exists(commit.TailOf()));
    }
    plan.armed = false;
    if (tail) {
      const std::string saved = commit.old.substr(CutOffCommit::kCut);
      EXPECT_TRUE(SameBytes(SavedBytes(*tail, saved.size()), saved));
    }
    tail.reset();
    EXPECT_FALSE(fs::exists(commit.TailOf()));
    EXPECT_TRUE(SameBytes(ReadFile(commit.Archive()), commit.old));
    if (plan.calls < k) break;  // the saving made fewer calls: every one has failed once
  }
  // Fewer than this means the loop no longer walks the saving it was meant to.
  EXPECT_GE(faults, 8);
}

// The power goes after each write in turn while the tail is saved and the archive cut: after
// the reboot, the next open finds the archive as it was before, whole.
TEST(TailFileFaults, APowerCutAnywhereLeavesTheOldArchiveAfterTheNextOpen) {
  CutOffCommit commit;
  bool got_through = false;
  for (long n = 0; !got_through && n < 1000; ++n) {
    SCOPED_TRACE(n);
    WriteFile(commit.Archive(), commit.old);
    FaultPlan plan;
    {
      FaultyDisk disk(plan);
      platform::ScopedPlatform installed(disk);
      platform::FileStream archive(commit.dir.U16("work.zip"),
                                   fm::kReadWrite | fm::kShareDenyWrite);
      plan.armed = true;
      plan.crash_after = n;
      try {
        auto tail = SaveTail(TailFile::NameFor(commit.dir.U16("work.zip")), archive,
                             CutOffCommit::kCut, true);
        CutAndWriteOver(*tail, archive);
        archive.Flush();
      } catch (const std::exception&) {
      }
      got_through = !plan.dead;
      plan.dead = true;
    }
    Reboot(plan);
    RecoverArchive(commit.dir.U16("work.zip"), u"component");
    EXPECT_TRUE(SameBytes(ReadFile(commit.Archive()), commit.old));
    EXPECT_FALSE(fs::exists(commit.TailOf()));
  }
  EXPECT_TRUE(got_through);
}

}  // namespace
}  // namespace qm::archive::testing
