// The manual page and the shell completion the package installs stay in step with qmzip's
// own help: every command and option it answers is documented and completed.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "fixture_tools.h"
#include "qmzip_command.h"

namespace qm::archive::testing {
namespace {

const std::string kPackaging = std::string(QM_SOURCE_DIR) + "/packaging/";

// The lines of a help text's section ("Options:", "Subcommands:"), up to the next empty line.
std::vector<std::string> SectionLines(const std::string& help, const std::string& title) {
  std::vector<std::string> lines;
  std::istringstream in(help);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line == title) {
      inside = true;
    } else if (inside && line.empty()) {
      break;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

// "-x,--exclude TEXT ..." gives -x and --exclude; -h, --help and --help-all are left out
// (every command has them, the manual names them once).
std::vector<std::string> OptionNames(const std::string& help) {
  std::vector<std::string> names;
  static const std::regex kOption(R"(^ +(-[^ ]+))");
  for (const std::string& line : SectionLines(help, "Options:")) {
    std::smatch match;
    if (!std::regex_search(line, match, kOption)) continue;
    std::istringstream words(match[1].str());
    for (std::string name; std::getline(words, name, ',');) {
      if (name != "-h" && name != "--help" && name != "--help-all") names.push_back(name);
    }
  }
  return names;
}

// The manual's text of one section (".SS list" to the next section), with roff's "\-" as "-"
// and without its font changes ("\fB").
std::string ManualSection(const std::string& manual, const std::string& heading) {
  const auto start = manual.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  const auto end = manual.find("\n.S", start + heading.size() + 1);
  const std::string section = manual.substr(start, end - start);
  return std::regex_replace(std::regex_replace(section, std::regex(R"(\\f[A-Z])"), ""),
                            std::regex(R"(\\-)"), "-");
}

bool Mentions(const std::string& text, const std::string& option) {
  const std::regex word("(^|[^-A-Za-z0-9])" + std::regex_replace(option, std::regex("-"), "\\-") +
                        "($|[^-A-Za-z0-9])");
  return std::regex_search(text, word);
}

TEST(QmzipDocumentation, ManualPageNamesEveryCommandAndOption) {
  ScratchDir dir;
  const std::string manual = ReadFile(kPackaging + "qmzip.1");
  const std::string help = Qmzip(dir, "--help").output;
  const std::string program_options = ManualSection(manual, ".SH PROGRAM OPTIONS");
  for (const std::string& option : OptionNames(help)) {
    EXPECT_TRUE(Mentions(program_options, option)) << option;
  }
  std::vector<std::string> commands;
  for (const std::string& line : SectionLines(help, "Subcommands:")) {
    commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  ASSERT_GE(commands.size(), 11u) << help;
  for (const std::string& command : commands) {
    const std::string section = ManualSection(manual, ".SS " + command);
    ASSERT_FALSE(section.empty()) << command << " has no section in the manual page";
    for (const std::string& option : OptionNames(Qmzip(dir, command + " --help").output)) {
      EXPECT_TRUE(Mentions(section, option)) << command << " " << option;
    }
  }
  // And the page is well-formed roff as man renders it.
  const CommandResult rendered =
      RunShell("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z '" +
                   kPackaging + "qmzip.1' 2>&1 >/dev/null",
               dir.path());
  EXPECT_EQ(rendered.output, "");
}

TEST(QmzipDocumentation, BashCompletionAnswersFromTheProgramsHelp) {
  ScratchDir dir;
  // Completes the words after the program's name as bash would on TAB; answers sorted.
  dir.Write("complete.sh",
            "source \"$1\"; program=$2; shift 2\n"
            "COMP_WORDS=(\"$program\" \"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            "_qmzip; printf '%s\\n' \"${COMPREPLY[@]}\" | sort -u | paste -sd ' '\n");
  struct Case {
    std::string words, expected;
  };
  const Case cases[] = {
      {"''", "add attrib comment delete extract list merge rename repair sfx test"},
      {"ex", "extract"},
      {"extract --ov", "--overwrite"},
      {"extract --overwrite n", "never newer"},
      {"merge --overwrite ''", "always never newer older"},
      {"add --store-path ''", "drive full none relative"},
      {"list --j", "--json"},
      {"list --v", "--verbose --version"},
      {"--q", "--quiet"},
  };
  for (const Case& c : cases) {
    const CommandResult r = RunShell(
        "bash complete.sh '" + kPackaging + "qmzip.bash-completion' '" + kQmzip + "' " + c.words,
        dir.path());
    EXPECT_EQ(r.output, c.expected + "\n") << c.words;
  }
}

}  // namespace
}  // namespace qm::archive::testing
