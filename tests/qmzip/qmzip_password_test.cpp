// `qmzip extract` and `qmzip test` on encrypted archives: the --password option, the
// non-interactive answer (skip) and the masked prompt on a terminal.
#include <gtest/gtest.h>

#include "archive/data/read/local_header.h"
#include "archive/directory/dir_manager.h"
#include "archive/encryption/cipher_factory.h"
#include "archive/encryption/item_decipher.h"
#include "archive/zip_archiver.h"
#include "fixture_tools.h"
#include "platform/text.h"
#include "qmzip_command.h"
#include "support/temp_dir.h"

namespace qm::archive::testing {
namespace {

namespace fs = std::filesystem;

// classic.zip (Info-ZIP) and aes.zip (7-Zip, AES-256) hold the usual tree under "pa55 word".
void MakeArchives(const ScratchDir& dir) {
  dir.MakeTree();
  MustRun(
      "zip -q -r -P 'pa55 word' classic.zip a.txt docs"
      " && 7zz a -tzip '-ppa55 word' -mem=AES256 aes.zip a.txt docs > /dev/null",
      dir.path());
}

TEST(QmzipPassword, OptionOpensBothCiphersAndAWrongOneSkips) {
  ScratchDir dir;
  MakeArchives(dir);
  for (const std::string archive : {"classic.zip", "aes.zip"}) {
    SCOPED_TRACE(archive);
    qm::testing::RemoveTree(dir / "out");
    const CommandResult ok = Qmzip(dir, "extract " + archive + " -d out --password 'pa55 word'");
    EXPECT_EQ(ok.exit_code, 0) << ok.output;
    EXPECT_EQ(ok.output, "Extracted 5 of 5 items\n");
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), ReadFile(dir / "a.txt"));
    EXPECT_EQ(ReadFile(dir / "out/docs/sub/c.bin"), ReadFile(dir / "docs/sub/c.bin"));

    const CommandResult tested = Qmzip(dir, "test " + archive + " -P 'pa55 word'");
    EXPECT_EQ(tested.exit_code, 0) << tested.output;

    // Nobody to ask for another password: the encrypted files are skipped, none is written.
    // (One wrong classic password in 256 passes the check byte; the item then fails its CRC
    // and, nobody being there to answer, ends the run: then all 5 count as failed.)
    for (const std::string wrong : {"", " --password wrong"}) {
      qm::testing::RemoveTree(dir / "out");
      const CommandResult skipped = Qmzip(dir, "extract " + archive + " -d out" + wrong);
      EXPECT_EQ(skipped.exit_code, 1) << skipped.output;
      EXPECT_NE(skipped.output.find(" failed or skipped"), std::string::npos) << skipped.output;
      EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
    }
  }
}

// An item skipped for its password says so on its own line and in the summary: a wrong one,
// or none at all. (AES items: a wrong classic password passes the check byte now and then.)
TEST(QmzipPassword, SkippedItemsSayTheirPasswordWasWrongOrMissing) {
  ScratchDir dir;
  MakeArchives(dir);
  struct Case {
    std::string option;
    std::string item_line;
    std::string summary;
  };
  const Case cases[] = {
      {" -P wrong", "qmzip: a.txt: wrong password\n",
       "Tested 2 of 5 items; 3 failed or skipped (3 for a wrong password)\n"},
      {"", "qmzip: a.txt: encrypted, and no password was given (-P)\n",
       "Tested 2 of 5 items; 3 failed or skipped (3 for want of a password)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const CommandResult r = Qmzip(dir, "test aes.zip" + c.option);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find(c.item_line), std::string::npos) << r.output;
    EXPECT_TRUE(r.output.ends_with(c.summary)) << r.output;
  }
}

// zip on a UTF-8 system keys from the password's UTF-8 bytes: a non-ASCII password opens its
// archives whether or not Windows-1252 could hold it. (7-Zip refuses non-ASCII passwords for
// ZIP archives.)
TEST(QmzipPassword, NonAsciiPasswordsOfUtf8SystemsOpenTheirArchives) {
  ScratchDir dir;
  dir.MakeTree();
  const std::string russian = "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c";
  const std::string french = "caf\xc3\xa9";
  struct Case {
    const char* label;
    std::string make;
    std::string password;
  };
  const Case cases[] = {
      {"zip, outside Windows-1252", "zip -q -P '" + russian + "' out.zip a.txt", russian},
      {"zip, inside Windows-1252", "zip -q -P '" + french + "' out.zip a.txt", french},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(dir / "out.zip");
    MustRun("LC_ALL=C.UTF-8 " + c.make, dir.path());
    const CommandResult r = Qmzip(dir, "test out.zip -P '" + c.password + "'");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "Tested 1 of 1 items\n");
  }
}

