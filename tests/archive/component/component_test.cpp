// The component itself: settings, the open/close lifecycle, update counters and guards.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "archive/archive_error.h"
#include "fixture_tools.h"
#include "native_error.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/stream_errors.h"

namespace qm::archive::testing {
namespace {

// A fresh ZipArchiver starts at mode 1 with method 8 (deflate); the loop then shows the
// mode-to-level mapping, where only mode 0 switches the method to 0 (stored) and any other mode
// keeps deflate.
TEST(ComponentSettings, CompressionLevelAndModeFollowEachOther) {
  ZipArchiver z;
  EXPECT_EQ(z.CompressionMode(), 1);
  EXPECT_EQ(z.CompressionMethod(), 8);
  struct Case {
    std::uint8_t mode;
    CompressionLevel level;
  };
  // Each mode in a band maps to one level, e.g. 5 gives clNormal; going the other way picks a
  // single mode per level, which is why setting clNormal below reads back 6 rather than 5.
  for (const Case c : {Case{0, CompressionLevel::clNone}, Case{3, CompressionLevel::clFastest},
                       Case{5, CompressionLevel::clNormal}, Case{7, CompressionLevel::clMax}}) {
    z.SetCompressionMode(c.mode);
    EXPECT_EQ(z.CompressionLevel(), c.level);
    EXPECT_EQ(z.CompressionMethod(), c.mode == 0 ? 0 : 8);
  }
  z.SetCompressionLevel(CompressionLevel::clNormal);
  EXPECT_EQ(z.CompressionMode(), 6);
  // An out-of-range mode is refused with native error 5, and the checks after it show that neither
  // the mode nor the level changed.
  EXPECT_EQ(NativeErrorOf([&] { z.SetCompressionMode(10); }), 5);
  EXPECT_EQ(z.CompressionMode(), 6);
  EXPECT_EQ(z.CompressionLevel(), CompressionLevel::clNormal);
  // BaseArchiver and ZipArchiver differ in defaults: the base reports method 0xFFFF and automatic
  // Zip64, while ZipArchiver starts with Zip64 disabled.
  BaseArchiver base;
  EXPECT_EQ(base.CompressionMethod(), 0xFFFF);
  EXPECT_EQ(base.Zip64Mode(), Zip64Mode::zmAuto);
  EXPECT_EQ(z.Zip64Mode(), Zip64Mode::zmDisabled);
}

TEST(ComponentSettings, DefaultsAndFixedValues) {
  ZipArchiver z;
  EXPECT_TRUE(z.OpenCorruptedArchives());
  EXPECT_EQ(z.Options().SearchAttr, 0x28BF);
  EXPECT_TRUE(z.Options().OEMFileNames);
  EXPECT_EQ(z.Options().OverwriteMode, OverwriteMode::omAlways);
  EXPECT_EQ(z.EncryptionMethod(), CryptoAlgorithm::caPkzipClassic);
  // Pins the C library's numeric locale first, so the version text below is compared under a known
  // decimal separator.
  std::setlocale(LC_NUMERIC, "C.UTF-8");
  EXPECT_EQ(z.CurrentVersion(), u"5.05 ");
  // A custom volume size below the minimum is raised, here from 1000 to 65536, not refused.
  z.SpanningOptions().SetCustomVolumeSize(1000);
  EXPECT_EQ(z.SpanningOptions().CustomVolumeSize(), 65536);
  z.SpanningOptions().SetVolumeSize(VolumeSize::vs1_44MB);
  // With a first-volume info, the test expects 1457664 for the 1.44 MB setting; once a
  // first-volume size is set, that size (5) wins for the first volume.
  VolumeNumberInfo first;
  first.SetFirstVolume(true);
  EXPECT_EQ(z.SpanningOptions().GetVolumeSize(first), 1457664);
  z.SpanningOptions().SetFirstVolumeSize(5);
  EXPECT_EQ(z.SpanningOptions().GetVolumeSize(first), 5);
}

// The version is a fixed text, not a number formatted for the reader: a locale whose decimal
// separator is "," (the C library's where one is installed, and C++'s global one) leaves it be.
TEST(ComponentSettings, VersionTextIgnoresTheLocalesDecimalSeparator) {
  // A numpunct facet giving ',' as the decimal point, so the C++ global locale formats 5.05 as
  // "5,05" even where no such C locale is installed.
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // Both the C locale and the C++ global locale are saved and then restored at the end; EXPECT
  // failures do not return early, so the restore always runs.
  const std::string saved_numeric = std::setlocale(LC_NUMERIC, nullptr);
  const std::locale saved_global =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // Tries several comma-decimal C locales and keeps the first one the system accepts; if none is
  // installed, the C locale is left unchanged and only the C++ side is tested.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
  }
  // The stream takes the global locale when it is built, which proves the comma facet is in force
  // before the version is read.
  std::ostringstream formatted;
  formatted << 5.05;
  EXPECT_EQ(formatted.str(), "5,05");
  ZipArchiver z;
  EXPECT_EQ(z.CurrentVersion(), u"5.05 ");
  std::locale::global(saved_global);
  std::setlocale(LC_NUMERIC, saved_numeric.c_str());
}

// Which volume a VolumeNumberInfo names: first and last are kinds as much as numbers, and an
// unknown number compares by kind.
TEST(ComponentSettings, VolumeNumberInfoNamesFirstLastAndNumberedVolumes) {
  VolumeNumberInfo info;
  EXPECT_EQ(info.VolumeKind(), VolumeNumberKind::vnkUnknown);
  EXPECT_EQ(info.VolumeNumber(), -1);
  EXPECT_EQ(info.LastVolumeNumber(), -1);
  EXPECT_FALSE(info.FirstVolume());
  EXPECT_FALSE(info.LastVolume());
  // Writing false to an unknown volume leaves kind and number as they were, since there is no
  // first or last flag to clear.
  info.SetFirstVolume(false);  // writing false changes nothing
  info.SetLastVolume(false);
  EXPECT_EQ(info.VolumeKind(), VolumeNumberKind::vnkUnknown);
  EXPECT_EQ(info.VolumeNumber(), -1);
  // The last volume without a known last number is a kind; with one, a number.
  info.SetLastVolume(true);
  EXPECT_EQ(info.VolumeKind(), VolumeNumberKind::vnkLast);
  EXPECT_TRUE(info.LastVolume());
  // Once a last number is known, LastVolume compares the volume number with it, and the number is
  // still -1.
  info.SetLastVolumeNumber(4);
  EXPECT_FALSE(info.LastVolume());  // the number (-1) is not 4
  // Giving a number makes the kind custom; 4 now equals the last number 4, so LastVolume turns
  // true.
  info.SetVolumeNumber(4);
  EXPECT_EQ(info.VolumeKind(), VolumeNumberKind::vnkCustom);
  EXPECT_TRUE(info.LastVolume());
  // Marking it last again while a number is known keeps the number 4 instead of resetting it.
  info.SetLastVolume(true);
  EXPECT_EQ(info.VolumeNumber(), 4);
  // First overrides: kind first, number 0, and LastVolume false because 0 is not the last number
  // 4.
  info.SetFirstVolume(true);
  EXPECT_EQ(info.VolumeKind(), VolumeNumberKind::vnkFirst);
  EXPECT_EQ(info.VolumeNumber(), 0);
  EXPECT_TRUE(info.FirstVolume());
  EXPECT_FALSE(info.LastVolume());
  // Init clears the last number as well as the kind, back to -1.
  info.Init();
  EXPECT_EQ(info.VolumeKind(), VolumeNumberKind::vnkUnknown);
  EXPECT_EQ(info.LastVolumeNumber(), -1);

  // A negative number skips SetVolumeNumber, so the kind stays unknown; that is how the "unknown
  // with a last number" case is built.
  const auto numbered = [](std::int32_t number, std::int32_t last) {
    VolumeNumberInfo v;
    v.SetLastVolumeNumber(last);
    if (number >= 0) v.SetVolumeNumber(number);
    return v;
  };
  const auto last_kind = [] {
    VolumeNumberInfo v;
    v.SetLastVolume(true);
    return v;
  };
  const auto first_kind = [] {
    VolumeNumberInfo v;
    v.SetFirstVolume(true);
    return v;
  };
  struct Case {
    const char* what;
    VolumeNumberInfo a, b;
    bool equal;
  };
  const Case cases[] = {
      {"last kind, last kind", last_kind(), last_kind(), true},
      {"last kind, last by number", last_kind(), numbered(3, 3), true},
      {"last by number, other number", numbered(3, 3), numbered(2, 3), false},
      {"first kind, number 0", first_kind(), numbered(0, 5), true},
      {"first kind, number 1", first_kind(), numbered(1, 5), false},
      {"number 0 is first whatever the kind", numbered(0, -1), first_kind(), true},
      {"same number", numbered(2, 5), numbered(2, 7), true},
      {"other number", numbered(2, 5), numbered(3, 5), false},
      {"both unknown", VolumeNumberInfo(), VolumeNumberInfo(), true},
      {"unknown, unknown with a last number", VolumeNumberInfo(), numbered(-1, 5), true},
      {"unknown, numbered", VolumeNumberInfo(), numbered(2, 5), false},
  };
  // IsEqualTo matches kinds against numbers: last kind equals a number equal to its own last
  // number (3, 3), and first kind equals number 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.IsEqualTo(c.b), c.equal);
  }
  // A negative custom number compares by kind: custom -1 is not the unknown volume.
  VolumeNumberInfo custom_unknown;
  // Setting -1 explicitly makes the kind custom, and a custom kind does not equal unknown even
  // with the same number.
  custom_unknown.SetVolumeNumber(-1);
  EXPECT_FALSE(custom_unknown.IsEqualTo(VolumeNumberInfo()));
  EXPECT_TRUE(custom_unknown.IsEqualTo(custom_unknown));
}

