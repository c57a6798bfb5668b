#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_events.h"
#include "archive/archive_item.h"
#include "archive/archive_options.h"
#include "archive/archive_settings.h"
#include "archive/archive_types.h"
#include "archive/volume_number_info.h"
#include "platform/platform.h"
#include "platform/stream.h"

namespace qm::platform {
struct DirEntry;
class FileStream;
}  // namespace qm::platform

namespace qm::archive {

class DirArray;
struct DirItem;
class DirManager;
class ItemLookahead;
class ProcessingRun;
struct OperationProgress;
class ArchiveCommit;
class ArchiveMedium;
class ItemAdder;
struct WholeSource;

// The archive component: holds the settings of one archive, opens and closes it (a file, a
// memory buffer or a caller's stream), counts update transactions and offers the operations
// on its items. One instance works on at most one archive at a time and is used by one thread
// at a time.
//
// A façade over the parts it owns (component/): the settings as one value, the progress of the
// operation in hand, the processing run, the archive's medium (ArchiveMedium), the commit
// (ArchiveCommit) and the maker of new entries (ItemAdder). Its members are spread over one
// source file per operation:
//   component/base_archiver.cpp    construction, properties and guard checks
//   component/open.cpp             opening and closing
//   component/update.cpp           update transactions and their commit
//   component/search.cpp           FindFirst / FindNext / FindItemIndex / FileCount
//   component/events.cpp           the event dispatchers and the built-in prompts
//   component/item_decoding.cpp    one item's reading path (data/read/item_decoder.h)
//   component/processing_loop.cpp  the per-item processing loop that runs the steps below
//   component/extract.cpp          extraction to files
//   component/memory.cpp           extraction to streams, buffers and strings
//   component/verify.cpp           testing items, password and archive checks
//   component/add.cpp              adding files from disk and items from streams
//   component/maintenance.cpp      delete, update, rename, attributes and comments
//   component/repair.cpp           salvaging a damaged archive into a new one
//   component/merge.cpp            merging another archive's records, appending files
//   component/sfx.cpp              making a self-extractor
class BaseArchiver {
 public:
  explicit BaseArchiver(std::u16string name = {});
  virtual ~BaseArchiver();
  BaseArchiver(const BaseArchiver&) = delete;
  BaseArchiver& operator=(const BaseArchiver&) = delete;

  // The component's name; it prefixes the messages of the archive errors it raises.
  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string value) { name_ = std::move(value); }
  std::u16string_view ComponentName() const { return name_; }

  // --- Lifecycle
  // Opens FileName, choosing the mode: create when the file does not exist (or InMemory),
  // else read-write denying writers, else read-only sharing everything.
  void OpenArchive();
  // Opens FileName with a file mode word (platform/file_mode.h); 0xFF00 creates a new archive.
  void OpenArchive(std::uint16_t mode);
  // Opens the archive held in a caller's stream (not owned), or makes a new one in it.
  void OpenArchive(platform::Stream& stream, bool create);
  // Commits a pending transaction (failures are swallowed) and releases the archive.
  void CloseArchive();

  void BeginUpdate();
  void EndUpdate();
  void CancelUpdate();

  // --- Search (component/search.cpp)
  // With the component's FileMasks / ExclusionMasks and Options.SearchAttr.
  bool FindFirst(ArchiveItem& f);
  bool FindFirst(const std::u16string& file_mask, ArchiveItem& f, std::int32_t search_attr,
                 const std::u16string& exclusion_mask);
  bool FindNext(ArchiveItem& f);
  // The item stored under exactly that name (ASCII case-insensitive), else the first item the
  // name finds as a mask; -1 in item_no when none.
  bool FindItemIndex(const std::u16string& file_name, std::int32_t& item_no);

