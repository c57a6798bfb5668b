#include "add_command.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "archive/archive_options.h"
#include "archive/archive_types.h"
#include "archive/format/records.h"
#include "archive/names/path_rules.h"
#include "cli_archiver.h"
#include "command_runner.h"
#include "item_run.h"
#include "messages.h"
#include "password_option.h"
#include "platform/file_attributes.h"
#include "platform/file_mode.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "progress_bar.h"
#include "standard_streams.h"
#include "terminal_prompter.h"
#include "terminal_text.h"

namespace qm::qmzip {
namespace {

using archive::CryptoAlgorithm;
using archive::StorePathMode;

struct AddOptions {
  std::string archive;
  std::vector<std::string> paths;
  std::vector<std::string> exclude;
  bool recurse = false;
  int level = 6;
  // deflate (default), store, bzip2, lzma, xz, zstd.
  std::string method = "deflate";
  PasswordOption password;
  int aes_bits = 0;
  bool move = false;
  // -u: replace entries only by newer files (new files are added); -f: only that, nothing new.
  bool update = false;
  bool freshen = false;
  std::string base_dir;
  std::string store_path = "relative";
  // --split: volume size in bytes (0: one file); --advanced-naming: arc_001.zip ... names.
  std::int64_t split = 0;
  bool advanced_naming = false;
  // --oem-names: non-ASCII names in the OEM code page without the UTF-8 flag.
  bool oem_names = false;
  // --symlinks: symbolic links stored as links, not as the files they point to.
  bool symlinks = false;
};

// "64k", "100m", "4g" (powers of 1024) or plain bytes; 0 when the text is no size.
std::int64_t VolumeBytesOf(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0 || digits > 12 || text.size() > digits + 1) return 0;
  std::int64_t value = std::stoll(text.substr(0, digits));
  if (text.size() == digits + 1) {
    switch (std::tolower(static_cast<unsigned char>(text.back()))) {
      case 'g':
        value *= 1024;
        [[fallthrough]];
      case 'm':
        value *= 1024;
        [[fallthrough]];
      case 'k':
        value *= 1024;
        break;
      default:
        return 0;
    }
  }
  return value;
}

// The ZIP method number of a --method name other than "store".
std::uint16_t MethodNumberOf(const std::string& name) {
  static const std::map<std::string, std::uint16_t> kMethods = {
      {"deflate", archive::method::kDeflated},
      {"bzip2", archive::method::kBzip2},
      {"lzma", archive::method::kLzma},
      {"xz", archive::method::kXz},
      {"zstd", archive::method::kZstd}};
  return kMethods.at(name);
}

StorePathMode StorePathOf(const std::string& name) {
  static const std::map<std::string, StorePathMode> kModes = {
      {"none", StorePathMode::spNoPath},
      {"relative", StorePathMode::spRelativePath},
      {"full", StorePathMode::spFullPath},
      {"drive", StorePathMode::spFullPathWithDrive}};
  return kModes.at(name);
}

CryptoAlgorithm CipherOf(int aes_bits) {
  switch (aes_bits) {
    case 128:
      return CryptoAlgorithm::caAES_128;
    case 192:
      return CryptoAlgorithm::caAES_192;
    case 256:
      return CryptoAlgorithm::caAES_256;
    default:
      return CryptoAlgorithm::caPkzipClassic;
  }
}

constexpr const char* kAddHelp =
    "PATH is a file, a folder or a mask (* and ?), relative to the base folder (default: the "
    "current one). Without -r only files are taken; with -r folders are taken whole and masks "
    "also find files in subfolders. An item of the same name is replaced. Symbolic links to "
    "folders are passed over; a link to a file stores the file it points to (with --symlinks "
    "every link is stored as a link, its target as it stands, dangling ones excepted). A file "
    "that cannot be read (or changes while it is read) is asked about at a terminal (abort, "
    "retry, ignore); without one it is left out with a message and the rest is written. Exit "
    "status: 0 when every item was added, 1 when an item failed or a PATH found nothing (nothing "
    "is "
    "written when no PATH found anything), 2 when the archive cannot be used.";

// Entries replaced by their disk files (below the base folder) where these are newer, as
// zip -f does; the paths are masks of entries (all of them when none is given).
int RunFreshen(CliArchiver& archiver, const AddOptions& options, ProgressBar& bar) {
  // Freshening adds nothing, so it never makes an archive either.
  if (!archiver.Exists()) {
    std::cerr << "qmzip: " << ForTerminal(options.archive) << ": no such archive\n";
    return kExitArchiveError;
  }
  if (options.paths.empty()) archiver.SetFileMasks({u"*.*"});
  archiver.Options().SearchAttr = archive::ArchiveOptions::kDefaultSearchAttr;
  archiver.Options().Recurse = true;
  archiver.OpenArchive();
  archiver.UpdateFiles();
  archiver.CloseArchive();
  bar.Clear();
  const int done = archiver.ProcessedFileCount() - archiver.IncompleteFileCount();
  const int kept = archiver.KeptFileCount();
  const int failed = archiver.IncompleteFileCount() - kept;
  Messages() << "Freshened " << done << " of " << archiver.ProcessedFileCount() << " items";
  if (kept > 0) Messages() << "; " << kept << " passed over";
  if (failed > 0) Messages() << "; " << failed << " failed";
  Messages() << '\n' << std::flush;
  return failed == 0 ? kExitOk : kExitItemsIncomplete;
}

// What the engine is given for `path`. With -r a path without * or ? that names a file or a
// folder in the base folder is handed over by its full path (a folder with a final separator),
// which the engine takes as that one file or folder: as a plain name it would also be looked
// for in every folder below the base, walking the whole tree again for each path named. A
// path through a symbolic link stays as it is (links to folders are passed over).
std::u16string MaskFor(const std::string& path, const AddOptions& options) {
  std::u16string mask = FromUtf8(path);
  if (!options.recurse || mask.find_first_of(u"*?") != std::u16string::npos) return mask;
  platform::Platform& os = platform::Platform::Current();
  const std::u16string base =
      os.ExpandPath(options.base_dir.empty() ? u"." : FromUtf8(options.base_dir)) +
      platform::kPathSeparator;
  const bool from_base = !options.base_dir.empty() && !archive::IsCompletePath(mask);
  const std::u16string full =
      os.ExpandPath(from_base ? FromUtf8(options.base_dir + "/" + path) : mask);
  const std::uint32_t attributes = os.GetAttributes(full);
  if (attributes == platform::attr::kInvalid || !full.starts_with(base) ||
      full.size() == base.size() || os.FindLinkBelow(base, full)) {
    return mask;
  }
  return (attributes & platform::attr::kDirectory) != 0 ? full + platform::kPathSeparator : full;
}

// Adds (or moves) the paths one at a time inside one transaction, so that a path that finds
// nothing can be named; the commit at the end writes them all, as one call for all paths
// would. Answers the paths that found nothing; when none found anything, nothing is written.
std::vector<std::string> AddEachPath(CliArchiver& archiver, const AddOptions& options) {
  std::vector<std::string> unmatched;
  archiver.BeginUpdate();
  try {
    for (const auto& path : options.paths) {
      const int found_before = archiver.FoundCount();
      archiver.SetFileMasks({MaskFor(path, options)});
      if (options.move) {
        archiver.MoveFiles();
      } else {
        archiver.AddFiles();
      }
      if (archiver.FoundCount() == found_before) unmatched.push_back(path);
    }
  } catch (...) {
    archiver.CancelUpdate();
    throw;
  }
  if (unmatched.size() == options.paths.size()) archiver.CancelUpdate();
  archiver.EndUpdate();
  return unmatched;
}

// Why a path found nothing, in the words a user can act on.
std::string NothingFoundMessage(const std::string& path, const AddOptions& options) {
  platform::Platform& os = platform::Platform::Current();
  const std::u16string disk_path =
      options.base_dir.empty() ? FromUtf8(path) : FromUtf8(options.base_dir + "/" + path);
  const std::uint32_t attributes = os.GetAttributes(disk_path);
  if (!options.recurse && attributes != platform::attr::kInvalid &&
      (attributes & platform::attr::kDirectory) != 0) {
    return "qmzip: " + ForTerminal(path) + ": is a folder; add -r to take it";
  }
  return "qmzip: " + ForTerminal(path) + ": no file or folder matches";
}

// Why "-" cannot be written with these options, or nothing when it can. The new archive
// reaches standard output only once it is whole: moved files would be deleted before then.
const char* StandardOutputRefusal(const AddOptions& options) {
  if (options.split > 0 || options.freshen || options.move) {
    return "a new archive on standard output takes no --split, -f or --move";
  }
  if (platform::IsTerminal(platform::StdStream::kOut))
    return "an archive is not written to a terminal";
  return nullptr;
}

// The first bytes of `path` (fewer when it is shorter; none when it cannot be read).
std::string FirstBytesOf(const std::u16string& path, std::size_t count) {
  std::error_code error;
  const auto file = platform::Platform::Current().OpenFile(
      path, platform::file_mode::kRead | platform::file_mode::kShareDenyNone, error);
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (file && got < count) {
    const std::size_t n = file->Read(bytes.data() + got, count - got, error);
    if (n == 0 || error) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

// Opens the archive to add to. An empty file holds nothing that could be lost (an add cut off
// before it wrote anything leaves one): it is made the new archive. A file that begins like a
// ZIP archive but has no directory (an add cut off while it wrote its records, or a file cut
// short) may hold what its user wants back: it is left alone, and the message says how to
// keep what it holds or start anew (false: said, and not opened).
bool OpenToAdd(CliArchiver& archiver, const std::string& archive) {
  const std::u16string path = FromUtf8(archive);
  const auto status = platform::Platform::Current().GetFileStatus(path, true);
  if (status && !status->directory && status->size == 0) {
    archiver.OpenArchive(platform::file_mode::kCreate);
    return true;
  }
  try {
    archiver.OpenArchive();
    return true;
  } catch (const archive::ArchiveError& e) {
    if (!e.Is(archive::ErrorSite::kArchiveDamaged) || FirstBytesOf(path, 4) != "PK\x03\x04") throw;
    std::cerr << "qmzip: " << ForTerminal(e.Message()) << '\n'
              << "qmzip: " << ForTerminal(archive)
              << " has records but no directory (an add that was cut off, or a file cut short). "
                 "'qmzip repair "
              << ForTerminal(archive)
              << " NEW.zip' saves what it holds in NEW.zip; or move it away to make a new "
                 "archive.\n";
    return false;
  }
}

int RunAdd(const AddOptions& options) {
  std::optional<StandardOutputArchive> output;
  std::optional<MessagesToStandardError> notes_aside;
  if (IsStandardStream(options.archive)) {
    if (const char* refusal = StandardOutputRefusal(options)) {
      std::cerr << "qmzip: -: " << refusal << '\n';
      return kExitUsage;
    }
    output.emplace();
    notes_aside.emplace();
  }
  TerminalSession session;
  ProgressBar& bar = session.Bar();

  CliArchiver archiver(bar);
  archiver.SetFileName(output ? output->Path() : FromUtf8(options.archive));
  archiver.SetOpenCorruptedArchives(false);
  archiver.SetZip64Mode(archive::Zip64Mode::zmAuto);
  const bool store = options.method == "store";
  archiver.SetCompressionMode(static_cast<std::uint8_t>(store ? 0 : options.level));
  // A method this build lacks (a library it was built without) is refused here, by name.
  if (!store) archiver.SetCompressingMethod(MethodNumberOf(options.method));
  archiver.SetEncryptionMethod(CipherOf(options.aes_bits));
  if (options.password.given) {
    archiver.SetPassword(EncryptionPasswordForm(options.password, options.aes_bits != 0));
  }
  if (!options.base_dir.empty()) archiver.SetBaseDir(FromUtf8(options.base_dir));
  archive::ArchiveOptions& settings = archiver.Options();
  settings.StorePath = StorePathOf(options.store_path);
  settings.Recurse = options.recurse;
  settings.StoreSymbolicLinks = options.symlinks;
  settings.OverwriteMode = archive::OverwriteMode::omAlways;
  settings.CodePageFileNames = options.oem_names;
  // Without -r a named folder is not taken (nor anything in it).
  settings.SearchAttr = options.recurse ? archive::ArchiveOptions::kDefaultSearchAttr
                                        : archive::ArchiveOptions::kDefaultSearchAttr & ~0x10;
  std::vector<std::u16string> masks;
  for (const auto& path : options.paths) masks.push_back(FromUtf8(path));
  archiver.SetFileMasks(std::move(masks));
  std::vector<std::u16string> exclusions;
  for (const auto& m : options.exclude) exclusions.push_back(FromUtf8(m));
  archiver.SetExclusionMasks(std::move(exclusions));
  ShowProgress(archiver, bar);

  if (options.update || options.freshen) settings.OverwriteMode = archive::OverwriteMode::omIfNewer;
  if (options.freshen) return RunFreshen(archiver, options, bar);
  if (options.split > 0) {
    // A set is written once, whole: it cannot be added to afterwards.
    if (archiver.Exists()) {
      std::cerr << "qmzip: " << ForTerminal(options.archive)
                << ": a split set is made anew; the file exists\n";
      return kExitArchiveError;
    }
    archiver.SetSpanningMode(archive::SpanningMode::smSplitting);
    archiver.SpanningOptions().SetVolumeSize(archive::VolumeSize::vsCustom);
    archiver.SpanningOptions().SetCustomVolumeSize(options.split);
    archiver.SpanningOptions().SetAdvancedNaming(options.advanced_naming);
  }

  const bool existed = !output && archiver.Exists();
  // Standard output's file is made new (empty) for the run: it is opened as a new archive.
  if (output) {
    archiver.OpenArchive(platform::file_mode::kCreate);
  } else if (!OpenToAdd(archiver, options.archive)) {
    return kExitArchiveError;
  }
  const std::vector<std::string> unmatched = AddEachPath(archiver, options);
  archiver.CloseArchive();
  bar.Clear();
  // An abandoned update wrote nothing; the summary must not count what it did not add.
  const bool undone = archiver.Aborted() || archiver.ProgressCancelled();
  const bool nothing_found = unmatched.size() == options.paths.size();
  if (output && !nothing_found && !undone) output->CopyToStandardOutput();
  // Opening made the file; with nothing to put in it, there is no archive to leave behind.
  if (!output && !existed && (nothing_found || undone)) {
    platform::Platform::Current().DeleteFile(FromUtf8(options.archive));
  }
  for (const std::string& path : unmatched) std::cerr << NothingFoundMessage(path, options) << '\n';

  const int total = archiver.ProcessedFileCount();
  const int failed = std::min(archiver.FailureCount(), total);
  Messages() << (options.move ? "Moved " : "Added ") << (undone ? 0 : total - failed) << " of "
             << total << " items";
  if (failed > 0) Messages() << "; " << failed << " failed";
  if (const int folders = archiver.UnreadableFolderCount(); folders > 0) {
    Messages() << "; " << folders << (folders == 1 ? " folder" : " folders")
               << " could not be read";
  }
  if (const int names = archiver.NameNotTextCount(); names > 0) {
    Messages() << "; " << names << (names == 1 ? " name is" : " names are") << " not UTF-8";
  }
  if (archiver.Aborted()) Messages() << "; nothing was written";
  if (archiver.ProgressCancelled()) Messages() << " (cancelled)";
  Messages() << '\n' << std::flush;
  return failed == 0 && unmatched.empty() && archiver.UnreadableFolderCount() == 0 &&
                 archiver.NameNotTextCount() == 0 && !archiver.ProgressCancelled()
             ? kExitOk
             : kExitItemsIncomplete;
}

}  // namespace

void AddAddCommand(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<AddOptions>();
  CLI::App* add = app.add_subcommand("add", "Add files and folders (makes the archive)");
  add->footer(kAddHelp);
  add->add_option("archive", options->archive,
                  "The archive file (- writes a new archive to standard output)")
      ->required();
  add->add_option("paths", options->paths,
                  "Files, folders or masks to add (with -f: masks of entries, default all)");
  add->add_flag("-r,--recurse", options->recurse, "Take folders whole, search masks below");
  add->add_option("-x,--exclude", options->exclude, "Masks of files to leave out");
  for (int level = 0; level <= 9; ++level) {
    add->add_flag_callback(
        "-" + std::to_string(level), [options, level] { options->level = level; },
        level == 0   ? "Store without compression"
        : level == 6 ? "Compression level (default 6)"
                     : "");
  }
  add->add_option("--method", options->method,
                  "Compression method: deflate (default), store, bzip2, lzma, xz, zstd; the "
                  "level (-1 to -9) applies to each")
      ->check(CLI::IsMember({"deflate", "store", "bzip2", "lzma", "xz", "zstd"}));
  AddPasswordOption(*add, options->password);
  add->add_option("--aes", options->aes_bits,
                  "Encrypt with AES (key bits) instead of the "
                  "classic cipher; needs a password")
      ->check(CLI::IsMember({128, 192, 256}));
  add->add_flag("--symlinks", options->symlinks,
                "Store symbolic links as links (their targets), not the files they point to");
  add->add_flag("--move", options->move, "Delete the files once they are in the archive");
  add->add_flag("-u,--update", options->update,
                "Replace an entry only by a newer file (new files are still added)");
  add->add_flag("-f,--freshen", options->freshen,
                "Only replace entries whose files are newer; add nothing new");
  add->add_option("--base-dir", options->base_dir,
                  "Folder that paths and stored names are relative to");
  add->add_option("--store-path", options->store_path,
                  "Which part of a path is stored: relative (default), none, full, drive "
                  "(full with its drive or server name; the same as full where paths have "
                  "none: no stored name begins with \"/\")")
      ->check(CLI::IsMember({"none", "relative", "full", "drive"}));
  add->add_option_function<std::string>(
         "--split",
         [options](const std::string& text) {
           options->split = VolumeBytesOf(text);
           if (options->split <= 0) throw CLI::ValidationError("--split", "not a size: " + text);
         },
         "Write a new split set in volumes of SIZE bytes (k, m, g suffixes; at least 64k)")
      ->type_name("SIZE");
  add->add_flag("--advanced-naming", options->advanced_naming,
                "Name the volumes arc_001.zip, arc_002.zip ... instead of arc.z01, arc.z02 ...");
  add->add_flag("--oem-names", options->oem_names,
                "Store names that are not plain ASCII in the OEM code page (437 here) without "
                "the UTF-8 flag, for readers older than that flag; default: UTF-8 with the flag");
  add->callback([options, &exit_code] {
    if (options->paths.empty() && !options->freshen) {
      throw CLI::RequiredError("paths: at least one file, folder or mask");
    }
    exit_code = RunCommand([&] { return RunAdd(*options); });
  });
}

}  // namespace qm::qmzip
