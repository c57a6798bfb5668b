// Writing into a set of volumes: each volume filled up to its size or its disk's space and the
// rest carried on in the next, a block kept together never cut across two volumes, a block that
// no volume can take refused at once rather than after volume upon volume, and a copy from a
// stream that goes over the volumes and stops when the user cancels.
#include "archive/volumes/volume_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_error.h"

namespace qm::archive::testing {
namespace {

// A set being written into memory: each volume its own stream, each on a disk of its own.
class MemorySet final : public VolumeHost {
 public:
  SpanningMode mode = SpanningMode::smSplitting;
  // The volumes' size limit; -1 when only the disk limits them.
  std::int64_t volume_size = 10;
  // What each disk takes, the volume's bytes included.
  std::int64_t disk_capacity = std::int64_t{1} << 40;
  // CopyProgress answers "cancel" at this report of the copy (counted from 1).
  int cancel_at_report = -1;
  std::vector<std::pair<double, ProgressPhase>> reports;
  std::vector<std::unique_ptr<platform::MemoryStream>> volumes;

  MemorySet() { volumes.push_back(std::make_unique<platform::MemoryStream>()); }

  platform::Stream* FirstVolume() { return volumes.front().get(); }
  std::vector<std::string> Contents() const {
    std::vector<std::string> out;
    for (const auto& v : volumes) out.push_back(v->ToString());
    return out;
  }

  SpanningMode Mode() const override { return mode; }
  std::int64_t FreeSpace() override {
    return std::max<std::int64_t>(disk_capacity - volumes.back()->Size(), 0);
  }
  std::int64_t VolumeSize() override { return volume_size; }
  platform::Stream& NextVolume() override {
    volumes.push_back(std::make_unique<platform::MemoryStream>());
    return *volumes.back();
  }
  bool CopyProgress(double percent, ProgressPhase phase) override {
    reports.emplace_back(percent, phase);
    return static_cast<int>(reports.size()) != cancel_at_report;
  }
  std::u16string_view ComponentName() const override { return u"set"; }
};

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

std::string Letters(std::size_t count, char first = 'a') {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>(first + i % 26);
  return text;
}

TEST(VolumeWriter, FillsEachVolumeToItsLimitAndCarriesTheRestOnInTheNext) {
  struct Case {
    const char* what;
    SpanningMode mode;
    std::int64_t volume_size;
    std::int64_t disk_capacity;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {"the volume size limits", SpanningMode::smSplitting, 10, 1000, {10, 10, 5}},
      {"a disk smaller than the volume size", SpanningMode::smSpanning, 10, 7, {7, 7, 7, 4}},
      {"only the disk limits", SpanningMode::smSpanning, -1, 8, {8, 8, 8, 1}},
      {"a single-file archive is one stream", SpanningMode::smNone, 10, 7, {25}},
  };
  const std::string data = Letters(25);
  for (const bool buffered : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (buffered ? ", buffered" : ""));
      MemorySet set;
      set.mode = c.mode;
      set.volume_size = c.volume_size;
      set.disk_capacity = c.disk_capacity;
      platform::MemoryStream buffer;
      platform::Stream* stream = set.FirstVolume();
      // Written in two calls: the second goes on where the first left the volume.
      std::int64_t written =
          WriteToVolume(set, Bytes(data), 12, buffered ? &buffer : nullptr, -1, stream);
      written += WriteToVolume(set, Bytes(data) + 12, 13, buffered ? &buffer : nullptr, -1, stream);
      EXPECT_EQ(written, 25);
      EXPECT_EQ(stream, set.volumes.back().get());
      std::string last_volume = buffered && c.mode != SpanningMode::smNone ? buffer.ToString() : "";
      // Buffered, the last volume's bytes wait in the buffer until the volume is complete.
      EXPECT_EQ(set.volumes.back()->Size() + static_cast<std::int64_t>(last_volume.size()),
                static_cast<std::int64_t>(c.sizes.back()));
      std::vector<std::string> contents = set.Contents();
      contents.back() += last_volume;
      std::string joined;
      std::vector<std::size_t> sizes;
      for (const std::string& v : contents) {
        joined += v;
        sizes.push_back(v.size());
      }
      EXPECT_EQ(sizes, c.sizes);
      EXPECT_EQ(joined, data);
    }
  }
}

// The volume holds 6 bytes of its 10 when the block comes: 4 left.
TEST(VolumeWriter, ABlockKeptTogetherNeverStraddlesTwoVolumes) {
  struct Case {
    std::size_t block;
    std::int64_t keep_together;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {4, 0, {10}},      // exactly the room left
      {3, 1, {9}},       // the block and the byte after it fit
      {4, 1, {6, 4}},    // the byte after it would not: the block starts the next volume
      {5, 0, {6, 5}},    // too long for the room left
      {5, -1, {10, 1}},  // free to be cut
  };
  const std::string before = Letters(6, 'A');
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.block << " bytes kept with " << c.keep_together);
    MemorySet set;
    platform::Stream* stream = set.FirstVolume();
    WriteToVolumeChecked(set, Bytes(before), 6, nullptr, -1, stream);
    const std::string block = Letters(c.block);
    WriteToVolumeChecked(set, Bytes(block), static_cast<std::int64_t>(c.block), nullptr,
                         c.keep_together, stream);
    std::vector<std::size_t> sizes;
    std::string joined;
    for (const std::string& v : set.Contents()) {
      sizes.push_back(v.size());
      joined += v;
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(joined, before + block);
    if (c.keep_together >= 0) {
      EXPECT_NE(set.volumes.back()->ToString().find(block), std::string::npos);
    }
  }
}