  // --- Extraction to files (component/extract.cpp)
  // Both forms make the open check (`kArchiveNotOpen`) and the no-update check (`kUpdateNotEnded`)
  // first. Whatever happens to single items (declined, kept, skipped at the password prompt, failed
  // and ignored, aborted, cancelled), they return normally; ask LastRunComplete() afterwards. Only
  // exceptions that are not ArchiveError (stream read errors, out of memory) escape.
  //
  // Nothing is written outside the destination folder (BaseDir, else the current directory):
  // an item whose name climbs out with "..", or is absolute, a drive or a server name, fails
  // with `kPathOutsideBase` through OnProcessFileFailure, unless
  // Options().AllowPathsOutsideBaseDir is set; without a handler that item is passed over and
  // the run goes on. Two items whose names lead to the same file (names that differ only in a
  // form the disk does not keep) are not written over each other: the later one fails with
  // `kPathTakenByEarlierItem`. A folder entry that carries data gets its folder and fails
  // with `kFolderHoldsData`.
  void ExtractFiles();
  void ExtractFiles(const std::u16string& file_mask, std::int32_t search_attr,
                    const std::u16string& exclusion_mask);

  // --- Extraction to memory (component/memory.cpp). A name with wildcards selects the first
  // matching item. `kMemoryItemNotFound` when nothing matches, `kItemDataDamaged` when the item is
  // damaged (unless ExtractCorruptedFiles); no failure event: every exception reaches the caller.
  // Appends the whole item at the stream's current position, with progress events.
  void ExtractToStream(const std::u16string& file_name, platform::Stream& stream);
  // Copies `count` bytes of the item from `start_position` into `buffer`. Only the part of the
  // item up to the window is decoded, and unchecked; count 0 decodes and verifies the whole
  // item and copies nothing. platform::ReadError when the item is shorter than the window.
  void ExtractToBuffer(const std::u16string& file_name, void* buffer, std::int32_t count,
                       std::int64_t start_position);
  // The whole item, verified, read as ANSI (Windows-1252) text.
  void ExtractToString(const std::u16string& file_name, std::u16string& text);

  // --- Testing (component/verify.cpp)
  // Decodes the chosen items without keeping them, through the processing loop: damaged items
  // reach OnProcessFileFailure as during extraction.
  void TestFiles();
  void TestFiles(const std::u16string& file_mask, std::int32_t search_attr,
                 const std::u16string& exclusion_mask);
  // True for an unencrypted item; for an encrypted one, whether `password` opens it (never
  // asks). `kTestItemNotFound` when no item matches.
  bool IsFilePasswordValid(const std::u16string& file_name, const std::string& password);
  // True while an archive is open, or when the file named by FileName has an end record, or
  // when a directory rebuilt from its local headers holds items that all test intact. Works
  // on a closed component and leaves it as it was.
  bool IsValidArchiveFile();

  // --- Summary of the last processing loop (ExtractFiles, TestFiles, DeleteFiles,
  // UpdateFiles; for the last two an entry counts as done once its change is committed, an
  // update passed over by the rules as kept)
  // Items handled so far / items tagged for the run (1 for a single named item).
  std::int32_t ProcessedFileNo() const;
  std::int32_t ProcessedFileCount() const;
  // Tagged items of the last run that were not extracted (or tested) in full: declined by
  // OnConfirmProcessFile, an existing file kept (overwrite mode, read-only file), skipped at
  // the password prompt, failed and ignored, damaged but kept by ExtractCorruptedFiles, or
  // never reached because the run was aborted or cancelled.
  std::int32_t IncompleteFileCount() const;
  // Of those, the items passed over by decision rather than by failure: declined by
  // OnConfirmProcessFile, or an existing file kept (overwrite mode or answer, read-only file).
  std::int32_t KeptFileCount() const;
  // True only when every tagged item of the last run was written (or tested) in full. A
  // caller that must not lose data (first-run unpacking) checks this after ExtractFiles.
  bool LastRunComplete() const;
  // The last run was cancelled from a progress event.
  bool ProgressCancelled() const;

