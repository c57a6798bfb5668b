// Merging: the other archive's records arrive byte for byte behind this one's, names present
// in both go by the overwrite mode, a merge into itself or a cancelled copy changes nothing;
// and FastFileAppend.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/archive_error.h"
#include "archive/directory/dir_manager.h"
#include "fixture_tools.h"
#include "platform/memory_stream.h"
#include "record_view.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;

// Builds two archives in one scratch folder: this.zip is zipped from the tree first, and only then
// is a.txt rewritten and x/only-other.txt written, so other.zip holds a different a.txt under the
// same name plus names this.zip lacks.
struct MergePair {
  ScratchDir dir;
  MergePair() {
    dir.MakeTree();
    MustRun("zip -qr this.zip a.txt docs", dir.path());
    dir.Write("x/only-other.txt", "other side\n");
    dir.Write("a.txt", "the other archive's a.txt\n");
    MustRun("7zz a -tzip -bd other.zip a.txt x empty.txt >/dev/null", dir.path());
  }
  fs::path This() const { return dir / "this.zip"; }
  fs::path Other() const { return dir / "other.zip"; }
};

// unzip -p writes the named entry's bytes to standard output; the single quotes keep the shell
// from expanding the names.
std::string ContentOf(const fs::path& archive, const std::string& name) {
  const CommandResult r =
      RunShell("unzip -p '" + archive.string() + "' '" + name + "'", archive.parent_path());
  return r.output;
}

TEST(MergeWith, BringsTheOtherArchivesRecordsAsTheyAre) {
  MergePair p;
  const auto mine = RecordDigests(p.This());
  const auto theirs = RecordDigests(p.Other());
  const std::string other_bytes = ReadFile(p.Other());
  ZipArchiver archiver(u"Archiver1");
  archiver.SetFileName(p.dir.U16("this.zip"));
  archiver.OpenArchive();
  // Taken before merging: records the merge appends are written at or past this offset, so an
  // entry whose local header lies beyond it came from other.zip.
  const auto cut = static_cast<std::uint64_t>(archiver.DMHandle()->CentralDirOffset());
  // With omNever the shared name a.txt keeps this archive's record, so only names found in
  // other.zip alone are appended.
  archiver.Options().OverwriteMode = OverwriteMode::omNever;
  archiver.MergeWith(p.dir.U16("other.zip"));
  std::int32_t i = -1;
  ASSERT_TRUE(archiver.DMHandle()->CDir.FileExists(u"x/only-other.txt", i));
  EXPECT_GT(archiver.DMHandle()->CDir.GetItem(i).LocalHeaderOffset(), cut);
  archiver.CloseArchive();

  const auto merged = RecordDigests(p.This());
  // Each record this archive had before must keep its digest, so the merge rewrites none of them.
  for (const auto& [name, digest] : mine) EXPECT_EQ(merged.at(name), digest) << name;
  for (const auto& [name, digest] : theirs) {
    if (mine.count(name)) continue;  // kept: omNever
    ASSERT_EQ(merged.count(name), 1u) << name;
    // Only the local part is compared, because the appended record now sits at a new offset, which
    // its central entry records.
    EXPECT_EQ(merged.at(name).local, digest.local) << name;
  }
  EXPECT_EQ(ContentOf(p.This(), "a.txt"), "hello, archive\n");
  // The merge only reads other.zip, so its bytes must not change.
  EXPECT_EQ(ReadFile(p.Other()), other_bytes);
  EXPECT_EQ(ToolsFindFault(p.This()), "");
}

