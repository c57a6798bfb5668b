/*
 * Maps overwrite mode names to the engine's modes and runs one item operation (extract or test)
 * over an archive, then prints its summary. RunItems sets up a terminal session and a CliArchiver,
 * applies masks and exclusions, hooks the progress bar, lets the caller configure, opens the
 * archive, runs the caller's operation and turns the counts into a summary line and exit code.
 */
#include "item_run.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "archive/prompter.h"
#include "cli_archiver.h"
#include "command_runner.h"
#include "messages.h"
#include "password_option.h"
#include "platform/file_mode.h"
#include "platform/terminal.h"
#include "progress_bar.h"
#include "standard_streams.h"
#include "terminal_prompter.h"
#include "terminal_text.h"

namespace qm::qmzip {

archive::OverwriteMode OverwriteModeOf(const std::string& name) {
  using archive::OverwriteMode;
  static const std::map<std::string, OverwriteMode> kModes = {{"always", OverwriteMode::omAlways},
                                                              {"never", OverwriteMode::omNever},
                                                              {"prompt", OverwriteMode::omPrompt},
                                                              {"newer", OverwriteMode::omIfNewer},
                                                              {"older", OverwriteMode::omIfOlder}};
  // at() throws std::out_of_range for an unknown name, which RunCommand would turn into exit code
  // 2.
  return kModes.at(name);
}

int RunItems(const ItemRunOptions& options, const std::string& verb,
             const std::function<void(archive::ZipArchiver&)>& configure,
             const std::function<void(archive::ZipArchiver&)>& operation) {
  // Refused before the terminal session exists, so no bar is drawn and no prompter installed for a
  // command that cannot run.
  if (options.writable && IsStandardStream(options.archive)) {
    std::cerr << "qmzip: -: an archive to change must be a file, not standard input\n";
    return kExitUsage;
  }
  // Declared before the archiver, so it is destroyed after it: the archiver holds a reference to
  // this session's bar.
  TerminalSession session;
  ProgressBar& bar = session.Bar();

  // Declared before the archiver so it outlives it; ArchiveToRead is handed it for the "-" case.
  std::optional<StandardInputArchive> input;
  CliArchiver archiver(bar, PasswordForms(options.password));
  archiver.SetFileName(ArchiveToRead(options.archive, input));
  archiver.SetOpenCorruptedArchives(false);
  std::vector<std::u16string> masks;
  for (const auto& m : options.masks) masks.push_back(FromUtf8(m));
  // With no masks given, "*.*" selects every item.
  if (masks.empty()) masks.push_back(u"*.*");
  archiver.SetFileMasks(std::move(masks));
  std::vector<std::u16string> exclusions;
  for (const auto& m : options.exclude) exclusions.push_back(FromUtf8(m));
  archiver.SetExclusionMasks(std::move(exclusions));
  ShowProgress(archiver, bar);
  // Configure runs after masks and progress are set and before the archive opens, so its settings
  // are in place for the operation.
  configure(archiver);
  namespace fm = platform::file_mode;
  archiver.OpenArchive(options.writable ? fm::kReadWrite | fm::kShareDenyWrite
                                        : fm::kRead | fm::kShareDenyNone);
  operation(archiver);
  bar.Clear();

  // Kept items count as incomplete but not as failures: 10 processed, 3 incomplete, 1 kept gives
  // "7 of 10 items; 1 passed over; 2 failed or skipped".
  const int done = archiver.ProcessedFileCount() - archiver.IncompleteFileCount();
  const int kept = archiver.KeptFileCount();
  const int failed = archiver.IncompleteFileCount() - kept;
  Messages() << verb << ' ' << done << " of " << archiver.ProcessedFileCount() << " items";
  if (kept > 0) Messages() << "; " << kept << " passed over";
  if (failed > 0)
    Messages() << "; " << failed << " failed or skipped" << archiver.PasswordSkipNote();
  if (archiver.ProgressCancelled()) Messages() << " (cancelled)";
  Messages() << '\n' << std::flush;
  // Passed-over items alone still give kExitOk; any failure or a cancel gives
  // kExitItemsIncomplete.
  return failed == 0 && !archiver.ProgressCancelled() ? kExitOk : kExitItemsIncomplete;
}

}  // namespace qm::qmzip