  // --- Adding (component/add.cpp) -------------------------------------------------------
  // Each opens an update transaction, makes or replaces entries (Modified, poAdd / poUpdate,
  // poMove for MoveFiles) and ends it: the outermost EndUpdate commits, reading the sources
  // only then. Open check (`kArchiveNotOpen`) first; volume-modification check
  // (`kSpannedModification`) for all but MoveFiles with arguments. An exception cancels the
  // transaction and travels on. The forms without arguments walk every line of FileMasks with
  // Options().SearchAttr and leave out ExclusionMasks. The archive file itself is never added.
  // Options().Recurse walks subfolders; with the folder bit in the attribute filter, matching
  // folders become entries and are walked. Symbolic links to folders are passed over (no loops); a
  // link to a file stores the file it points to.
  void AddFiles();
  void AddFiles(const std::u16string& file_mask, std::int32_t search_attr,
                const std::u16string& exclusion_mask);
  void MoveFiles();
  void MoveFiles(const std::u16string& file_mask, std::int32_t search_attr,
                 const std::u16string& exclusion_mask);
  // One item from a caller's stream, which must stay alive until the commit. With
  // copy_to_buffer the item holds a copy of `count` bytes from `position` (count 0: the whole
  // stream); without it the whole stream is stored. date_time 0 means now. An entry of the
  // same name is replaced or kept by Options().OverwriteMode.
  void AddFromStream(const std::u16string& file_name, platform::Stream& stream, bool copy_to_buffer,
                     std::int64_t position, std::int64_t count, std::int32_t attributes,
                     std::time_t date_time);
  void AddFromBuffer(const std::u16string& file_name, const void* buffer, std::int32_t count,
                     std::int32_t attributes, std::time_t date_time);
  // The text is stored in the ANSI code page (Windows-1252), without a byte-order mark.
  void AddFromString(const std::u16string& file_name, const std::u16string& text,
                     std::int32_t attributes, std::time_t date_time);
  // --- End of adding --------------------------------------------------------------------

  // --- Maintenance (component/maintenance.cpp, component/repair.cpp, component/merge.cpp)
  // Each changing operation works inside an update transaction of its own (the outermost
  // EndUpdate commits; inside a caller's transaction the changes wait for its EndUpdate). An
  // exception cancels the transaction and travels on. Entries keep the mark of the first
  // change of the transaction (Modified, Operation); a rename turns poChangeAttr and
  // poChangeComment into poRename, and OldName keeps the name the record has in the file.
  //
  // Removes the entries chosen by FileMasks / ExclusionMasks and Options().SearchAttr, or by
  // the arguments, through the processing loop (OnConfirmProcessFile may keep one). No match
  // is no error. Open check (13); volume-modification check (`kSpannedModification`).
  void DeleteFiles();
  void DeleteFiles(const std::u16string& file_mask, std::int32_t search_attr,
                   const std::u16string& exclusion_mask);
  // Replaces the chosen entries by their disk files below BaseDir (else the current
  // directory), as Options().OverwriteMode and ReplaceReadOnly (the entry's stored read-only
  // bit) allow; entries without a disk file and folders stay as they are.
  void UpdateFiles();
  void UpdateFiles(const std::u16string& file_mask, std::int32_t search_attr,
                   const std::u16string& exclusion_mask);
  // Renames the entry `old_name` finds; a folder takes the entries below it along (with
  // Options().Recurse, the whole tree). In each of those names every occurrence of `old_name`
  // ("\" read as "/", letters compared without case) becomes `new_name`: docs -> papers
  // turns docs/Docsindex.txt into papers/papersindex.txt. `kRenameSourceNotFound` when
  // nothing is found. The data is carried over untouched.
  void RenameFile(const std::u16string& old_name, const std::u16string& new_name);
  // The same choice of entries, but only the part of each name that `old_name` stands for
  // changes: the whole name, its last component, or the renamed folder's path in front of a
  // member's name (docs -> papers turns docs/Docsindex.txt into papers/Docsindex.txt).
  void RenameMatchedName(const std::u16string& old_name, const std::u16string& new_name);
  // Directory fields of every entry the mask finds (search attributes 0x28BF); the records
  // are carried over as they are. externalAttr keeps the folder bit of a folder; internalAttr
  // takes the low 16 bits. `kMaskMatchesNothing` (`kNothingFound` for the internal attributes) when
  // nothing is found.
  void ChangeFilesAttr(const std::u16string& file_mask, std::uint32_t new_attr);
  void ChangeFilesIntAttr(const std::u16string& file_mask, std::uint32_t new_attr);
  void ChangeFilesComment(const std::u16string& file_mask, const std::string& new_comment);
  // Salvages what can be read of the archive named by FileName (the component must be closed,
  // `kArchiveIsOpen`) into a new archive `output_file_name`. Every file entry whose data decodes
  // and verifies is stored again under its name with its time, attributes and comment, compressed
  // and encrypted with this component's settings; entries that do not verify are left out
  // (RepairSkippedCount()), folders come along as folder entries, the archive comment too.
  // Without an output name FileName itself is replaced by the repaired archive, in one step,
  // once it is complete. `kCannotCreateOutput` when the output (or, without one, FileName) cannot
  // be written; `kOutputIsInput` when the output is the archive itself (by identity: links and
  // other spellings included). The archive is never changed but by that final replacement, and an
  // output that stands already is replaced only by a whole result.
  void RepairArchive(const std::u16string& output_file_name);
  // Entries of the last RepairArchive: stored again / left out because they did not verify.
  std::int32_t RepairedFileCount() const;
  std::int32_t RepairSkippedCount() const;
  // Appends `in` (from its start) to the end of `out` in 1 MiB pieces, with poMakeSFX
  // progress events (start, one per piece, end). True only when all of it was copied; a short read
  // or write, or a cancel from a progress event, answers false.
  bool FastFileAppend(platform::Stream& out, platform::Stream& in, const std::u16string& file_name);
  // --- End of maintenance ---------------------------------------------------------------

