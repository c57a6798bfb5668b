// What only Windows has: share modes other programs meet too, attributes kept by the file
// system, drive letters, the shell's folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFileBytes;

// Windows-only platform tests, each reaching the platform through os(), which returns
// Platform::Current(): share modes are checked by letting cmd.exe append to a file held open,
// attributes are written and read back through the file system, path expansion is checked under
// drive letters, and the shell's roaming folder, system-named temporary files, drive types, floppy
// letters, the 259-character limit and FILETIME ticks are compared with what Windows itself
// reports.
Platform& os() {
  return Platform::Current();
}

// Another program (cmd.exe) appends a line to `file`. (cmd's exit code does not tell whether
// the redirection succeeded; the file does.)
void AppendFromAnotherProgram(const fs::path& file) {
  // The command line lives in a mutable wstring because CreateProcessW may write into its
  // command-line buffer; the quotes keep a temporary folder path with spaces in one piece.
  std::wstring line = L"cmd.exe /c echo more>>\"" + file.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start cmd.exe";
    return;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

TEST(Win32Sharing, OtherProgramsAreHeldBackByTheShareMode) {
  TempDir dir;
  WriteFileBytes(dir / "f", "data");
  std::error_code error;
  {
    // While this handle denies write sharing, cmd's open for appending fails, so the file still
    // holds exactly "data".
    auto reader = os().OpenFile(dir.u16("f"), file_mode::kRead | file_mode::kShareDenyWrite, error);
    ASSERT_NE(reader, nullptr) << error.message();
    AppendFromAnotherProgram(dir / "f");
    EXPECT_EQ(testing::ReadFileBytes(dir / "f"), "data");
  }
  // The reader's scope has closed, and this handle denies nothing, so the same append goes through
  // even while it stays open.
  auto sharing = os().OpenFile(dir.u16("f"), file_mode::kRead | file_mode::kShareDenyNone, error);
  ASSERT_NE(sharing, nullptr) << error.message();
  AppendFromAnotherProgram(dir / "f");
  EXPECT_NE(testing::ReadFileBytes(dir / "f"), "data");
}

TEST(Win32Attributes, HiddenAndSystemAreKeptByTheFileSystem) {
  TempDir dir;
  WriteFileBytes(dir / "f", "x");
  const std::uint32_t bits = attr::kHidden | attr::kSystem | attr::kArchive;
  // SetAttributes returns a false error on success. After clearing with 0, only hidden and system
  // are checked, because the archive bit is masked out.
  ASSERT_FALSE(os().SetAttributes(dir.u16("f"), bits));
  EXPECT_EQ(os().GetAttributes(dir.u16("f")), bits);
  ASSERT_FALSE(os().SetAttributes(dir.u16("f"), 0));
  EXPECT_EQ(os().GetAttributes(dir.u16("f")) & bits & ~attr::kArchive, 0u);
}

TEST(Win32Paths, ExpansionFoldsDotsAndSeparatorsBelowTheDrive) {
  const std::u16string cwd = os().CurrentDirectory();
  struct Case {
    std::u16string in, out;
  };
  const Case cases[] = {
      {u"C:\\a\\b\\..\\c", u"C:\\a\\c"},
      {u"C:/a/./b//c", u"C:\\a\\b\\c"},
      {u"C:\\..\\..", u"C:\\"},
      {u"C:\\a\\b\\", u"C:\\a\\b\\"},
      {u"x", cwd + (cwd.ends_with(u'\\') ? u"" : u"\\") + u"x"},
      {u"", cwd},
  };
  for (const auto& c : cases) EXPECT_EQ(os().ExpandPath(c.in), c.out);
}

TEST(Win32Folders, AppDataIsTheRoamingFolderOfTheShell) {
  const std::u16string folder = os().AppDataFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(folder.ends_with(u'\\'));
  EXPECT_TRUE(fs::is_directory(fs::path(folder)));
  EXPECT_TRUE(folder.ends_with(u"\\Roaming") || folder.ends_with(u"\\Application Data"));
}

TEST(Win32Files, TemporaryFilesAreNamedByTheSystem) {
  TempDir dir;
  std::error_code error;
  const fs::path name(os().CreateTempFile(dir.u16(), u"FC", error));
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(name.extension(), ".tmp");
  EXPECT_TRUE(name.filename().string().starts_with("FC"));
}

TEST(Win32Drives, TheSystemDriveIsFixed) {
  // A path that does not exist is still typed by its drive root.
  EXPECT_EQ(os().GetDriveType(u"C:\\windows\\not-there"), DriveType::kFixed);
  EXPECT_EQ(os().GetDriveType(u"C:\\"), DriveType::kFixed);
}

TEST(Win32Drives, FloppiesAreDrivesAAndB) {
  EXPECT_TRUE(os().IsFloppyDrive(u"A:\\arc.zip"));
  EXPECT_TRUE(os().IsFloppyDrive(u"b:\\sets\\arc.zip"));
  EXPECT_FALSE(os().IsFloppyDrive(u"C:\\arc.zip"));
}

// The ordinary file calls take 259 characters (MAX_PATH less the null); the "\\?\" prefix
// lifts the limit.
TEST(Win32Paths, LongerThan259CharactersIsTooLongWithoutTheLongPathPrefix) {
  // Worked numbers: "C:\" is 3 characters plus 256 gives 259, the longest allowed; one more makes
  // 260, too long; the same 260 behind the "\\?\" prefix passes.
  const std::u16string longest = u"C:\\" + std::u16string(256, u'n');
  EXPECT_FALSE(os().PathTooLong(longest));
  EXPECT_TRUE(os().PathTooLong(longest + u"n"));
  EXPECT_FALSE(os().PathTooLong(u"\\\\?\\" + longest + u"n"));
}

// The status carries the three times as the file system keeps them, to the 100-ns tick.
TEST(Win32FileStatus, CarriesTheFileTimesToTheTick) {
  TempDir dir;
  WriteFileBytes(dir / "a.txt", "a");
  const auto status = os().GetFileStatus(dir.u16("a.txt"), true);
  ASSERT_TRUE(status);
  ASSERT_TRUE(status->tick_times);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(
      ::GetFileAttributesExW((dir / "a.txt").wstring().c_str(), GetFileExInfoStandard, &data));
  const auto ticks = [](const FILETIME& t) {
    // A FILETIME splits its 64-bit count of 100-ns ticks into high and low 32-bit halves; they are
    // joined here to match the status fields.
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  EXPECT_EQ(status->tick_times->modified, ticks(data.ftLastWriteTime));
  EXPECT_EQ(status->tick_times->created, ticks(data.ftCreationTime));
  EXPECT_EQ(status->tick_times->accessed, ticks(data.ftLastAccessTime));
  // 116444736000000000 ticks separate the FILETIME epoch (1601) from the Unix epoch (1970);
  // multiplying the difference by 100 turns ticks into nanoseconds.
  EXPECT_EQ(status->modified_ns,
            (static_cast<std::int64_t>(ticks(data.ftLastWriteTime)) - 116444736000000000LL) * 100);
}

}  // namespace
}  // namespace qm::platform