TEST(MergeWith, NamesInBothArchivesGoByTheOverwriteMode) {
  struct Case {
    OverwriteMode mode;
    bool answer;  // for omPrompt
    std::string a_txt;
    bool other_only_merged;
  };
  // a.txt is the only name in both archives, so omPrompt asks exactly once; a refusal there also
  // keeps x/only-other.txt out, which sorts after it.
  const Case cases[] = {
      {OverwriteMode::omAlways, false, "the other archive's a.txt\n", true},
      {OverwriteMode::omNever, false, "hello, archive\n", true},
      {OverwriteMode::omPrompt, true, "the other archive's a.txt\n", true},
      // The first refusal ends the merge of the directory: nothing after it comes in.
      {OverwriteMode::omPrompt, false, "hello, archive\n", false},
  };
  for (const Case& c : cases) {
    MergePair p;
    ZipArchiver archiver(u"Archiver1");
    archiver.SetFileName(p.dir.U16("this.zip"));
    archiver.OpenArchive();
    archiver.Options().OverwriteMode = c.mode;
    // Counts calls to the confirm callback, which sets its answer from the case.
    int asked = 0;
    archiver.OnConfirmOverwrite = [&](BaseArchiver&, const std::u16string&, std::u16string&,
                                      bool& confirm) {
      ++asked;
      confirm = c.answer;
    };
    archiver.MergeWith(p.dir.U16("other.zip"));
    archiver.CloseArchive();
    EXPECT_EQ(asked, c.mode == OverwriteMode::omPrompt ? 1 : 0);
    EXPECT_EQ(ContentOf(p.This(), "a.txt"), c.a_txt);
    EXPECT_EQ(RecordDigests(p.This()).count("x/only-other.txt"), c.other_only_merged ? 1u : 0u);
    EXPECT_EQ(ToolsFindFault(p.This()), "");
  }
}

// An archive whose records are not where its directory says fails its test; merged, it would
// make this archive fail as well. It is refused before anything is written.
TEST(MergeWith, AnArchiveWhoseRecordsAreNotWhereItsDirectorySaysIsRefused) {
  struct Case {
    const char* what;
    const char* patch;  // Python over `b`'s central entry at `at`: the last file with data
  };
  const Case cases[] = {
      {"offset past the end", "struct.pack_into('<I', b, at + 42, len(b) + 100)"},
      {"offset into other data",
       "struct.pack_into('<I', b, at + 42, struct.unpack_from('<I', b, at + 42)[0] + 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MergePair p;
    // Finds the central entry (signature PK\x01\x02) with the largest local header offset (field
    // at +42) among entries whose compressed size (field at +20) is nonzero, then lets the case's
    // patch rewrite that offset.
    MustRunPython(std::string("import struct\n"
                              "b = bytearray(open('other.zip', 'rb').read())\n"
                              "at, last, p = -1, -1, b.find(b'PK\\x01\\x02')\n"
                              "while p >= 0:\n"
                              "  offset = struct.unpack_from('<I', b, p + 42)[0]\n"
                              "  if offset > last and struct.unpack_from('<I', b, p + 20)[0]:\n"
                              "    at, last = p, offset\n"
                              "  p = b.find(b'PK\\x01\\x02', p + 4)\n") +
                      c.patch + "\nopen('other.zip', 'wb').write(b)\n",
                  p.dir.path());
    {
      // First shows that the patched other.zip fails its own test: either per-item failures are
      // ignored and the run is reported incomplete, or a read error throws.
      ZipArchiver tester;
      tester.SetFileName(p.dir.U16("other.zip"));
      tester.OpenArchive();
      tester.OnProcessFileFailure = [](BaseArchiver&, const std::u16string&, ProcessOperation, int,
                                       int, const std::u16string&,
                                       Action& action) { action = Action::fxaIgnore; };
      // A header past the end of the file is a read error of the archive, which ends the test.
      bool passed = false;
      try {
        tester.TestFiles(u"*.*", ArchiveOptions::kDefaultSearchAttr, u"");
        passed = tester.LastRunComplete();
      } catch (const std::exception&) {
      }
      EXPECT_FALSE(passed);
    }
    const std::string before = ReadFile(p.This());
    ZipArchiver archiver(u"Archiver1");
    archiver.SetFileName(p.dir.U16("this.zip"));
    archiver.OpenArchive();
    // The refused merge must leave the entry count here and the file bytes below unchanged, which
    // shows the refusal comes before any write.
    const std::int32_t count = archiver.DMHandle()->CDir.Count();
    try {
      archiver.MergeWith(p.dir.U16("other.zip"));
      ADD_FAILURE() << "merged";
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(e.Is(ErrorSite::kLocalHeaderMissing)) << Utf8(e.Message());
    }
    EXPECT_EQ(archiver.DMHandle()->CDir.Count(), count);
    archiver.CloseArchive();
    EXPECT_EQ(ReadFile(p.This()), before);
  }
}

TEST(MergeWith, IntoItselfOrCancelledLeavesTheFileAsItWas) {
  MergePair p;
  const std::string before = ReadFile(p.This());
  ZipArchiver archiver(u"Archiver1");
  archiver.SetFileName(p.dir.U16("this.zip"));
  archiver.OpenArchive();
  try {
    // "./this.zip" is another spelling of the open file and must still be recognised as the same
    // archive.
    archiver.MergeWith(p.dir.U16("./this.zip"));
    ADD_FAILURE() << "merged into itself";
  } catch (const ArchiveError& e) {
    EXPECT_TRUE(e.Is(ErrorSite::kMergeIntoItself)) << Utf8(e.Message());
  }
  // Cancels at the first ppProcess event, so the copy stops and the entry count must stay what it
  // was.
  archiver.OnFileProgress = [](BaseArchiver&, const std::u16string&, double, ProcessOperation,
                               ProgressPhase phase,
                               bool& cancel) { cancel = phase == ProgressPhase::ppProcess; };
  const std::int32_t count = archiver.DMHandle()->CDir.Count();
  archiver.MergeWith(p.dir.U16("other.zip"));
  EXPECT_TRUE(archiver.ProgressCancelled());
  EXPECT_EQ(archiver.DMHandle()->CDir.Count(), count);
  // While an update is pending, MergeWith throws; CancelUpdate then drops the update, so the file
  // ends byte for byte as it began.
  archiver.BeginUpdate();
  EXPECT_THROW(archiver.MergeWith(p.dir.U16("other.zip")), ArchiveError);  // native 26
  archiver.CancelUpdate();
  archiver.CloseArchive();
  EXPECT_EQ(ReadFile(p.This()), before);
}

// Counts the writes it is given.
class CountingStream : public platform::MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  // Counts each call before passing the bytes on to the memory stream unchanged.
  std::size_t Write(const void* buffer, std::size_t count) override {
    ++writes;
    return MemoryStream::Write(buffer, count);
  }
  int writes = 0;
};

