/*
 * Registers qmzip's own flags on the top-level app. The flag callbacks set the global verbosity as
 * each flag is parsed, and fallthrough lets the flags appear after the command name too.
 */
#include "program_options.h"

#include <CLI/CLI.hpp>

#include "messages.h"
#include "project_version.h"

namespace qm::qmzip {

void AddProgramOptions(CLI::App& app) {
  // Subcommands copy this setting when they are added, which is why it must come before them.
  app.fallthrough();
  app.set_version_flag("--version", std::string("qmzip ") + QM_VERSION_STRING,
                       "Print the version and exit");
  app.set_help_all_flag("--help-all", "Print the help of every command and exit");
  app.add_flag_callback(
      "-q,--quiet", [] { SetVerbosity(Verbosity::kQuiet); },
      "Print errors only (no summary, no progress bar)");
  app.add_flag_callback(
      "-v,--verbose", [] { SetVerbosity(Verbosity::kVerbose); },
      "Name each item as it is extracted, tested or added");
}

}  // namespace qm::qmzip