  // --- Self-extractors (component/sfx.cpp)
  // Writes `sfx_file_name`: the program SFXStub followed by the archive named by FileName (the
  // open one, or the file), every offset counted from the new file's first byte; any file of
  // that name is replaced. A pending transaction is committed first; the archive itself is not
  // changed. `kNoSfxStub` when SFXStub is empty, `kSfxStubNotFound` when it names no file,
  // `kMakeSfxOnVolumes` for a multi-volume archive, 50 when the archive already has a stub, 56 when
  // the copy fails, 75 when `sfx_file_name` is the archive or the stub itself (by identity). The
  // new file is made beside its name and takes it only once complete: a failure leaves any file of
  // that name as it was.
  void MakeSFX(const std::u16string& sfx_file_name);

  // --- Encoding (ArchiveCommit::EncodeItem, component/item_encoding.cpp) ------------------
  // Appends the stored form of all of `source` (read from position 0) at `destination`'s
  // position: stored or deflated by item.CompressionMode, encrypted when item.Password is set
  // (EncryptionMethod picks the cipher). Fills item's crc32, sizes (0xFFFFFFFF with the value
  // in Zip64ExtInfo and bHugeFile where Zip64 is needed or zmAlways), compMethod (99 for AES),
  // CompressionMethod (0 for an empty source) and EncryptionAlgorithm. False when the user
  // cancelled (progress or a refused write). `kCompressedSizeMismatch` when the source gave fewer
  // bytes than its size (or an encrypted source changed between its two reads), 41 when the item
  // needs Zip64 under zmDisabled, CompressionError when zlib fails. `ready`: `source` compressed
  // ahead of its turn (data/write/whole_source.h), used where it fits.
  bool EncodeItem(platform::Stream& destination, platform::Stream& source, DirItem& item,
                  WholeSource* ready = nullptr);
  // --- End of encoding ------------------------------------------------------------------