// The classic check byte lets a wrong key through once in 256: an archive keyed from one form
// of "café" whose check byte the other form (the one tried first: UTF-8 on POSIX, Windows-1252
// on Windows) also passes decodes into damage with that form. The item is then tried with the
// next form, not reported damaged. Tried second, the form is read all the same.
TEST(QmzipPassword, AFormThatPassesTheCheckByteByChanceGivesWayToTheNext) {
  ScratchDir dir;
  const std::string utf8 = "caf\xc3\xa9";
  const bool ansi_first = platform::ClassicPasswordsAreAnsi();
  const std::string first = ansi_first ? "caf\xe9" : utf8;
  const std::string keyed = ansi_first ? utf8 : "caf\xe9";
  const std::string text(5000, 'q');
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 5000) << "no header that both forms pass";
    fs::remove(dir / "x.zip");
    ZipArchiver writer;
    writer.SetFileName((dir / "x.zip").u16string());
    writer.SetPassword(keyed);
    writer.OpenArchive();
    writer.AddFromString(u"x.txt", std::u16string(text.begin(), text.end()), 0x20, 0);
    writer.CloseArchive();
    ZipArchiver probe;
    probe.SetFileName((dir / "x.zip").u16string());
    probe.OpenArchive();
    const DirItem& item = probe.DMHandle()->CDir.GetItem(0);
    platform::Stream& archive = *probe.CompressedStream();
    archive.SetPosition(static_cast<std::int64_t>(item.LocalHeaderOffset()));
    const ZipLocalHeader local = SkipLocalHeader(archive);
    if (MakeItemDecipher(item, local)->CheckPassword(archive, first)) break;
  }
  const CommandResult r = Qmzip(dir, "test x.zip -P '" + utf8 + "'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "Tested 1 of 1 items\n");
}

// Every way qmzip ends is 0, 1 or 2: a command line it cannot use gives 2, not CLI11's own
// numbers.
TEST(QmzipExitCodes, UnusableCommandLinesGiveTwo) {
  ScratchDir dir;
  MakeArchives(dir);
  // A comment too long for the end record comes on standard input: as an argument it would
  // be longer than a Windows command line may be.
  dir.Write("long.txt", std::string(70000, 'c'));
  for (const std::string& args :
       std::vector<std::string>{"test aes.zip --no-such-option", "extract", "frobnicate x.zip",
                                "extract aes.zip --overwrite sometimes", "attrib aes.zip a.txt +q",
                                "comment aes.zip < long.txt"}) {
    SCOPED_TRACE(args);
    const std::string before = ReadFile(dir / "aes.zip");
    const bool own_input = args.find(" < ") != std::string::npos;
    const CommandResult r =
        own_input ? RunShell("'" + kQmzip + "' " + args, dir.path()) : Qmzip(dir, args);
    EXPECT_EQ(r.exit_code, 2) << r.output.substr(0, 200);
    EXPECT_TRUE(r.output.starts_with("qmzip: ") ||
                r.output.find("Run with --help") != std::string::npos)
        << r.output.substr(0, 200);
    EXPECT_EQ(ReadFile(dir / "aes.zip"), before);
  }
  EXPECT_EQ(Qmzip(dir, "--help").exit_code, 0);
}

// Runs qmzip on a pseudo-terminal and types each answer once the program has asked for a
// password and turned echo off (the prompt drops what was typed ahead, as password prompts
// do). Prints everything the terminal showed.
constexpr const char* kTerminalDriver = R"(import os, pty, sys, termios, time
answers = [a.encode() + b'\n' for a in sys.argv[2:]]
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1], 'extract', 'aes.zip', '-d', 'out'])
shown = b''
asked = 0
while True:
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    shown += data
    if answers and shown.count(b'Enter password: ') > asked:
        deadline = time.time() + 10
        while termios.tcgetattr(fd)[3] & termios.ECHO and time.time() < deadline:
            time.sleep(0.01)
        os.write(fd, answers.pop(0))
        asked += 1
_, status = os.waitpid(pid, 0)
sys.stdout.write(shown.decode('utf-8', 'replace'))
sys.exit(os.waitstatus_to_exitcode(status))
)";

TEST(QmzipPassword, TerminalPromptIsMasked) {
  if (!QM_PSEUDO_TERMINAL_TESTS) GTEST_SKIP() << "no pseudo-terminal for qmzip here";
  ScratchDir dir;
  MakeArchives(dir);
  WriteFile(dir / "drive.py", kTerminalDriver);
  // The first answer is wrong and asked again; the second opens the archive, and serves the
  // following items as well.
  const CommandResult r =
      RunShell("python3 drive.py '" + kQmzip + "' nope 'pa55 word'", dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("Password for \"a.txt\""), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("pa55"), std::string::npos) << "the password was echoed";
  EXPECT_NE(r.output.find("Extracted 5 of 5 items"), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(dir / "out/a.txt"), ReadFile(dir / "a.txt"));
}

}  // namespace
}  // namespace qm::archive::testing
