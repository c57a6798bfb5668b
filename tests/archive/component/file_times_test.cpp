// Modification times to the second from every block peers write them in (Info-ZIP's extended
// timestamp and older Unix block, the NTFS block, PKWARE's Unix block), in UTC where the
// MS-DOS time is the writer's local time to two seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "archive/format/extra_fields.h"
#include "extract_helpers.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
// The default search attributes from ArchiveOptions, passed as the attribute filter to every
// extract, add and update call in this file.
constexpr std::int32_t kAll = ArchiveOptions::kDefaultSearchAttr;
// 2020-01-01 00:00:00, the MS-DOS time of every entry the table makes.
constexpr std::uint32_t kDosTime = 0x50210000;

// Reads the file's status through the platform layer and keeps whole seconds. Integer division
// drops the fraction, so a time of 1600000001.7 s gives 1600000001.
std::int64_t ModifiedSeconds(const fs::path& file) {
  const auto status = platform::Platform::Current().GetFileStatus(file.u16string(), true);
  EXPECT_TRUE(status.has_value()) << file;
  // When no status comes back, the failed expectation is recorded and 0 is returned. The caller's
  // comparison then fails too, instead of reading an empty optional.
  return status ? status->modified_ns / 1'000'000'000 : 0;
}

// Extracts every entry matching "*.*" from the archive in the scratch folder into its "out"
// subfolder. The ASSERT leaves only this helper on failure, so the calling test goes on and
// reports the missing files.
void ExtractAll(const ScratchDir& dir, const std::string& archive) {
  ZipArchiver archiver;
  OpenForReading(archiver, dir / archive);
  archiver.SetBaseDir(dir.U16("out"));
  archiver.ExtractFiles(u"*.*", kAll, u"");
  ASSERT_TRUE(archiver.LastRunComplete());
}

// Each entry carries exactly one kind of time block, or a pair, or a block the reader must reject.
// Every accepted block has its own odd second, so a result shows which block supplied it. The ft
// helper adds half a second in ticks, and ModifiedSeconds must drop it.
TEST(ExactTimes, EveryTimeBlockGivesItsSecondAndTheDosTimeStandsWithoutOne) {
  ScratchDir dir;
  // FILETIME of a Unix second plus half a second.
  MakeZip(dir.path(),
          "import struct\n"
          "def ft(t): return (t + 11644473600) * 10000000 + 5000000\n"
          "def ut(t): return struct.pack('<HHBi', 0x5455, 5, 1, t)\n"
          "def ntfs(m, tag=1): return struct.pack('<HHIHHQQQ', 0x000A, 32, 0, tag, 24, m, 0, 0)\n"
          "with zipfile.ZipFile('times.zip', 'w') as z:\n"
          "  for name, extra in [\n"
          "      ('ut', ut(1700000001)),\n"
          "      ('ntfs', ntfs(ft(1700000003))),\n"
          "      ('ux_old', struct.pack('<HHIIHH', 0x5855, 12, 1, 1700000005, 1000, 1000)),\n"
          "      ('ux_old_central_form', struct.pack('<HHII', 0x5855, 8, 1, 1700000007)),\n"
          "      ('pk_unix', struct.pack('<HHIIHH', 0x000D, 12, 1, 1700000009, 0, 0)),\n"
          "      ('ntfs_then_ut', ntfs(ft(1700000013)) + ut(1700000011)),\n"
          "      ('ntfs_unset', ntfs(0)),\n"
          "      ('ntfs_other_tag', ntfs(ft(1700000015), tag=2)),\n"
          "      ('ut_short', struct.pack('<HHB', 0x5455, 1, 1)),\n"
          "      ('none', b'')]:\n"
          "    zi = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))\n"
          "    zi.extra = extra\n"
          "    z.writestr(zi, name)\n");
  // The extraction is what sets each file's time, from a block or from the MS-DOS time.
  ExtractAll(dir, "times.zip");
  // For "ntfs_then_ut" the extended timestamp's 1700000011 is expected, not the NTFS block's
  // 1700000013. When both are present, the extended timestamp wins even though it is written
  // second.
  const std::pair<const char*, std::int64_t> exact[] = {
      {"ut", 1700000001},      {"ntfs", 1700000003},
      {"ux_old", 1700000005},  {"ux_old_central_form", 1700000007},
      {"pk_unix", 1700000009}, {"ntfs_then_ut", 1700000011}};
  for (const auto& [name, seconds] : exact) {
    EXPECT_EQ(ModifiedSeconds(dir / "out" / name), seconds) << name;
  }
  // An NTFS block holding 0, an NTFS attribute tag other than 1, a UT block holding only its flags
  // byte, and no block at all must all fall back to the MS-DOS time. value_or(0) turns a failed
  // status read into a mismatch.
  for (const char* name : {"ntfs_unset", "ntfs_other_tag", "ut_short", "none"}) {
    EXPECT_EQ(platform::Platform::Current()
                  .GetLastWriteDosTime((dir / "out" / name).u16string())
                  .value_or(0),
              kDosTime)
        << name;
  }
}

