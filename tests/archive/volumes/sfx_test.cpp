// Self-extractors: a stub placed when the archive is made, and MakeSFX putting one in front of
// an existing archive; both read by the engine and by other tools with their offsets right.
#include <gtest/gtest.h>

#include <functional>

#include "archive/archive_error.h"
#include "archive/directory/dir_manager.h"
#include "extract_helpers.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;
// The default search attribute, passed to every ExtractFiles and AddFiles call in these tests.
constexpr std::int32_t kAll = ArchiveOptions::kDefaultSearchAttr;
// Its length, 1000, is the stub size every ExpectReadable call in this file passes, so the two
// must change together.
const std::string kStub(1000, 'S');

// a.txt holds 500 bytes (100 times "alpha") and is written first, so it sits at offset 0 of
// arc.zip before any stub is put in front.
void MakeArchive(const ScratchDir& dir) {
  MakeZip(dir.path(),
          "with zipfile.ZipFile('arc.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "  z.writestr('a.txt', 'alpha' * 100)\n"
          "  z.writestr('d/', '')\n"
          "  z.writestr('d/b.txt', 'beta' * 50)\n");
}

// The file opened by the engine, checked by unzip and 7zz, and extracted byte for byte.
void ExpectReadable(const ScratchDir& dir, const std::string& file, std::int64_t stub) {
  ZipArchiver archiver;
  OpenForReading(archiver, dir / file);
  // ASSERT rather than EXPECT, so a wrong stub size ends the check before extraction runs against
  // wrong offsets.
  ASSERT_EQ(archiver.DMHandle()->StubSize(), stub);
  // The first entry starts at offset 0 of the plain archive, so behind a stub its local header
  // must sit exactly stub bytes in.
  EXPECT_EQ(archiver.DMHandle()->CDir.GetItem(0).LocalHeaderOffset(),
            static_cast<std::uint64_t>(stub));
  archiver.SetBaseDir(dir.U16("out_" + file));
  archiver.ExtractFiles(u"*.*", kAll, u"");
  EXPECT_TRUE(archiver.LastRunComplete());
  // Closed first, so the engine has finished with the file before unzip and 7zz read it.
  archiver.CloseArchive();
  EXPECT_EQ(ReadFile(dir / ("out_" + file) / "a.txt"), [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "alpha";
    return s;
  }());
  // Both external tools must accept the stubbed file too, which checks the moved offsets as other
  // readers see them.
  MustRun("unzip -tqq " + file + " && 7zz t " + file + " > /dev/null", dir.path());
}

TEST(MakeSFX, PutsTheStubInFrontAndMovesTheOffsets) {
  ScratchDir dir;
  MakeArchive(dir);
  dir.Write("stub.bin", kStub);
  const std::string before = ReadFile(dir / "arc.zip");
  // MakeSFX must work whether or not the archive was opened first; both passes write arc.exe.
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "archive open" : "archive closed");
    ZipArchiver archiver;
    archiver.SetFileName(dir.U16("arc.zip"));
    archiver.SetSFXStub(dir.U16("stub.bin"));
    if (open) archiver.OpenArchive();
    archiver.MakeSFX(dir.U16("arc.exe"));
    archiver.CloseArchive();
    // The source archive stays byte-identical: MakeSFX writes a separate file.
    EXPECT_EQ(ReadFile(dir / "arc.zip"), before);
    EXPECT_EQ(ReadFile(dir / "arc.exe").substr(0, kStub.size()), kStub);
    ExpectReadable(dir, "arc.exe", 1000);
  }
}

