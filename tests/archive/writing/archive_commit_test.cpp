// The commit on its own, with scripted events: the entries of a transaction made by the
// component in a memory archive, then written (or not) by an ArchiveCommit of the test's.
#include "archive/component/archive_commit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/component/operation_progress.h"
#include "archive/directory/dir_manager.h"
#include "archive/zip_archiver.h"
#include "platform/memory_stream.h"
#include "platform/stream_errors.h"

namespace qm::archive::testing {
namespace {

using platform::MemoryStream;

// A caller's stream that cannot be read: its item fails at its turn.
class UnreadableStream final : public platform::Stream {
 public:
  std::size_t Read(void*, std::size_t) override { throw platform::ReadError(); }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  std::int64_t Seek(std::int64_t, Origin) override { return 0; }
  void SetSize(std::int64_t) override {}
  std::int64_t Size() override { return 100; }
};

struct ScriptedEvents final : CommitEvents {
  CommitTarget Target() override { return target; }
  void FileProgress(const std::u16string& name, double percent, ProcessOperation,
                    ProgressPhase phase, bool&) override {
    if (phase != ProgressPhase::ppProcess) progress.push_back({name, percent});
  }
  void OverallProgress(double, ProcessOperation, ProgressPhase, bool&) override {}
  void ItemFailed(const std::u16string& name, ProcessOperation, const ArchiveError&,
                  Action& action) override {
    failed.push_back(name);
    action = answer;
  }
  bool DiskFull() override { return false; }
  void ArchiveReplaced(std::unique_ptr<platform::Stream>) override { ADD_FAILURE(); }
  platform::Stream* VolumeRecordFile() override { return nullptr; }
  bool CopyRecordToVolumes(platform::Stream&, std::int64_t, DirItem&) override { return false; }

  CommitTarget target;
  Action answer = Action::fxaIgnore;
  std::vector<std::pair<std::u16string, double>> progress;
  std::vector<std::u16string> failed;
};

// A memory archive of two items, and a transaction on it that adds `fresh.txt` from a buffer
// and `broken.txt` from a stream that cannot be read, left uncommitted.
struct PendingTransaction {
  PendingTransaction() {
    component.OpenArchive(archive, true);
    component.AddFromString(u"a.txt", u"first", 0x20, 0);
    component.AddFromString(u"b.txt", u"second", 0x20, 0);
    before = archive.Data();
    component.BeginUpdate();
    component.AddFromString(u"fresh.txt", u"new text", 0x20, 0);
    component.AddFromStream(u"broken.txt", unreadable, false, 0, 0, 0x20, 0);
    events.target = CommitTarget{.directory = component.DMHandle(), .stream = &archive};
  }
  ~PendingTransaction() { component.CancelUpdate(); }

  // The names the archive's bytes hold, read by a component of their own.
  std::vector<std::u16string> NamesInFile() {
    MemoryStream copy(archive.Data());
    ZipArchiver reader;
    reader.OpenArchive(copy, false);
    std::vector<std::u16string> names;
    ArchiveItem f;
    for (bool found = reader.FindFirst(u"*", f, 0xFF, u""); found; found = reader.FindNext(f))
      names.push_back(f.StoredName);
    return names;
  }

  MemoryStream archive;
  UnreadableStream unreadable;
  ZipArchiver component;
  std::vector<unsigned char> before;
  ArchiveSettings settings;
  OperationProgress progress;
  ScriptedEvents events;
  std::u16string name = u"test";
};

TEST(ArchiveCommit, WritesTheNewRecordsAndPassesOverAFailedOneWhenTold) {
  PendingTransaction t;
  ArchiveCommit commit(t.settings, t.progress, t.events, t.name);
  EXPECT_TRUE(commit.Rewrite());
  EXPECT_EQ(t.events.failed, std::vector<std::u16string>{u"broken.txt"});
  EXPECT_EQ(t.NamesInFile(), (std::vector<std::u16string>{u"a.txt", u"b.txt", u"fresh.txt"}));
  // Each new record is started and ended for the progress events; the failed one only started.
  const std::vector<std::pair<std::u16string, double>> expected = {
      {u"fresh.txt", 0}, {u"fresh.txt", 100}, {u"broken.txt", 0}};
  EXPECT_EQ(t.events.progress, expected);
}

TEST(ArchiveCommit, AnAbortLeavesFileAndDirectoryAsTheTransactionFoundThem) {
  PendingTransaction t;
  t.events.answer = Action::fxaAbort;
  ArchiveCommit commit(t.settings, t.progress, t.events, t.name);
  EXPECT_FALSE(commit.Rewrite());
  EXPECT_EQ(t.archive.Data(), t.before);
  EXPECT_EQ(t.component.DMHandle()->CDir.Count(), 2);
}

}  // namespace
}  // namespace qm::archive::testing
