#pragma once

namespace CLI {
class App;
}

namespace qm::qmzip {

// The options of qmzip itself, taken before or after the command, as unzip and zip users type
// them: --version ("qmzip VERSION"), --help-all (every command's help), -q/--quiet (errors
// only: no summary, no progress bar) and -v/--verbose (each item named as it is done). Call
// before the commands are added: they inherit passing these options on to the program.
void AddProgramOptions(CLI::App& app);

}  // namespace qm::qmzip