// The archive's copy behind the stub reports its progress; a cancel there is a failed copy,
// and nothing is left under the self-extractor's name.
TEST(MakeSFX, ReportsTheCopysProgressAndACancelMakesNothing) {
  ScratchDir dir;
  MakeArchive(dir);
  dir.Write("stub.bin", kStub);
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "run to its end");
    ZipArchiver archiver;
    archiver.SetFileName(dir.U16("arc.zip"));
    archiver.SetSFXStub(dir.U16("stub.bin"));
    std::vector<ProgressPhase> phases;
    archiver.OnOverallProgress = [&](BaseArchiver&, double, ProcessOperation operation,
                                     ProgressPhase phase, bool& cancelled) {
      EXPECT_EQ(operation, ProcessOperation::poMakeSFX);
      phases.push_back(phase);
      // Cancel only during ppProcess. The expected phase list below still ends with ppEnd, so the
      // end phase is reported after a cancel too.
      cancelled = cancel && phase == ProgressPhase::ppProcess;
    };
    if (cancel) {
      EXPECT_THROW(archiver.MakeSFX(dir.U16("arc.exe")), ArchiveError);
      EXPECT_FALSE(fs::exists(dir / "arc.exe"));
    } else {
      archiver.MakeSFX(dir.U16("arc.exe"));
      ExpectReadable(dir, "arc.exe", 1000);
      // Removed so that the cancelled pass, which runs second, can show that no arc.exe is left
      // behind.
      fs::remove(dir / "arc.exe");
    }
    EXPECT_EQ(phases, (std::vector<ProgressPhase>{ProgressPhase::ppStart, ProgressPhase::ppProcess,
                                                  ProgressPhase::ppEnd}));
  }
}

TEST(MakeSFX, RefusesWhatCannotBecomeASelfExtractor) {
  struct Case {
    const char* label;
    std::function<void(ZipArchiver&, const ScratchDir&)> setup;
    int native_error;
  };
  // Each setup leaves the archiver in one refusing state; the native error code is checked exactly
  // as listed.
  const Case cases[] = {
      {"no stub named", [](ZipArchiver&, const ScratchDir&) {}, 17},
      {"the stub file is missing",
       [](ZipArchiver& a, const ScratchDir& dir) { a.SetSFXStub(dir.U16("missing.bin")); }, 18},
      {"a split set",
       [](ZipArchiver& a, const ScratchDir& dir) {
         // 200000 random bytes barely compress, so a 64k split limit yields a set of several
         // parts.
         MustRun("head -c 200000 /dev/urandom > noise.bin && zip -q -s 64k set.zip noise.bin",
                 dir.path());
         a.SetSFXStub(dir.U16("stub.bin"));
         a.SetFileName(dir.U16("set.zip"));
         a.OpenArchive();
       },
       49},
      {"the archive has a stub already",
       [](ZipArchiver& a, const ScratchDir& dir) {
         a.SetSFXStub(dir.U16("stub.bin"));
         // This first MakeSFX works on arc.zip, which the loop named before setup. Renaming to
         // first.exe then makes the second call meet an archive that already has a stub.
         a.MakeSFX(dir.U16("first.exe"));
         a.SetFileName(dir.U16("first.exe"));
       },
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    MakeArchive(dir);
    dir.Write("stub.bin", kStub);
    ZipArchiver archiver;
    archiver.SetFileName(dir.U16("arc.zip"));
    c.setup(archiver, dir);
    try {
      archiver.MakeSFX(dir.U16("out.exe"));
      // Reached only if MakeSFX returned normally; every case must throw ArchiveError.
      ADD_FAILURE() << "made";
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.NativeError(), c.native_error);
    }
    // A refused run must leave no partial output file.
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
  }
}

TEST(SFXStub, ANewArchiveStartsWithTheStubAndOpensWithItsOffsetsRight) {
  ScratchDir dir;
  // Same 500 bytes that ExpectReadable compares a.txt against.
  dir.Write("src/a.txt", [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "alpha";
    return s;
  }());
  dir.Write("src/d/b.txt", "beta");
  dir.Write("stub.bin", kStub);
  ZipArchiver archiver;
  archiver.SetFileName(dir.U16("new.exe"));
  archiver.SetSFXStub(dir.U16("stub.bin"));
  archiver.SetBaseDir(dir.U16("src"));
  // The stub is named before OpenArchive, so entries are written after it and the first begins at
  // offset 1000.
  archiver.OpenArchive();
  archiver.AddFiles(u"*.*", kAll, u"");
  archiver.CloseArchive();
  EXPECT_EQ(ReadFile(dir / "new.exe").substr(0, kStub.size()), kStub);
  ExpectReadable(dir, "new.exe", 1000);
}

}  // namespace
}  // namespace qm::archive::testing