TEST(ComponentLifecycle, GuardsAndOpenErrorsCarryTheComponentName) {
  ScratchDir dir;
  ZipArchiver z(u"Archiver1");
  // Before any open, Size throws ArchiveError code 7, and the message carries the component's name
  // and a five-digit native error.
  try {
    z.Size();
    FAIL();
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.ErrorCode(), 7);
    EXPECT_STREQ(e.what(), "Archiver1: Archive is not open - Native error: 00013");
  }
  EXPECT_EQ(NativeErrorOf([&] { z.FileCount(); }), 13);
  EXPECT_EQ(NativeErrorOf([&] { z.SetComment("x"); }), 13);
  // Opening without a file name fails with native error 9, before any file is touched.
  EXPECT_EQ(NativeErrorOf([&] { z.OpenArchive(); }), 9);
  z.SetFileName(dir.U16("missing.zip"));
  try {
    // Mode 0 does not create the file, unlike the default open in the next test, so a missing file
    // gives native error 12 and a "not found" message.
    z.OpenArchive(0);
    FAIL();
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.NativeError(), 12);
    EXPECT_NE(std::string(e.what()).find("missing.zip\" not found"), std::string::npos);
  }
  dir.Write("exists.zip", "");
  z.SetFileName(dir.U16("exists.zip"));
  // In-memory together with an existing file and mode 0x0040 is refused (28), and the component
  // stays inactive.
  z.SetInMemory(true);
  EXPECT_EQ(NativeErrorOf([&] { z.OpenArchive(0x0040); }), 28);
  EXPECT_FALSE(z.Active());
}