// Progress is the caller's to turn on (MakeSFX does; its test covers the events and a cancel):
// by itself the copy reports nothing.
TEST(FastFileAppend, CopiesInBlocksWithoutProgressWhenProgressIsOff) {
  ZipArchiver archiver;
  int events = 0;
  archiver.OnFileProgress = [&](BaseArchiver&, const std::u16string&, double, ProcessOperation,
                                ProgressPhase, bool&) { ++events; };
  archiver.OnOverallProgress = [&](BaseArchiver&, double, ProcessOperation, ProgressPhase, bool&) {
    ++events;
  };
  // The output already holds one byte, so the copy must be appended after it rather than written
  // over it.
  CountingStream out(std::vector<unsigned char>{'x'});
  // One byte more than 1 MiB, and the test expects it to arrive in exactly two writes.
  std::vector<unsigned char> data((1 << 20) + 1);
  // Multiplying by 7 varies the bytes, so a misplaced or repeated block would fail the comparison
  // below.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  platform::MemoryStream in(data);
  // Both progress handlers are set but progress is off, so events must stay at zero.
  EXPECT_TRUE(archiver.FastFileAppend(out, in, u"in"));
  EXPECT_EQ(out.writes, 2);
  EXPECT_EQ(events, 0);
  // The output size must equal the prefix byte plus the data, so nothing is lost or written twice.
  ASSERT_EQ(out.Data().size(), data.size() + 1);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.Data().begin() + 1));
}

}  // namespace
}  // namespace qm::archive::testing
