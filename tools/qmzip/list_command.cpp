/*
 * Implements the list subcommand: opens an archive (a file or standard input) read-only, selects
 * entries with masks and exclusions, and writes either a table or a JSON document to standard
 * output. The table is a header and rule, one line per entry with a symbolic link's target after
 * it, then a rule and a totals line built by listing_format. Both forms build output in a string
 * and write it out whenever it passes just under 64 KiB, so a large directory costs a write per
 * block, not per entry.
 */
#include "list_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_archiver.h"
#include "command_runner.h"
#include "listing_format.h"
#include "listing_json.h"
#include "platform/file_mode.h"
#include "platform/memory_stream.h"
#include "platform/text.h"
#include "standard_streams.h"
#include "terminal_text.h"

namespace qm::qmzip {
namespace {

// `recover` lets a damaged archive's directory be rebuilt; `json` switches from the table to one
// JSON document.
struct ListOptions {
  std::string archive;
  std::vector<std::string> masks;
  std::vector<std::string> exclude;
  bool recover = false;
  bool json = false;
};

// The listing as JSON (listing_json.h), written out in pieces as the table is.
void WriteJsonListing(archive::ZipArchiver& archiver, const std::string& archive_name) {
  // The archive comment is read after OpenArchive, so it comes from the opened archive.
  std::string out = JsonListingStart(archive_name, archiver.Comment());
  archive::ArchiveItem f;
  bool first = true;
  for (bool found = archiver.FindFirst(f); found; found = archiver.FindNext(f)) {
    // `first` is true only for the first entry found, and turns false after it.
    AppendJsonEntry(out, f, first);
    first = false;
    // Past 65024 bytes the piece is written and the buffer emptied; the check runs after each
    // entry, so one long entry may push it over.
    if (out.size() > (1 << 16) - 512) {
      std::cout << out;
      out.clear();
    }
  }
  // The closing part is appended after the last piece, and the flush sends everything before the
  // command returns.
  std::cout << out << JsonListingEnd() << std::flush;
}

// No system keeps a longer link target; anything longer is not shown.
constexpr std::int64_t kLongestLinkTarget = 4096;

// " -> target" for a symbolic link entry, the target as stored; " -> ?" when it cannot be
// read (encrypted without a password, damaged, too long).
void AppendLinkTarget(std::string& out, archive::ZipArchiver& archiver,
                      const archive::ArchiveItem& item) {
  out += " -> ";
  // Only small, unencrypted links are read: the target is extracted whole into memory.
  if (item.UncompressedSize <= kLongestLinkTarget && !item.Encrypted) {
    try {
      platform::MemoryStream target;
      // A failed extraction throws; a std::exception is caught below and the target shown as '?'.
      archiver.ExtractToStream(item.StoredName, target);
      // The stored bytes are taken as UTF-8 and escaped for the terminal.
      AppendForTerminal(out, platform::Utf8ToUtf16(target.ToString()));
      return;
    } catch (const std::exception&) {
      // shown as unknown below
    }
  }
  out += '?';
}

int RunList(const ListOptions& options) {
  std::optional<StandardInputArchive> input;
  archive::ZipArchiver archiver;
  archiver.SetFileName(ArchiveToRead(options.archive, input));
  // A damaged archive is reported, not silently rebuilt, unless asked for.
  archiver.SetOpenCorruptedArchives(options.recover);
  std::vector<std::u16string> masks;
  for (const auto& m : options.masks) masks.push_back(FromUtf8(m));
  // With no masks given, "*.*" lists every entry.
  if (masks.empty()) masks.push_back(u"*.*");
  archiver.SetFileMasks(std::move(masks));
  std::vector<std::u16string> exclusions;
  for (const auto& m : options.exclude) exclusions.push_back(FromUtf8(m));
  archiver.SetExclusionMasks(std::move(exclusions));
  // Listing never writes: open read-only and let others read and write.
  archiver.OpenArchive(platform::file_mode::kRead | platform::file_mode::kShareDenyNone);
  // The JSON form carries its own comment and entries, so the table is never built.
  if (options.json) {
    WriteJsonListing(archiver, options.archive);
    return kExitOk;
  }

  std::string out;
  // Reserved to the flush threshold's size so most blocks fill without reallocating.
  out.reserve(1 << 16);
  out += "Archive:  " + ForTerminal(options.archive) + '\n';
  const std::string& comment = archiver.Comment();
  // Escaped line by line so a multi-line comment keeps its line breaks.
  if (!comment.empty()) out += ForTerminalLines(comment) + '\n';
  out += ListingHeader() + '\n' + ListingRule() + '\n';
  std::uint64_t total_length = 0;
  std::uint64_t total_size = 0;
  std::int64_t count = 0;
  archive::ArchiveItem f;
  for (bool found = archiver.FindFirst(f); found; found = archiver.FindNext(f)) {
    AppendListingLine(out, f);
    // The target follows the entry's line on the same line, before its newline.
    if (f.SymbolicLink) AppendLinkTarget(out, archiver, f);
    out += '\n';
    // Totals and count cover only the entries the masks selected.
    total_length += static_cast<std::uint64_t>(f.UncompressedSize);
    total_size += static_cast<std::uint64_t>(f.CompressedSize);
    ++count;
    if (out.size() > (1 << 16) - 512) {
      std::cout << out;
      out.clear();
    }
  }
  // The rule and totals close the table; the last partial block is written with them.
  out += ListingRule() + '\n' + ListingTotal(total_length, total_size, count) + '\n';
  std::cout << out << std::flush;
  return kExitOk;
}

}  // namespace

void AddListCommand(CLI::App& app, int& exit_code) {
  // Shared with the callback, which runs after parsing and reads the values CLI11 wrote into it.
  auto options = std::make_shared<ListOptions>();
  CLI::App* list = app.add_subcommand("list", "List the entries of an archive");
  list->add_option("archive", options->archive, "The archive file (- reads standard input)")
      ->required();
  list->add_option("masks", options->masks, "Masks of the entries to list (* and ?; default: all)");
  list->add_option("-x,--exclude", options->exclude, "Masks of entries to leave out");
  list->add_flag("--recover", options->recover,
                 "Rebuild the directory from the local headers when the archive is damaged");
  list->add_flag("--json", options->json,
                 "One JSON document: the archive's comment and an object per entry (name, "
                 "sizes, method, time, CRC-32, attributes, encryption, comment)");
  list->callback(
      [options, &exit_code] { exit_code = RunCommand([&] { return RunList(*options); }); });
}

}  // namespace qm::qmzip
