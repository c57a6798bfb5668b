// Making entries for incoming items: files and folders gathered from disk, and single items
// from a caller's stream. Nothing is written here: entries are made in the directory, marked
// Modified, and the commit writes them.
#include "archive/component/item_adder.h"

#include <algorithm>
#include <mutex>

#include "archive/archive_error.h"
#include "archive/component/scoped_value.h"
#include "archive/data/codecs/method_codecs.h"
#include "archive/directory/host_metadata.h"
#include "archive/names/path_rules.h"
#include "archive/writing/commit_plan.h"
#include "archive/writing/disk_paths.h"
#include "platform/archive_lock.h"
#include "platform/dos_time.h"
#include "platform/file_attributes.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace qm::archive {

// Packs a Unix time into the DOS date and time, with the date in the high 16 bits as the central
// record splits them. A time of 0 stands for now, which is how stream items without a date get the
// time of adding.
std::uint32_t DosTimeOf(std::time_t date_time) {
  return platform::UnixTimeToDosDateTime(date_time == 0 ? std::time(nullptr) : date_time);
}

// Sizes at or above the escape value, and every size under zmAlways, put the escape in the central
// record and the real size in the Zip64 extra: a 5 GiB source, beyond any 32-bit field, keeps
// kEscape32 in unCompSize and 5368709120 in the extra. The other branch leaves bHugeFile as it is,
// and InitItemEntry clears it beforehand.
void MarkSize(DirItem& item, std::uint64_t size, Zip64Mode mode) {
  if (size >= kEscape32 || mode == Zip64Mode::zmAlways) {
    item.bHugeFile = true;
    item.CentralDir.unCompSize = kEscape32;
    item.EditRecord().Zip64ExtInfo.uncompSize = size;
  } else {
    item.CentralDir.unCompSize = static_cast<std::uint32_t>(size);
  }
}

namespace {

using platform::kPathSeparator;
namespace attr = platform::attr;

std::uint32_t NowDosTime() {
  return DosTimeOf(0);
}

// A stream item's name: one final separator dropped, "/" between folders. A backslash is a
// folder step too: stored names never carry one, whatever the platform.
std::u16string StreamItemName(std::u16string name) {
  // Only one trailing separator goes: a//b/ becomes a//b, and a// becomes a/.
  if (!name.empty() && (name.back() == u'\\' || name.back() == u'/')) name.pop_back();
  std::replace(name.begin(), name.end(), u'\\', u'/');
  // The platform's own separator is mapped as well, for names built from local paths.
  std::replace(name.begin(), name.end(), kPathSeparator, u'/');
  return name;
}

bool IsExistingFolder(const std::u16string& path) {
  const auto a = platform::Platform::Current().GetAttributes(path);
  return a != attr::kInvalid && (a & attr::kDirectory) != 0;
}

bool IsListedFolder(const platform::DirEntry& entry) {
  return (entry.attributes & attr::kDirectory) != 0;
}

}  // namespace

// The walk's view of the adder: each file or folder the gatherer lets through becomes an
// entry (or is declined by the events on the way).
class ItemAdder::GatheredFiles final : public GatherTarget {
 public:
  GatheredFiles(ItemAdder& owner, bool is_move) : owner_(owner), is_move_(is_move) {}
  void AddDiskFile(const std::u16string& full_path, const std::u16string& root,
                   const platform::DirEntry& entry) override {
    owner_.AddDiskFile(full_path, root, entry, is_move_);
  }
  // The events' answer goes back to the gatherer unchanged.
  bool FolderUnreadable(const std::u16string& full_path, const std::error_code& error) override {
    return owner_.events_.FolderUnreadable(
        full_path, is_move_ ? ProcessOperation::poMove : ProcessOperation::poAdd, error);
  }
  void NameNotText(const std::u16string& full_path) override {
    owner_.events_.NameNotText(full_path,
                               is_move_ ? ProcessOperation::poMove : ProcessOperation::poAdd);
  }

 private:
  ItemAdder& owner_;
  bool is_move_;
};

ItemAdder::ItemAdder(const ArchiveSettings& settings, ArchiveMedium& medium,
                     std::u16string& current_dir, AddingEvents& events)
    : settings_(settings), medium_(medium), current_dir_(current_dir), events_(events) {}