  // --- Properties
  const std::u16string& FileName() const { return settings_.file_name; }
  void SetFileName(std::u16string value) { settings_.file_name = std::move(value); }
  const std::u16string& BaseDir() const { return settings_.base_dir; }
  void SetBaseDir(std::u16string value) { settings_.base_dir = std::move(value); }
  const std::u16string& TempDir() const { return settings_.temp_dir; }
  void SetTempDir(std::u16string value) { settings_.temp_dir = std::move(value); }
  const std::u16string& SFXStub() const { return settings_.sfx_stub; }
  void SetSFXStub(std::u16string value) { settings_.sfx_stub = std::move(value); }
  const std::string& Password() const { return settings_.password; }
  virtual void SetPassword(std::string value);
  CryptoAlgorithm EncryptionMethod() const { return settings_.crypto_algorithm; }
  void SetEncryptionMethod(CryptoAlgorithm value) { settings_.crypto_algorithm = value; }
  archive::CompressionLevel CompressionLevel() const { return settings_.compression_level; }
  void SetCompressionLevel(archive::CompressionLevel value);
  std::uint8_t CompressionMode() const { return settings_.compression_mode; }
  // `kCompressionLevel` above 9; nothing changes then.
  void SetCompressionMode(std::uint8_t value);
  // ZIP method number for new items (0 stored, 8 deflated; 0xFFFF in the base class).
  std::uint16_t CompressionMethod() const { return settings_.compression_method; }
  archive::CompressionAlgorithm CompressionAlgorithm() const {
    return settings_.compression_algorithm;
  }
  bool ExtractCorruptedFiles() const { return settings_.extract_corrupted_files; }
  void SetExtractCorruptedFiles(bool value) { settings_.extract_corrupted_files = value; }
  bool InMemory() const { return settings_.in_memory; }
  void SetInMemory(bool value);
  archive::SpanningMode SpanningMode() const { return settings_.spanning_mode; }
  // Throws std::runtime_error "Cannot set spanning mode on open archive" while open.
  void SetSpanningMode(archive::SpanningMode value);
  archive::SpanningOptions& SpanningOptions() { return settings_.spanning_options; }
  void SetSpanningOptions(const archive::SpanningOptions& value) {
    settings_.spanning_options = value;
  }
  ArchiveOptions& Options() { return settings_.options; }
  const ArchiveOptions& Options() const { return settings_.options; }
  void SetOptions(const ArchiveOptions& value) { settings_.options = value; }
  const std::vector<std::u16string>& FileMasks() const { return settings_.file_masks; }
  void SetFileMasks(std::vector<std::u16string> value) { settings_.file_masks = std::move(value); }
  const std::vector<std::u16string>& ExclusionMasks() const { return settings_.exclusion_masks; }
  void SetExclusionMasks(std::vector<std::u16string> value) {
    settings_.exclusion_masks = std::move(value);
  }
  const std::vector<std::u16string>& NoCompressionMasks() const {
    return settings_.no_compression_masks;
  }
  void SetNoCompressionMasks(std::vector<std::u16string> value) {
    settings_.no_compression_masks = std::move(value);
  }
  // "5.05 ", whatever the locale; writing discards the value.
  std::u16string CurrentVersion() const;
  void SetCurrentVersion(const std::u16string&) {}
  archive::Zip64Mode Zip64Mode() const { return settings_.zip64_mode; }
  void SetZip64Mode(archive::Zip64Mode value) { settings_.zip64_mode = value; }
  bool UnicodeFilenames() const { return settings_.unicode_filenames; }
  void SetUnicodeFilenames(bool value) { settings_.unicode_filenames = value; }

  bool Active() const { return active_; }
  void SetActive(bool value);
  // Whether a file named FileName exists; works while closed.
  bool Exists() const;
  // Open check first.
  std::int64_t Size();
  // Items that are not folders; open check first.
  std::int32_t FileCount();
  bool InUpdate() const { return update_count_ > 0; }
  // The archive comment, bytes as stored; empty while closed.
  std::string Comment() const;
  void SetComment(std::string value);
  bool OpenCorruptedArchives() const { return settings_.open_corrupted_archives; }
  void SetOpenCorruptedArchives(bool value) { settings_.open_corrupted_archives = value; }
  const archive::VolumeNumberInfo& VolumeNumberInfo() const;

