// Extraction of one item into a caller's stream, a buffer or a string.
#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/operation_progress.h"
#include "archive/component/scoped_value.h"
#include "archive/directory/dir_manager.h"
#include "platform/memory_stream.h"
#include "platform/stream_errors.h"
#include "platform/text.h"

namespace qm::archive {

// Extracts the whole entry (start 0, length 0 passed to ExtractItemToStream) into the caller's
// stream. Unlike the buffer and string forms, it raises progress events: overall start, then file
// start and end around the copy, then overall end. The answer in progress_->cancelled is passed to
// each event.
void BaseArchiver::ExtractToStream(const std::u16string& file_name, platform::Stream& stream) {
  CheckOpen();
  CheckNoUpdate();
  progress_->enabled = true;
  // A plain name is looked up in the root folder only, whatever Recurse says elsewhere.
  ScopedValue<bool> no_recurse(settings_.options.Recurse, false);
  progress_->file_no = 0;
  DoOverallProgress(0, ProcessOperation::poExtract, ProgressPhase::ppStart, progress_->cancelled);
  std::int32_t index = -1;
  if (!FindItemIndex(file_name, index))
    throw ArchiveError(ErrorSite::kMemoryItemNotFound, {file_name}, ComponentName());
  progress_->file_count = 1;
  // The entry is marked as an extraction before the file events and the copy run.
  DirItem* item = medium_->directory->CDir.ItemPtr(index);
  item->Operation = ProcessOperation::poExtract;
  // The events get their own copy of the entry's name, not a reference into the directory array.
  const std::u16string name = item->Name;
  DoFileProgress(name, 0, ProcessOperation::poExtract, ProgressPhase::ppStart,
                 progress_->cancelled);
  ExtractItemToStream(index, stream, 0, 0);
  DoFileProgress(name, 100, ProcessOperation::poExtract, ProgressPhase::ppEnd,
                 progress_->cancelled);
  DoOverallProgress(100, ProcessOperation::poExtract, ProgressPhase::ppEnd, progress_->cancelled);
}

// Copies a window of `count` bytes, starting `start_position` bytes into the item, into `buffer`,
// with progress events off. For example, start 0 and count 100 extract the first 100 bytes into a
// memory stream, rewind it and read 100 bytes out.
void BaseArchiver::ExtractToBuffer(const std::u16string& file_name, void* buffer,
                                   std::int32_t count, std::int64_t start_position) {
  CheckOpen();
  CheckNoUpdate();
  progress_->enabled = false;
  ScopedValue<bool> no_recurse(settings_.options.Recurse, false);
  std::int32_t index = -1;
  if (!FindItemIndex(file_name, index))
    throw ArchiveError(ErrorSite::kMemoryItemNotFound, {file_name}, ComponentName());
  // No window lies before the item's start or has a negative length.
  if (count < 0 || start_position < 0) throw platform::ReadError();
  medium_->directory->CDir.ItemPtr(index)->Operation = ProcessOperation::poExtract;
  platform::MemoryStream window;
  ExtractItemToStream(index, window, start_position, count);
  // Only a window that starts at 0 is rewound before the read. For any other start, the read
  // begins wherever ExtractItemToStream left the stream's position.
  if (start_position == 0) window.SetPosition(0);
  // `count` was checked to be non-negative above, so the cast keeps its value.
  window.ReadBuffer(buffer, static_cast<std::size_t>(count));
}

// Extracts the whole item into memory with progress events off, then converts its bytes from the
// ANSI code page to UTF-16. Any earlier content of `text` is replaced.
void BaseArchiver::ExtractToString(const std::u16string& file_name, std::u16string& text) {
  CheckOpen();
  CheckNoUpdate();
  progress_->enabled = false;
  ScopedValue<bool> no_recurse(settings_.options.Recurse, false);
  std::int32_t index = -1;
  if (!FindItemIndex(file_name, index))
    throw ArchiveError(ErrorSite::kMemoryItemNotFound, {file_name}, ComponentName());
  medium_->directory->CDir.ItemPtr(index)->Operation = ProcessOperation::poExtract;
  platform::MemoryStream bytes;
  ExtractItemToStream(index, bytes, 0, 0);
  text = platform::AnsiToUtf16(bytes.ToString());
}

}  // namespace qm::archive
