/*
 * Registers the extract and test subcommands, which share one set of item arguments (archive,
 * masks, exclusions, password) and one help footer on what happens when nobody can be asked. Each
 * callback hands its options to RunItems inside RunCommand, so any exception becomes one line on
 * stderr and exit code 2. The two differ only in the configure step, which extract uses to set the
 * overwrite mode and destination, and in the final call: ExtractFiles or TestFiles.
 */
#include "extract_command.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "command_runner.h"
#include "item_run.h"
#include "password_option.h"

namespace qm::qmzip {
namespace {

// The overwrite name is checked against kOverwriteModeNames at parse time, because OverwriteModeOf
// looks it up with at() and would throw on anything else.
struct ExtractOptions {
  ItemRunOptions items;
  std::string directory;
  std::string overwrite = "prompt";
};

constexpr const char* kAnswers =
    "On a terminal qmzip asks before overwriting a file, for a password, and what to do when "
    "an item fails. Without one (standard input not a terminal) nobody is asked: existing "
    "files are kept, encrypted items without a working password are skipped (each named, with "
    "\"wrong password\"), an item whose path leads outside the destination is passed over, and "
    "the first other failed item ends the run. Exit status: 0 when every item was done or "
    "passed over, 1 when "
    "an item failed or was skipped, 2 when the archive cannot be used.";

// The fields of `items` are written by CLI11 during parsing, so `items` must outlive parsing; the
// callers keep it in a shared_ptr held by the command's callback.
void AddItemArguments(CLI::App* command, ItemRunOptions& items) {
  command->footer(kAnswers);
  command->add_option("archive", items.archive, "The archive file (- reads standard input)")
      ->required();
  command->add_option("masks", items.masks, "Masks of the items (* and ?; default: all)");
  command->add_option("-x,--exclude", items.exclude, "Masks of items to leave out");
  AddPasswordOption(*command, items.password);
}

}  // namespace

void AddExtractCommand(CLI::App& app, int& exit_code) {
  // Shared with the callback, which runs after this function has returned and reads the values
  // CLI11 parsed into it.
  auto options = std::make_shared<ExtractOptions>();
  CLI::App* extract = app.add_subcommand("extract", "Extract items below a folder");
  AddItemArguments(extract, options->items);
  extract->add_option("-d,--directory", options->directory,
                      "Destination folder (default: the current one); created when missing");
  extract
      ->add_option("--overwrite", options->overwrite,
                   "Existing files: always, never, prompt (default; 'no' when nobody can be "
                   "asked), newer (item newer than the file), older")
      ->check(CLI::IsMember(kOverwriteModeNames));
  // `exit_code` is captured by reference, so the caller's variable must still exist when CLI11
  // runs this callback after parsing.
  extract->callback([options, &exit_code] {
    exit_code = RunCommand([&] {
      return RunItems(
          options->items, "Extracted",
          [&](archive::ZipArchiver& archiver) {
            // Runs as RunItems' configure step, before the archive is opened; an empty directory
            // leaves the base folder as it is.
            archiver.Options().OverwriteMode = OverwriteModeOf(options->overwrite);
            if (!options->directory.empty()) archiver.SetBaseDir(FromUtf8(options->directory));
          },
          [](archive::ZipArchiver& archiver) { archiver.ExtractFiles(); });
    });
  });
}

void AddTestCommand(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<ItemRunOptions>();
  CLI::App* test = app.add_subcommand("test", "Decode items and check their sizes and CRCs");
  AddItemArguments(test, *options);
  test->callback([options, &exit_code] {
    exit_code = RunCommand([&] {
      return RunItems(
          *options, "Tested", [](archive::ZipArchiver&) {},
          [](archive::ZipArchiver& archiver) { archiver.TestFiles(); });
    });
  });
}

}  // namespace qm::qmzip