TEST(ComponentLifecycle, OpeningAMissingFileCreatesAnEmptyArchive) {
  ScratchDir dir;
  int after_open = 0;
  {
    ZipArchiver z;
    z.AfterOpen = [&](BaseArchiver&) { ++after_open; };
    z.SetFileName(dir.U16("new.zip"));
    // SetActive(true) opens the archive; because the file is missing it is created, so
    // FileOpenMode reports the create value 0xFF00 and the archive has no items.
    z.SetActive(true);
    EXPECT_EQ(z.FileOpenMode(), 0xFF00);
    EXPECT_EQ(z.FileCount(), 0);
  }  // destruction closes and writes the empty directory
  EXPECT_EQ(after_open, 1);
  EXPECT_EQ(PythonView(dir / "new.zip").entries.size(), 0u);
  // 22 bytes is exactly the ZIP end-of-central-directory record with no comment, which is all an
  // empty archive holds.
  EXPECT_EQ(ReadFile(dir / "new.zip").size(), 22u);
  ZipArchiver again;
  again.SetFileName(dir.U16("new.zip"));
  again.OpenArchive();
  // Reopening an existing file gives mode 0x0022 rather than the create mode.
  EXPECT_EQ(again.FileOpenMode(), 0x0022);
  EXPECT_EQ(again.Size(), 22);
}