// The archive lock is held for the whole walk. current_dir_ points at the resolved base while the
// walk runs, since entry names are worked out from it, and ScopedValue restores it on every way
// out, a throw included. Each mask is scanned from the same root.
void ItemAdder::AddFromMasks(const std::vector<std::u16string>& masks, std::uint32_t search_attr,
                             std::vector<std::u16string> exclusions, bool is_move, bool recurse) {
  std::lock_guard lock(platform::ArchiveLock());
  ScopedValue<std::u16string> keep_current_dir(current_dir_, current_dir_);
  const std::u16string root = ResolvePath(settings_.base_dir, u"", current_dir_);
  current_dir_ = root;
  GatherSettings settings;
  settings.current_dir = root;
  settings.base_dir = settings_.base_dir;
  settings.exclusions = std::move(exclusions);
  settings.search_attr = search_attr;
  // Listings are kept only when several masks will walk from the same root.
  settings.keep_listings = masks.size() > 1;
  settings.store_links = settings_.options.StoreSymbolicLinks;
  GatheredFiles target(*this, is_move);
  FileGatherer gatherer(std::move(settings), target);
  for (const std::u16string& mask : masks) gatherer.ScanDirectory(root, root, mask, recurse);
}

// The confirm event comes first, and a refusal, a declined overwrite or a nameless source ends
// here with no entry. The first no-compression mask that matches makes the item stored. A link
// entry then stands in for the listed size, and any other item is sized from the listing.
void ItemAdder::AddDiskFile(const std::u16string& full_path, const std::u16string& root,
                            const platform::DirEntry& entry, bool is_move) {
  const ProcessOperation operation = is_move ? ProcessOperation::poMove : ProcessOperation::poAdd;
  bool confirm = true;
  events_.ConfirmProcessFile(full_path, operation, confirm);
  if (!confirm) return;
  const std::int32_t index = AddItemEntry(full_path, root, 0, 0, true, &entry);
  if (index < 0) return;
  DirItem& item = *medium_.directory->CDir.ItemPtr(index);
  if (is_move) item.Operation = ProcessOperation::poMove;

  const bool is_folder = IsListedFolder(entry);
  for (const std::u16string& mask : settings_.no_compression_masks) {
    if (MatchesDiskMask(full_path, mask, is_folder, current_dir_, settings_.base_dir)) {
      item.CompressionMode = 0;
      // Every ZIP method the engine writes stores such items as method 0.
      const bool zip_method = CanEncode(settings_.compression_method);
      item.CentralDir.compMethod = zip_method ? method::kStored : 255;
      item.CompressionMethod = item.CentralDir.compMethod;
      break;
    }
  }
  // When the link cannot be stored as one (alternate format, unreadable target), the item stays an
  // ordinary entry with the listed size.
  if (entry.symbolic_link && settings_.options.StoreSymbolicLinks && MakeLinkEntry(item, full_path))
    return;
  MarkSize(item, entry.size, settings_.zip64_mode);
}