TEST(ExactTimes, WhatOtherToolsStoreComesBackToTheSecond) {
  // 7-Zip writes the NTFS block, zip the extended timestamp; an odd second shows that the
  // two-second MS-DOS time was not taken.
  const char* const commands[] = {"7zz a -tzip out.zip f.txt > /dev/null", "zip -q out.zip f.txt"};
  for (const char* command : commands) {
    // Each tool's run is reported under its own command line when an expectation fails.
    SCOPED_TRACE(command);
    ScratchDir dir;
    dir.Write("f.txt", "content\n");
    // The file gets 1600000001.7 s. Two-second MS-DOS time would store an even second, so getting
    // back exactly 1600000001 shows that the tool's own block was read.
    fs::last_write_time(dir / "f.txt",
                        fs::file_time_type::clock::from_sys(
                            std::chrono::sys_seconds(std::chrono::seconds(1600000001)) +
                            std::chrono::milliseconds(700)));
    // The external tool runs inside the scratch folder and writes out.zip there; the test stops if
    // the command fails.
    MustRun(command, dir.path());
    ExtractAll(dir, "out.zip");
    EXPECT_EQ(ModifiedSeconds(dir / "out/f.txt"), 1600000001);
  }
}

TEST(ExactTimes, AddedFilesKeepTheirSecondForEveryReader) {
  ScratchDir dir;
  dir.Write("src/odd.txt", "an odd second\n");
  // The same odd second and fraction as above, so that each reader's result separates an exact
  // block from the MS-DOS time.
  fs::last_write_time(dir / "src/odd.txt",
                      fs::file_time_type::clock::from_sys(
                          std::chrono::sys_seconds(std::chrono::seconds(1600000001)) +
                          std::chrono::milliseconds(700)));
  {
    // The archiver lives only inside this block, so it is destroyed before the file is inspected
    // by the Python check and the other tools.
    ZipArchiver archiver;
    archiver.SetFileName(dir.U16("out.zip"));
    archiver.SetBaseDir(dir.U16("src"));
    archiver.OpenArchive();
    archiver.AddFiles(u"odd.txt", kAll, u"");
  }
  // The extended timestamp as zip writes it: both times in the local header, the modification
  // time alone in the central directory.
  MustRunPython(
      "import struct, zipfile\n"
      "z = zipfile.ZipFile('out.zip')\n"
      "info = z.getinfo('odd.txt')\n"
      "assert struct.pack('<HHBi', 0x5455, 5, 3, 1600000001) in info.extra, info.extra\n"
      "raw = open('out.zip', 'rb').read()\n"
      "at = info.header_offset\n"
      "name_length, extra_length = struct.unpack('<HH', raw[at + 26:at + 30])\n"
      "local = raw[at + 30 + name_length:at + 30 + name_length + extra_length]\n"
      "at = local.find(struct.pack('<HHBi', 0x5455, 9, 3, 1600000001))\n"
      "assert at >= 0, local\n",
      dir.path());
  // unzip and 7zz each extract into their own folder, then the engine extracts into "out". All
  // three must give the file the same second.
  MustRun("unzip -qq out.zip -d unzip && 7zz x -o7zz out.zip > /dev/null", dir.path());
  ExtractAll(dir, "out.zip");
  for (const char* folder : {"unzip", "7zz", "out"}) {
    EXPECT_EQ(ModifiedSeconds(dir / folder / "odd.txt"), 1600000001) << folder;
  }
}

// Walks the extra fields of the item's record and returns the first block with the NTFS header ID
// that decodes. A block that fails to decode is skipped and the search goes on. If none decodes,
// the result is nullopt.
std::optional<NtfsTimes> NtfsBlockOf(const DirItem& item) {
  for (const ExtraFieldDataBlock& block : item.Record().ExtraFields) {
    if (block.headerID != NtfsTimes::kHeaderID) continue;
    ByteReader in(block.data.data(), block.data.size());
    NtfsTimes times;
    if (times.DecodeFrom(in)) return times;
  }
  return std::nullopt;
}

// FILETIME ticks as 7-Zip's technical listing shows them in UTC: "2020-09-13 12:26:41.1234567".
std::string TicksAsListed(std::uint64_t ticks) {
  // A FILETIME counts 100 ns ticks, ten million to the second.
  constexpr std::uint64_t kTicksPerSecond = 10'000'000;
  // The number of seconds from the FILETIME epoch (1601-01-01) to the Unix epoch (1970-01-01).
  constexpr std::int64_t kEpochOffsetSeconds = 11'644'473'600;
  // Whole seconds become a Unix time, and the fraction is printed separately as seven digits of
  // ticks. For example, (1600000001 + 11644473600) * 10^7 + 1234567 ticks gives 1600000001 s,
  // which is 2020-09-13 12:26:41, and the fraction .1234567.
  const std::chrono::sys_seconds moment{std::chrono::seconds(
      static_cast<std::int64_t>(ticks / kTicksPerSecond) - kEpochOffsetSeconds)};
  // Flooring to days splits the moment into a calendar date and a time of day.
  const auto day = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{moment - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld.%07llu",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()),
                static_cast<unsigned long long>(ticks % kTicksPerSecond));
  return text;
}