// A block that an empty volume cannot take would be followed by one empty volume after another.
TEST(VolumeWriter, WhatNoVolumeCanTakeIsRefusedAfterOneNewVolume) {
  struct Case {
    const char* what;
    std::int64_t disk_capacity;
    std::int64_t keep_together;
  };
  const Case cases[] = {
      {"a kept-together block longer than a volume", 1000, 0},
      {"its bytes after it do not fit an empty volume", 1000, 5},
      {"a disk that takes nothing", 0, -1},
  };
  const std::string block = Letters(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySet set;
    set.volume_size = c.keep_together == 0 ? 6 : 10;
    platform::Stream* stream = set.FirstVolume();
    WriteToVolumeChecked(set, Bytes(block), 2, nullptr, -1, stream);
    // From here on every disk is as full as the capacity says (the current one too).
    set.disk_capacity = c.disk_capacity;
    try {
      WriteToVolumeChecked(set, Bytes(block), 8, nullptr, c.keep_together, stream);
      ADD_FAILURE() << "written";
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(e.Is(ErrorSite::kVolumeWrite)) << e.NativeError();
    }
    EXPECT_LE(set.volumes.size(), 2u);
  }
}

TEST(VolumeWriter, KeepRoomCountsTheBufferedBytesAndSpillsThemIntoTheVolumeItLeaves) {
  MemorySet set;
  platform::MemoryStream buffer;
  platform::Stream* stream = set.FirstVolume();
  const std::string head = Letters(6);
  WriteToVolumeChecked(set, Bytes(head), 6, &buffer, -1, stream);
  ASSERT_EQ(set.volumes.front()->Size(), 0);  // still in the buffer

  KeepRoom(set, 4, &buffer, stream);
  EXPECT_EQ(set.volumes.size(), 1u);
  EXPECT_EQ(buffer.ToString(), head);

  KeepRoom(set, 5, &buffer, stream);
  ASSERT_EQ(set.volumes.size(), 2u);
  EXPECT_EQ(stream, set.volumes.back().get());
  EXPECT_EQ(set.volumes.front()->ToString(), head);
  EXPECT_EQ(buffer.Size(), 0);

  EXPECT_THROW(KeepRoom(set, 11, &buffer, stream), ArchiveError);
}

TEST(VolumeWriter, CopiesAStreamOverTheVolumesWithProgressUntilCancelled) {
  // More than two of the copy's pieces of 1,000,000 bytes, volumes of a size no piece fits.
  std::vector<unsigned char> bytes(2'500'100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 / 3);
  const std::string expected(bytes.begin() + 100, bytes.end());

  struct Case {
    const char* what;
    std::int64_t count;
    int cancel_at_report;
    std::int64_t copied;
  };
  const Case cases[] = {
      {"the rest of the source", -1, -1, 2'500'000},
      {"a count of bytes", 1'500'000, -1, 1'500'000},
      {"cancelled after the second piece", -1, 3, 2'000'000},
      {"cancelled before anything", -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryStream source(bytes);
    source.SetPosition(100);
    MemorySet set;
    set.volume_size = 700'001;
    set.cancel_at_report = c.cancel_at_report;
    platform::Stream* stream = set.FirstVolume();
    bool cancel = false;
    const std::int64_t copied =
        CopyToVolumes(set, source, stream, true, nullptr, -1, c.count, cancel);
    EXPECT_EQ(copied, c.copied);
    EXPECT_EQ(cancel, c.cancel_at_report > 0);
    std::string joined;
    for (const std::string& v : set.Contents()) {
      EXPECT_LE(v.size(), 700'001u);
      joined += v;
    }
    EXPECT_EQ(joined, expected.substr(0, static_cast<std::size_t>(c.copied)));
    // Reported from 0 up to 100, the end too when cancelled (it closes the progress display).
    ASSERT_FALSE(set.reports.empty());
    EXPECT_EQ(set.reports.front(), std::make_pair(0.0, ProgressPhase::ppStart));
    if (c.cancel_at_report != 1) {
      EXPECT_EQ(set.reports.back(), std::make_pair(100.0, ProgressPhase::ppEnd));
    }
    for (std::size_t i = 1; i < set.reports.size(); ++i) {
      EXPECT_GE(set.reports[i].first, set.reports[i - 1].first);
    }
  }
}

}  // namespace
}  // namespace qm::archive::testing