// Reads the target and the link's own status without following it; any failure, or a path that is
// no longer a link, returns false and leaves the entry as made. The host byte of versionMadeBy
// becomes Unix, keeping its low byte, and the Unix mode goes into the high half of the external
// attributes, keeping their low byte.
bool ItemAdder::MakeLinkEntry(DirItem& item, const std::u16string& path) {
  // Only ZIP readers know Unix modes; the alternate format keeps the file the link points to.
  if (!settings_.zip_format) return false;
  platform::Platform& os = platform::Platform::Current();
  const auto target = os.ReadSymlink(path);
  const auto status = os.GetFileStatus(path, false);
  if (!target || !status || !status->symbolic_link) return false;
  ZipCentralDir& cd = item.CentralDir;
  cd.versionMadeBy = static_cast<std::uint16_t>((kHostUnix << 8) | (cd.versionMadeBy & 0xFF));
  cd.externalAttr = (kUnixSymlinkMode << 16) | (cd.externalAttr & 0xFF);
  // A few bytes: stored as they are, as the other tools store them.
  cd.compMethod = method::kStored;
  item.CompressionMethod = method::kStored;
  item.CompressionMode = 0;
  // The link's own time, not its target's; the status also gives the record its exact times.
  constexpr std::int64_t kNs = 1'000'000'000;
  // Nanoseconds are floored to seconds: -1500000000 ns gives -1 minus 1, so -2, where plain
  // division would give -1; positive times simply lose the fraction.
  const std::uint32_t dos_time = platform::UnixTimeToDosDateTime(
      static_cast<std::time_t>(status->modified_ns / kNs - (status->modified_ns % kNs < 0)));
  cd.lastModTime = static_cast<std::uint16_t>(dos_time & 0xFFFF);
  cd.lastModDate = static_cast<std::uint16_t>(dos_time >> 16);
  // The target is stored as its UTF-8 bytes from a memory stream, and the size marked is their
  // count, not the UTF-16 length.
  const std::string bytes = platform::Utf16ToUtf8(*target);
  DirItemChange& change = item.EditChange();
  change.Stream = std::make_shared<platform::MemoryStream>(
      std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  change.bDestroyStream = true;
  change.Position = 0;
  change.SourceStatus = status;
  MarkSize(item, bytes.size(), settings_.zip64_mode);
  return true;
}

// The stored name is made first, and StoreFile may change it, the attributes and the comment. A
// return of -1 means no entry, for an empty name or a refused overwrite. A name already present
// replaces that entry; otherwise one is appended. Since InitItemEntry works everything out from
// the source again, what the event decided is put back after it.
std::int32_t ItemAdder::AddItemEntry(const std::u16string& source_name, const std::u16string& root,
                                     std::time_t date_time, std::int32_t attributes, bool from_disk,
                                     const platform::DirEntry* listed) {
  std::u16string name;
  std::int32_t attr_value = attributes;
  if (from_disk) {
    name = listed ? StoredNameBelow(source_name, root, settings_.options.StorePath, current_dir_)
                  : BuildStoredName(source_name, root, settings_.options.StorePath, current_dir_);
    const bool is_folder = listed ? IsListedFolder(*listed) : IsExistingFolder(source_name);
    if (!name.empty() && !name.ends_with(u'/') && is_folder) name += u'/';
    attr_value =
        static_cast<std::int32_t>(listed ? listed->attributes : DiskFileAttributes(source_name));
  } else {
    name = StreamItemName(source_name);
    // A folder entry's name ends with "/" (that is how other tools know it), whatever the
    // caller gave.
    if ((static_cast<std::uint32_t>(attributes) & attr::kDirectory) != 0 && !name.empty()) {
      name += u'/';
    }
  }
  std::string comment;
  events_.StoreFile(name, attr_value, comment, source_name);
  // Nothing can be stored without a name (the base folder added by its own path): such a
  // source is passed over rather than made into a nameless entry.
  if (name.empty() || name == u"/") return -1;

  DirArray& dir = medium_.directory->CDir;
  std::int32_t index = -1;
  std::optional<std::uint64_t> replaced_record;
  if (dir.FindReplaceable(name, index)) {
    const DirItem& existing = dir.GetItem(index);
    // Both times are packed DOS values with the date in the high half, so the date weighs before
    // the time of day.
    const auto existing_time = static_cast<std::int32_t>(
        (std::uint32_t{existing.CentralDir.lastModDate} << 16) | existing.CentralDir.lastModTime);
    const auto new_time = static_cast<std::int32_t>(
        !from_disk ? DosTimeOf(date_time)
        : listed   ? listed->dos_time
                   : static_cast<std::uint32_t>(DiskFileDosTime(source_name)));
    std::u16string destination = name;
    if (!events_.OverwriteAllowed(source_name, destination,
                                  [&] { return new_time <=> existing_time; }))
      return -1;
    DirItem& item = *dir.ItemPtr(index);
    // Read while the entry still holds the old record, before InitItemEntry resets it.
    replaced_record = OldRecordOffset(item);
    item.Modified = true;
    item.EditChange().SrcFileName = source_name;
    item.Operation = ProcessOperation::poUpdate;
  } else {
    // A new entry is appended, and InitItemEntry gives it its name.
    index = dir.Count();
    dir.SetCount(index + 1);
    dir.ItemPtr(index)->Operation = ProcessOperation::poAdd;
  }
  InitItemEntry(index, source_name, date_time, attributes, from_disk, listed);

  DirItem& item = *dir.ItemPtr(index);
  item.EditChange().ReplacedRecord = replaced_record;
  // InitItemEntry named the entry from the source; the event's name is set back here, and its
  // length is capped to the 16-bit field.
  if (item.Name != name) dir.SetItemName(index, name);
  item.CentralDir.nameLength =
      static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
  item.CentralDir.externalAttr = static_cast<std::uint32_t>(attr_value);
  // EditRecord is reached only for a comment or an existing record; a replaced item's old comment
  // is overwritten, and left empty if the event gave none.
  if (!comment.empty() || item.HasRecord()) item.EditRecord().Comment = std::move(comment);
  item.CentralDir.commentLength =
      static_cast<std::uint16_t>(std::min<std::size_t>(item.Record().Comment.size(), 0xFFFF));
  item.EditChange().UseOldRijndael = false;
  // Extra fields of a replaced item are cleared, so none of its old extras remain in the entry.
  if (item.HasRecord()) item.EditRecord().ExtraFields.clear();
  return index;
}

// Resets an entry from its source: a listed disk file, an unlisted disk path read afresh, or a
// stream item named and dated from the arguments. The settings decide the password, mode and
// method. The central record is rebuilt from defaults, so only what is set here survives of a
// replaced item.
void ItemAdder::InitItemEntry(std::int32_t index, const std::u16string& source_name,
                              std::time_t date_time, std::int32_t attributes, bool from_disk,
                              const platform::DirEntry* listed) {
  platform::Platform& os = platform::Platform::Current();
  std::u16string name;
  bool is_folder = false;
  std::uint32_t dos_time = 0;
  std::uint32_t attr_value = static_cast<std::uint32_t>(attributes);
  if (from_disk && listed) {
    // The walk resolved current_dir_ and listed the source: nothing to ask the disk again.
    name = StoredNameBelow(source_name, current_dir_, settings_.options.StorePath, current_dir_);
    is_folder = IsListedFolder(*listed);
    // A date the walk could not read is stored as the time of adding.
    dos_time = static_cast<std::int32_t>(listed->dos_time) == kUnreadableDosTime ? NowDosTime()
                                                                                 : listed->dos_time;
    attr_value = listed->attributes;
    if (is_folder && !name.empty() && !name.ends_with(u'/')) name += u'/';
  } else if (from_disk) {
    name = BuildStoredName(source_name, current_dir_, settings_.options.StorePath, current_dir_);
    is_folder = IsExistingFolder(source_name);
    // A time the platform cannot give falls back to the time of adding.
    dos_time = os.GetLastWriteDosTime(source_name).value_or(NowDosTime());
    attr_value = DiskFileAttributes(source_name);
    if (is_folder && !name.empty() && !name.ends_with(u'/')) name += u'/';
  } else {
    name = StreamItemName(source_name);
    is_folder = (attr_value & attr::kDirectory) != 0;
    if (is_folder && !name.empty()) name += u'/';
    dos_time = DosTimeOf(date_time);
  }
  // With no name, the entry is left as it was.
  if (name.empty()) return;

  DirArray& dir = medium_.directory->CDir;
  DirItem& item = *dir.ItemPtr(index);
  // The name is set when it changed, or when the entry lies beyond those already named, as a
  // freshly appended one does.
  if (item.Name != name || index >= dir.NamedCount()) dir.SetItemName(index, name);
  item.Modified = true;
  DirItemChange& change = item.EditChange();
  change.Password = settings_.password;
  // Stream items keep no source path; their data comes from change.Stream, which is kept as it is.
  change.SrcFileName = from_disk ? source_name : std::u16string();
  // Taken again when the new source is read.
  change.SourceStatus.reset();
  if (from_disk) {
    // A stream item replaced by a disk file lets go of its stream.
    change.Stream.reset();
    change.bDestroyStream = false;
    change.Position = 0;
  }
  item.CompressionMode = is_folder ? 0 : settings_.compression_mode;
  item.CompressionMethod = settings_.compression_method;
  item.EncryptionAlgorithm = CryptoAlgorithm::caPkzipClassic;
  item.bHugeFile = false;
  if (item.HasRecord()) item.EditRecord().Zip64ExtInfo = {};

  ZipCentralDir& cd = item.CentralDir;
  // Every field not set below returns to its default.
  cd = ZipCentralDir{};
  cd.signature = settings_.zip_format ? sig::kCentralDir : sig::kAltCentralDir;
  cd.versionMadeBy = settings_.zip_format
                         ? (settings_.options.OEMFileNames ? kVersionOem : kVersionNtfs)
                         : kAltVersionThreshold;
  cd.extractVersion = cd.versionMadeBy;
  cd.compMethod = settings_.compression_method;
  // Any non-empty password marks a file encrypted, with the PKZIP classic algorithm set above.
  cd.genPurposeFlag = settings_.password.empty() ? 0 : gpf::kEncrypted;
  cd.lastModTime = static_cast<std::uint16_t>(dos_time & 0xFFFF);
  cd.lastModDate = static_cast<std::uint16_t>(dos_time >> 16);
  cd.crc32 = 0xFFFFFFFF;
  cd.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
  cd.externalAttr = attr_value;
  // Folders carry no data: they are always stored with CRC 0. The directory flag replaces the
  // whole flag word, so a folder is never marked encrypted.
  if (is_folder) {
    cd.compMethod = method::kStored;
    item.CompressionMethod = method::kStored;
    cd.crc32 = 0;
    cd.genPurposeFlag = gpf::kDirectoryEntry;
  }
}

}  // namespace qm::archive