TEST(ComponentLifecycle, ReadOnlyFallbackRefusesUpdates) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q -r out.zip a.txt docs", dir.path());
  // Another holder writing the file: the archive can only be opened read-only.
  platform::FileStream writer(dir.U16("out.zip"), 0x0002 | 0x0040);
  ZipArchiver z;
  z.SetFileName(dir.U16("out.zip"));
  // The default open falls back to 0x0040 when write access is denied, instead of failing.
  z.OpenArchive();
  EXPECT_EQ(z.FileOpenMode(), 0x0040);
  EXPECT_EQ(z.FileCount(), 3);  // a.txt, docs/b.txt, docs/sub/c.bin
  // A read-only archive refuses BeginUpdate with native error 32, and the refusal leaves no update
  // counted.
  EXPECT_EQ(NativeErrorOf([&] { z.BeginUpdate(); }), 32);
  EXPECT_FALSE(z.InUpdate());
  // Changing the spanning mode while the archive is open throws a std::runtime_error, not an
  // ArchiveError.
  EXPECT_THROW(z.SetSpanningMode(SpanningMode::smSpanning), std::runtime_error);
  // Read-only without sharing while someone has it open is the stream's own error.
  ZipArchiver exclusive;
  exclusive.SetFileName(dir.U16("out.zip"));
  // An exclusive open (mode 0) has no fallback, so the stream's FileOpenError comes out unwrapped.
  EXPECT_THROW(exclusive.OpenArchive(0), platform::FileOpenError);
}

TEST(ComponentLifecycle, UpdateCountersNest) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q out.zip a.txt", dir.path());
  ZipArchiver z;
  z.SetFileName(dir.U16("out.zip"));
  // BeginUpdate on a closed archive opens it first, so no separate OpenArchive is needed.
  z.BeginUpdate();  // opens the archive
  EXPECT_TRUE(z.Active());
  z.BeginUpdate();
  // Updates nest: an inner EndUpdate only lowers the count, and the outer transaction stays open
  // until its own EndUpdate.
  z.EndUpdate();
  EXPECT_TRUE(z.InUpdate());
  // Mode 12 is refused with native error 5 inside a transaction as well, the same as outside one.
  EXPECT_EQ(NativeErrorOf([&] { z.SetCompressionMode(12); }), 5);
  z.EndUpdate();
  EXPECT_FALSE(z.InUpdate());
  z.BeginUpdate();
  // CancelUpdate ends the transaction outright; with nothing changed, closing leaves the file
  // bytes as they were.
  z.CancelUpdate();
  EXPECT_FALSE(z.InUpdate());
  const std::string before = ReadFile(dir / "out.zip");
  z.CloseArchive();
  EXPECT_EQ(ReadFile(dir / "out.zip"), before);
}

TEST(ComponentLifecycle, CallersStreamIsReadAndNotOwned) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q -r out.zip a.txt docs", dir.path());
  const std::string bytes = ReadFile(dir / "out.zip");
  platform::MemoryStream stream(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  {
    ZipArchiver z;
    // With a caller's stream and false, the existing archive is read; the component neither owns
    // nor truncates the stream, as the size check after the scope shows.
    z.OpenArchive(stream, false);
    EXPECT_TRUE(z.IsCustomStream());
    EXPECT_EQ(z.FileCount(), 3);
    // A custom stream counts as open, so the spanning mode cannot be changed and the change
    // throws.
    EXPECT_THROW(z.SetSpanningMode(SpanningMode::smNone), std::runtime_error);
  }
  EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(bytes.size()));
  // A new archive in a caller's stream is its empty directory; the comment is written at once.
  {
    ZipArchiver z;
    // Passing true discards the old bytes: the stream is rewritten to a 22-byte empty archive.
    z.OpenArchive(stream, true);
    EXPECT_EQ(stream.Size(), 22);
    z.SetComment("made in memory");
    // Outside a transaction the comment is written at once, adding 14 bytes, the length of "made
    // in memory".
    EXPECT_EQ(stream.Size(), 22 + 14);
  }
  WriteFile(dir / "memory.zip", stream.ToString());
  EXPECT_EQ(PythonView(dir / "memory.zip").comment, "made in memory");
  ZipArchiver spanning;
  spanning.SetSpanningMode(SpanningMode::smSplitting);
  // Spanning or splitting cannot work on a caller's stream, so the open is refused with native
  // error 51.
  EXPECT_EQ(NativeErrorOf([&] { spanning.OpenArchive(stream, false); }), 51);
}