// The value of `key` ("Modified") in 7zz's technical listing of one entry.
std::string ListedValue(const std::string& listing, const std::string& key) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // A trailing carriage return is dropped, so CRLF output compares the same as LF output.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with(key + " = ")) return line.substr(key.size() + 3);
  }
  return "";
}

TEST(ExactTimes, AddedFilesCarryTheNtfsBlockWhereThePlatformKeepsTicks) {
  ScratchDir dir;
  dir.Write("src/fine.txt", "to the tick\n");
  // 123456700 ns is 1234567 ticks, so the block must carry a fraction that whole seconds would
  // lose.
  fs::last_write_time(dir / "src/fine.txt",
                      fs::file_time_type::clock::from_sys(
                          std::chrono::sys_seconds(std::chrono::seconds(1600000001)) +
                          std::chrono::nanoseconds(123456700)));
  // The status is taken before adding, so the access time in the block can be bracketed between
  // this read and the one after.
  const auto before = platform::Platform::Current().GetFileStatus(dir.U16("src/fine.txt"), true);
  ASSERT_TRUE(before.has_value());
  {
    ZipArchiver archiver;
    archiver.SetFileName(dir.U16("out.zip"));
    archiver.SetBaseDir(dir.U16("src"));
    archiver.OpenArchive();
    archiver.AddFiles(u"fine.txt", kAll, u"");
  }
  const auto after = platform::Platform::Current().GetFileStatus(dir.U16("src/fine.txt"), true);
  ZipArchiver archiver;
  OpenForReading(archiver, dir / "out.zip");
  // The archive holds a single entry, at index 0.
  const auto ntfs = NtfsBlockOf(archiver.DMHandle()->CDir.GetItem(0));
  archiver.CloseArchive();
  // tick_times is absent on a platform without tick-precise times. There the engine must not write
  // an NTFS block.
  if (!before->tick_times) {
    // POSIX keeps nanoseconds but no creation time: the records stay as they were, without the
    // block.
    EXPECT_FALSE(ntfs.has_value());
    return;
  }
  ASSERT_TRUE(ntfs.has_value()) << "no NTFS block in the central directory";
  EXPECT_EQ(ntfs->modTime, before->tick_times->modified);
  // 1600000001 + 11644473600 = 13244473601 whole seconds of ticks. This checks the epoch shift
  // apart from the exact tick count.
  EXPECT_EQ(ntfs->modTime / 10'000'000, 1600000001u + 11'644'473'600u);
  EXPECT_EQ(ntfs->createTime, before->tick_times->created);
  // Reading the file may move its access time; the block holds one taken while it was added.
  EXPECT_GE(ntfs->accessTime, before->tick_times->accessed);
  EXPECT_LE(ntfs->accessTime, after->tick_times->accessed);
  // The local header carries the same block, after the extended timestamp.
  MustRunPython(
      "import struct, zipfile\n"
      "info = zipfile.ZipFile('out.zip').getinfo('fine.txt')\n"
      "raw = open('out.zip', 'rb').read()\n"
      "at = info.header_offset\n"
      "name_length, extra_length = struct.unpack('<HH', raw[at + 26:at + 30])\n"
      "local = raw[at + 30 + name_length:at + 30 + name_length + extra_length]\n"
      "ntfs = info.extra[info.extra.find(struct.pack('<HH', 0x000A, 32)):][:36]\n"
      "assert len(ntfs) == 36 and local.endswith(ntfs), (local, info.extra)\n"
      "assert local.find(struct.pack('<HH', 0x5455, 9)) == 0, local\n",
      dir.path());
  // 7-Zip reads all three times to the tick.
  const CommandResult listing = RunShell("TZ=UTC 7zz l -slt out.zip", dir.path());
  // A listing that failed is not parsed; its output is shown instead.
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  // The listing runs with TZ=UTC, so its text can be compared with TicksAsListed, which formats in
  // UTC.
  EXPECT_EQ(ListedValue(listing.output, "Modified"), TicksAsListed(ntfs->modTime));
  EXPECT_EQ(ListedValue(listing.output, "Created"), TicksAsListed(ntfs->createTime));
  EXPECT_EQ(ListedValue(listing.output, "Accessed"), TicksAsListed(ntfs->accessTime));
}

}  // namespace
}  // namespace qm::archive::testing