  // --- State the operations share
  bool IsZipFormat() const { return settings_.zip_format; }
  bool IsCustomStream() const;
  std::uint16_t FileOpenMode() const;
  // The directory manager of the open archive; null while closed.
  DirManager* DMHandle();
  // The open archive's stream; null while closed.
  platform::Stream* CompressedStream();

  // --- Events: empty means unassigned. Operations raise them through the dispatchers
  // (DoFileProgress, ...), which supply defaults and built-in prompts; AfterOpen is called
  // directly.
  NotifyEvent AfterOpen;
  FileProgressEvent OnFileProgress;
  ProgressEvent OnOverallProgress;
  CopyTempFileProgressEvent OnCopyTempFileProgress;
  ConfirmOverwriteEvent OnConfirmOverwrite;
  ConfirmProcessFileEvent OnConfirmProcessFile;
  PasswordEvent OnPassword;
  ProcessFileFailureEvent OnProcessFileFailure;
  RequestBlankVolumeEvent OnRequestBlankVolume;
  RequestFirstVolumeEvent OnRequestFirstVolume;
  RequestLastVolumeEvent OnRequestLastVolume;
  RequestMiddleVolumeEvent OnRequestMiddleVolume;
  DiskFullEvent OnDiskFull;
  ProcessVolumeFailureEvent OnProcessVolumeFailure;
  StoreFileEvent OnStoreFile;
  ExtractFileEvent OnExtractFile;

 protected:
  // Sets the ZIP method for new items from CompressionMode; the base class knows none.
  virtual void UpdateCompressionMethod();

  // --- Event dispatchers (component/events.cpp). Operations raise events only through these;
  // each supplies the default or the built-in prompt (through CurrentPrompter()) when no
  // handler is assigned. Volume numbers are internal here (from 0); handlers see them plus 1.
  virtual void DoOverallProgress(double progress, ProcessOperation operation, ProgressPhase phase,
                                 bool& cancel);
  virtual void DoFileProgress(const std::u16string& file_name, double progress,
                              ProcessOperation operation, ProgressPhase phase, bool& cancel);
  virtual void DoCopyTempFileProgress(double progress, ProgressPhase phase, bool& cancel);
  virtual void DoConfirmOverwrite(const std::u16string& source_file_name,
                                  std::u16string& dest_file_name, bool& confirm);
  // Whether an existing file or entry gives way to an incoming one, as Options().OverwriteMode
  // says: omPrompt asks (DoConfirmOverwrite, whose handler may change `dest_file_name`);
  // omIfNewer and omIfOlder compare the times, asking `incoming_vs_existing` only then.
  bool OverwriteAllowed(const std::u16string& source_file_name, std::u16string& dest_file_name,
                        const std::function<std::strong_ordering()>& incoming_vs_existing);
  virtual void DoConfirmProcessFile(const std::u16string& file_name, ProcessOperation operation,
                                    bool& confirm);
  virtual void DoPassword(const std::u16string& file_name, std::string& new_password,
                          bool& skip_file);
  virtual void DoProcessFileFailure(const std::u16string& file_name, ProcessOperation operation,
                                    int native_error, int error_code,
                                    const std::u16string& error_message, Action& action);
  virtual void DoRequestBlankVolume(int volume_number, std::u16string& volume_file_name,
                                    bool& cancel);
  virtual void DoRequestFirstVolume(std::u16string& volume_file_name, bool& cancel);
  virtual void DoRequestLastVolume(std::u16string& volume_file_name, bool& cancel);
  virtual void DoRequestMiddleVolume(int volume_number, std::u16string& volume_file_name,
                                     bool& cancel);
  virtual void DoDiskFull(int volume_number, const std::u16string& volume_file_name, bool& cancel);
  virtual void DoProcessVolumeFailure(ProcessOperation operation, int volume_number,
                                      const std::u16string& volume_file_name, bool& cancel);
  virtual void DoStoreFile(std::u16string& file_name, std::int32_t& file_attr, std::string& comment,
                           const std::u16string& original_file_name);
  virtual void DoExtractFile(std::u16string& file_name, std::uint32_t& file_attr,
                             const std::string& comment);

