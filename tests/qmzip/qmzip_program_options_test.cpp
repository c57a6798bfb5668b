// What qmzip's own options do for every command: --version, -q and -v, before or after it.
#include <gtest/gtest.h>

#include "fixture_tools.h"
#include "project_version.h"
#include "qmzip_command.h"

namespace qm::archive::testing {
namespace {

TEST(QmzipProgramOptions, VersionIsTheProjectsOwn) {
  ScratchDir dir;
  const CommandResult r = Qmzip(dir, "--version");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, std::string("qmzip ") + QM_VERSION_STRING + "\n");
}

TEST(QmzipProgramOptions, QuietLeavesErrorsAndDataOnly) {
  ScratchDir dir;
  dir.MakeTree();
  MustRun("zip -q -r in.zip a.txt docs", dir.path());
  struct Case {
    std::string args;
    int exit_code;
    std::string error;  // the one line expected, from its start; "" for no output at all
  };
  const Case cases[] = {
      {"-q extract in.zip -d out", 0, ""},
      {"extract --quiet in.zip -d out --overwrite always", 0, ""},
      {"test in.zip -q", 0, ""},
      {"-q add new.zip a.txt", 0, ""},
      {"-q delete new.zip a.txt", 0, ""},
      {"-q test missing.zip", 2, "qmzip: File \"missing.zip\" not found"},
      {"-q add other.zip nothing.txt", 1, "qmzip: nothing.txt: no file or folder matches"},
  };
  for (const Case& c : cases) {
    const CommandResult r = Qmzip(dir, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.output;
    if (c.error.empty()) {
      EXPECT_EQ(r.output, "") << c.args;
    } else {
      EXPECT_TRUE(r.output.starts_with(c.error)) << c.args << "\n" << r.output;
      EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << c.args << "\n" << r.output;
    }
  }
  // A listing is the data asked for: -q keeps it whole.
  EXPECT_EQ(Qmzip(dir, "-q list in.zip").output, Qmzip(dir, "list in.zip").output);
}

TEST(QmzipProgramOptions, VerboseNamesEachItemAsItIsDone) {
  ScratchDir dir;
  dir.MakeTree();
  const CommandResult added = Qmzip(dir, "add -v -r v.zip a.txt docs");
  ASSERT_EQ(added.exit_code, 0) << added.output;
  const CommandResult tested = Qmzip(dir, "-v test v.zip");
  const CommandResult extracted = Qmzip(dir, "extract v.zip -d out --verbose");
  // Each on a line of its own, by the name the operation knows it by (adding: the file's path).
  const std::pair<const CommandResult*, std::string> runs[] = {
      {&added, "adding: "}, {&tested, "testing: "}, {&extracted, "extracting: "}};
  for (const auto& [run, verb] : runs) {
    for (const std::string name : {"a.txt", "b.txt", "c.bin"}) {
      const auto line_end = run->output.find(name + "\n");
      ASSERT_NE(line_end, std::string::npos) << name << "\n" << run->output;
      const auto line_start = run->output.rfind('\n', line_end) + 1;
      EXPECT_EQ(run->output.substr(line_start, 2 + verb.size()), "  " + verb) << run->output;
    }
  }
  // Without -v only the summary.
  EXPECT_EQ(Qmzip(dir, "test v.zip").output, "Tested 5 of 5 items\n");
}

}  // namespace
}  // namespace qm::archive::testing