// A new comment reaches the file at once outside a transaction, and only at the commit inside
// one; a cancelled transaction takes the comment in memory back with the directory.
TEST(ComponentLifecycle, CommentIsWrittenAtOnceOutsideATransactionAndAtTheCommitInside) {
  ScratchDir dir;
  dir.MakeTree();
  // zip -z takes the archive comment from standard input, here "kept".
  MustRun("zip -q -r out.zip a.txt && echo kept | zip -q -z out.zip", dir.path());
  ZipArchiver z;
  z.SetFileName(dir.U16("out.zip"));
  z.OpenArchive();
  ASSERT_EQ(z.Comment(), "kept");
  z.SetComment("changed");
  EXPECT_EQ(PythonView(dir / "out.zip").comment, "changed");
  z.BeginUpdate();
  z.SetComment("in a transaction");
  // Inside a transaction the file still holds the old comment; the new one is written only at
  // EndUpdate.
  EXPECT_EQ(PythonView(dir / "out.zip").comment, "changed");
  z.EndUpdate();
  EXPECT_EQ(PythonView(dir / "out.zip").comment, "in a transaction");
  // Cancelled: the comment in memory goes back with the directory.
  z.BeginUpdate();
  z.SetComment("dropped");
  z.CancelUpdate();
  EXPECT_EQ(z.Comment(), "in a transaction");
  z.CloseArchive();
  // unzip -t checks that the rewritten archive is still a valid ZIP after the comment rewrites.
  MustRun("unzip -tq out.zip", dir.path());
}

TEST(ComponentLifecycle, MemoryArchiveMovesToItsFile) {
  ScratchDir dir;
  ZipArchiver z;
  z.SetInMemory(true);
  // In-memory with no file name opens a new empty archive, reported with the create mode 0xFF00.
  z.OpenArchive();
  EXPECT_EQ(z.FileOpenMode(), 0xFF00);
  z.SetFileName(dir.U16("saved.zip"));
  // Turning in-memory off while the archive is active moves it to the named file and keeps it
  // open, now in mode 0x0022.
  z.SetInMemory(false);
  EXPECT_TRUE(z.Active());
  EXPECT_FALSE(z.InMemory());
  EXPECT_EQ(z.FileOpenMode(), 0x0022);
  z.CloseArchive();
  EXPECT_EQ(PythonView(dir / "saved.zip").entries.size(), 0u);
  z.SetInMemory(true);
  // With the archive closed, the in-memory toggle only changes the setting and opens nothing.
  z.SetInMemory(false);  // closed: only the setting changes
  EXPECT_FALSE(z.Active());
}

TEST(ComponentLifecycle, FileCountLeavesFoldersOut) {
  ScratchDir dir;
  MustRunPython(
      "import zipfile\n"
      "with zipfile.ZipFile('out.zip', 'w') as z:\n"
      "  z.writestr('one.txt', '1')\n"
      "  z.writestr('dir/', '')\n"
      "  z.writestr('dir/two.txt', '2')\n",
      dir.path());
  ZipArchiver z;
  z.SetFileName(dir.U16("out.zip"));
  z.OpenArchive();
  // The "dir/" folder entry is counted out, so three entries give a FileCount of 2.
  EXPECT_EQ(z.FileCount(), 2);
}

}  // namespace
}  // namespace qm::archive::testing