  // --- Item coding (component/item_decoding.cpp)
  // Decodes the item whose local header `archive` is positioned at into `out`. Count 0: the
  // whole item, size and CRC checked. Count above 0: only enough to cover the window
  // [start_position, start_position + count), unchecked, `out` positioned at the window's
  // first byte. False for damaged data, a wrong size or CRC, a cancel, or an item skipped at
  // the password prompt (the skip answer). `kUnsupportedMethod` for a method this build cannot
  // decode. `lookahead`: the loop's reading ahead, whose worker may have inflated the item
  // already.
  bool DecodeItem(platform::Stream& archive, platform::Stream& out, std::int64_t start_position,
                  std::int32_t count, const DirItem& item, ItemLookahead* lookahead = nullptr);

  // --- Adding's steps (component/add.cpp; the entries are made by ItemAdder)
  void AddStreamItem(const std::u16string& file_name, std::shared_ptr<platform::Stream> stream,
                     std::time_t date_time, std::int32_t attributes, std::int64_t count,
                     std::int64_t position, bool owns_stream, bool copy_to_buffer);

  // --- Volumes: the archive's medium is ArchiveMedium (component/archive_medium.h).
  // The commit of a new set (component/update.cpp): every record into the volumes, the
  // directory at the end of the last one, renamed after the archive. `kSpannedModification` for a
  // set that was opened rather than created. Whatever fails, nothing of the set is left and the
  // archive is closed.
  void CommitToVolumes(ProcessOperation op);
  // --- End of volumes ---------------------------------------------------------------------

  // --- The processing loop (component/processing_loop.cpp) and its steps
  // What one step did with its item; failures are ArchiveError exceptions instead, offered to
  // OnProcessFileFailure.
  enum class ItemOutcome {
    kCompleted,  // done in full
    kKept,       // passed over by decision: declined, or an existing file kept
    kSkipped,    // not done in full: skipped at the password prompt, cancelled, damaged but
                 // kept by ExtractCorruptedFiles, or nothing to do
  };
  // Clears every Tagged mark, then tags what FindFirst / FindNext find.
  void TagItems();
  void TagItems(const std::u16string& file_mask, std::int32_t search_attr,
                const std::u16string& exclusion_mask);
  // Runs the step of `operation` on every tagged item (index -1) or on item `index`.
  void ProcessTaggedItems(ProcessOperation operation, std::int32_t index);
  // One tagged item of the loop: its confirmation, progress and step, retried as the failure
  // event answers. Answers that last answer; `removed` when the step took the item out.
  Action ProcessTaggedItem(ProcessOperation operation, std::int32_t index, bool reports,
                           bool& removed);
  // The step of `operation` for item `index`; `name` as callers see it.
  ItemOutcome RunItemStep(ProcessOperation operation, std::int32_t index,
                          const std::u16string& name, const std::u16string& base_dir);
  // The steps (component/extract.cpp, component/verify.cpp, component/processing_loop.cpp).
  ItemOutcome ExtractItemToFile(std::int32_t index, std::u16string name,
                                const std::u16string& base_dir);
  // A symbolic link item restored as a link at `name` below `root` (component/extract_link.cpp).
  ItemOutcome ExtractLinkItem(std::int32_t index, const std::u16string& name,
                              const std::u16string& root);
  // True when the item was decoded and verified (or its window decoded); false when it was
  // cancelled, skipped, or damaged and ExtractCorruptedFiles is set. `kItemDataDamaged` otherwise.
  bool ExtractItemToStream(std::int32_t index, platform::Stream& stream,
                           std::int64_t start_position, std::int32_t count);
  ItemOutcome TestItem(std::int32_t index, const std::u16string& name);
  ItemOutcome DeleteItemAt(std::int32_t index);

