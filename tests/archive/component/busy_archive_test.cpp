// An archive another opener is changing right now (another process of this program, or another
// component here) is said to be busy, not damaged nor left by an interrupted update: that
// update holds the archive for writing, and its tail file while the records after the cut
// exist only there. Once it lets go, the next open finds the archive as usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "archive/archive_error.h"
#include "archive/directory/dir_manager.h"
#include "archive/writing/tail_file.h"
#include "archive/zip_archiver.h"
#include "extract_helpers.h"
#include "fixture_tools.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/stream_errors.h"

namespace qm::archive::testing {
namespace {

namespace fm = platform::file_mode;

void MakeArchive(const ScratchDir& dir) {
  MakeZip(dir.path(),
          "with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "  for i in range(20): z.writestr('f%d.txt' % i, 'text %d ' % i * 300)\n");
}

// What the update in the other opener holds while the test opens the archive.
struct UpdateAtWork {
  std::unique_ptr<platform::FileStream> archive;
  std::unique_ptr<TailFile> tail;
};

std::unique_ptr<TailFile> CutWithTail(const ScratchDir& dir, platform::Stream& archive) {
  const std::u16string path = TailFile::NameFor(dir.U16("a.zip"));
  std::error_code error;
  auto file = platform::Platform::Current().CreatePrivateFile(path, error);
  if (!file) throw platform::FileCreateError(Utf8(path), error.message());
  const std::int64_t cut = archive.Size() / 2;
  auto tail = std::make_unique<TailFile>(path, std::move(file), archive, cut, true);
  tail->MarkArchiveCut();
  archive.SetSize(cut);
  return tail;
}

TEST(BusyArchive, AnUpdateAtWorkElsewhereIsNamedAsSuchNotAsDamage) {
  struct Case {
    const char* label;
    std::function<UpdateAtWork(const ScratchDir&)> start;
    // Opened for writing too: the tail is looked at before the archive. (Where the archive
    // itself is opened first, a refused sharing is the stream's own error, which says so.)
    bool writer_too;
  };
  const Case cases[] = {
      {"the archive cut, its tail file held",
       [](const ScratchDir& dir) {
         UpdateAtWork update;
         update.archive = std::make_unique<platform::FileStream>(
             dir.U16("a.zip"), fm::kReadWrite | fm::kShareDenyWrite);
         update.tail = CutWithTail(dir, *update.archive);
         return update;
       },
       true},
      {"the archive's end being rewritten",
       [](const ScratchDir& dir) {
         UpdateAtWork update;
         update.archive = std::make_unique<platform::FileStream>(
             dir.U16("a.zip"), fm::kReadWrite | fm::kShareDenyWrite);
         update.archive->SetSize(update.archive->Size() - 30);
         return update;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    MakeArchive(dir);
    {
      UpdateAtWork update = c.start(dir);
      for (const std::uint16_t mode : {std::uint16_t(fm::kRead | fm::kShareDenyNone),
                                       std::uint16_t(fm::kReadWrite | fm::kShareDenyWrite)}) {
        if ((mode & fm::kAccessMask) != fm::kRead && !c.writer_too) continue;
        ZipArchiver reader;
        reader.SetFileName(dir.U16("a.zip"));
        // As qmzip opens: a directory guessed from local headers would hide what happened.
        reader.SetOpenCorruptedArchives(false);
        try {
          reader.OpenArchive(mode);
          ADD_FAILURE() << "opened while another update is at work";
        } catch (const ArchiveError& e) {
          EXPECT_TRUE(e.Is(ErrorSite::kArchiveBusy)) << Utf8(e.Message());
          EXPECT_NE(e.Message().find(u"a.zip\" is being updated by another program"),
                    std::u16string::npos)
              << Utf8(e.Message());
        }
      }
      // The update then ends the way a killed process ends: its handles go, the tail stays.
    }
    if (std::string(c.label).find("tail") == std::string::npos) continue;
    ZipArchiver after;
    after.SetFileName(dir.U16("a.zip"));
    after.OpenArchive();
    EXPECT_EQ(after.DMHandle()->CDir.Count(), 20);
  }
}

}  // namespace
}  // namespace qm::archive::testing