  // Guard checks shared by the operations (ArchiveError with this component's name).
  void CheckOpen() const;      // `kArchiveNotOpen`: no archive is open
  void CheckNoUpdate() const;  // `kUpdateNotEnded`: inside BeginUpdate / EndUpdate
  void CheckVolumeModification()
      const;  // `kSpannedModification`: a multi-volume archive outside an update
  // After a failed open of an archive file: `kArchiveBusy` when another opener is changing it
  // (what the open ran into was that update at work, not damage); nothing otherwise.
  void RefuseIfBeingUpdated(const std::optional<ArchiveError>& failure) const;

  // --- Maintenance's steps (component/maintenance.cpp, component/merge.cpp) ----------------
  // The poUpdate step of the processing loop: replaces entry `index` by the disk file
  // base + name when the options let it. `kProcessIndex` for a bad index, `kUpdateNotStarted`
  // outside a transaction.
  ItemOutcome UpdateItemIfNeeded(std::int32_t index, const std::u16string& name,
                                 const std::u16string& base);
  // Appends every record of `other` (open, read-only) to this archive and merges its
  // directory (ZipArchiver::MergeWith). The archive is rewritten as a commit rewrites it (the
  // old directory kept in a tail file until the new one is on the medium, or the merged
  // archive written beside and renamed over it), and a failed, short or cancelled copy puts
  // the file back byte for byte. `kUpdateNotEnded` inside a transaction,
  // 70 when `other` is this very archive file.
  void MergeFrom(BaseArchiver& other, const std::u16string& archive_file_name);
  // --- End of maintenance's steps -------------------------------------------------------

  // --- The commit (component/update.cpp; the commit itself is ArchiveCommit,
  // component/archive_commit.h) ------------------------------------------------------------
  // Commits the pending transaction and resets the update count; any failure puts the
  // archive back byte for byte and the directory in memory as BeginUpdate found it.
  void CommitUpdate();
  // --- End of the commit section ---------------------------------------------------------

  // The properties; a derived archiver sets its format and method here.
  ArchiveSettings settings_;

 private:
  // The component as its parts (the commit, the medium) see it.
  class PartHooks;
  std::unique_ptr<PartHooks> hooks_;
  std::unique_ptr<ArchiveCommit> commit_;

  // Maintenance (component/maintenance.cpp, component/merge.cpp, component/repair.cpp).
  // The processing loop over the tagged entries inside a transaction of its own, leaving the
  // loop's counts for the summary.
  void ProcessInTransaction(ProcessOperation operation);
  // RenameFile and RenameMatchedName: every occurrence replaced, or only the matched part.
  void RenameFound(const std::u16string& old_name, const std::u16string& new_name,
                   bool matched_part_only);
  // Applies `change` to every entry the mask finds; `not_found` when none.
  void ChangeEntries(const std::u16string& file_mask, ErrorSite not_found, ProcessOperation mark,
                     const std::function<void(DirItem&)>& change);
  // Stores every entry of the open archive that verifies in `target` (only those whose names
  // it lacks, with `only_missing`); answers how many file entries it looked at.
  // Stores the entries of this archive that decode in `target`, their data decoded into
  // `spool` on the way; answers how many file entries there were.
  std::int32_t CopyRepairedEntries(BaseArchiver& target,
                                   const std::shared_ptr<platform::Stream>& spool,
                                   bool only_missing);

  void AddOrMoveFiles(const std::vector<std::u16string>& masks, std::int32_t search_attr,
                      const std::u16string& exclusion_mask, bool is_move, bool from_properties);

  std::u16string name_;
  bool active_ = false;
  // The open archive: its stream, volumes and directory (component/archive_medium.h).
  std::unique_ptr<ArchiveMedium> medium_;
  // Makes the entries of incoming items (component/item_adder.h).
  std::unique_ptr<ItemAdder> adder_;
  std::int32_t update_count_ = 0;
  bool updated_ = false;
  std::u16string current_dir_;
  // The operation in progress as its events count it (component/operation_progress.h).
  std::unique_ptr<OperationProgress> progress_;
  // The running (or last) processing loop's own state (component/processing_run.h).
  std::unique_ptr<ProcessingRun> run_;
};

}  // namespace qm::archive
