// Adding items: files and folders gathered from disk (AddFiles, MoveFiles) and single items
// from a stream, a buffer or a string, each in an update transaction of its own. The entries
// are made by ItemAdder; the commit at the outermost EndUpdate writes them.
#include <algorithm>
#include <ctime>

#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/item_adder.h"
#include "archive/component/operation_progress.h"
#include "archive/directory/dir_manager.h"
#include "archive/names/path_rules.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace qm::archive {
namespace {

// A copy of `count` bytes of `source` from `position` (count 0: all of it), the source left
// where it was.
std::shared_ptr<platform::Stream> CopyOfStream(platform::Stream& source, std::int64_t position,
                                               std::int64_t count) {
  // The caller's position is saved first so that both the normal return and the catch block can
  // put it back: the copy never leaves the source moved.
  const std::int64_t kept_position = source.Position();
  auto copy = std::make_shared<platform::MemoryStream>();
  try {
    // A count of 0 means the whole stream, read from byte 0 to Size, and `position` is then
    // ignored. For example, a 25000-byte source with count 0 gives a 25000-byte copy whatever
    // position says.
    if (count == 0) {
      source.SetPosition(0);
      count = source.Size();
    } else {
      source.SetPosition(position);
    }
    // A negative count reserves nothing and also skips the loop below, so the copy is empty.
    copy->Data().reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    // Pieces of a bounded size: a caller's stream may be large, the buffer is not.
    constexpr std::int64_t kPiece = 10000;
    std::vector<unsigned char> piece(static_cast<std::size_t>(kPiece));
    std::int64_t left = count;
    while (left > 0) {
      // Each pass moves at most kPiece bytes: a count of 25000 goes as 10000, 10000 and 5000.
      const auto n = static_cast<std::size_t>(std::min(kPiece, left));
      source.ReadBuffer(piece.data(), n);
      copy->WriteBuffer(piece.data(), n);
      left -= static_cast<std::int64_t>(n);
    }
  } catch (...) {
    // A failed read or write still puts the source back before the error goes on to the caller.
    source.SetPosition(kept_position);
    throw;
  }
  source.SetPosition(kept_position);
  // The copy is rewound so that it reads from its start; this is why the copied item's change
  // Position is 0.
  copy->SetPosition(0);
  return copy;
}

}  // namespace

void BaseArchiver::AddFiles() {
  // Masks, and later the exclusion masks, come from the settings; this is not a move.
  AddOrMoveFiles(settings_.file_masks, settings_.options.SearchAttr, {}, false, true);
}

void BaseArchiver::AddFiles(const std::u16string& file_mask, std::int32_t search_attr,
                            const std::u16string& exclusion_mask) {
  // One caller-given mask with an optional exclusion mask, in place of the settings' lists.
  AddOrMoveFiles({file_mask}, search_attr, exclusion_mask, false, false);
}

void BaseArchiver::MoveFiles() {
  AddOrMoveFiles(settings_.file_masks, settings_.options.SearchAttr, {}, true, true);
}

void BaseArchiver::MoveFiles(const std::u16string& file_mask, std::int32_t search_attr,
                             const std::u16string& exclusion_mask) {
  AddOrMoveFiles({file_mask}, search_attr, exclusion_mask, true, false);
}

void BaseArchiver::AddOrMoveFiles(const std::vector<std::u16string>& masks,
                                  std::int32_t search_attr, const std::u16string& exclusion_mask,
                                  bool is_move, bool from_properties) {
  // The set-modification check runs for every add and for the settings-driven move, but not for a
  // move with an explicit mask.
  CheckOpen();
  if (!is_move || from_properties) CheckVolumeModification();

  // Exclusions are the settings' masks for settings-driven calls, otherwise the single exclusion
  // mask if it is not empty.
  std::vector<std::u16string> exclusions;
  if (from_properties) {
    exclusions = settings_.exclusion_masks;
  } else if (!exclusion_mask.empty()) {
    exclusions.push_back(exclusion_mask);
  }
  // The archive never goes into itself (an in-memory archive has no file to keep out).
  if (!settings_.in_memory && !settings_.file_name.empty()) {
    // The archive file is excluded as a path resolved against current_dir_.
    exclusions.push_back(ResolvePath(u"", settings_.file_name, current_dir_));
  }
  // Only explicit-mask calls also exclude the open volume's file, and only when its name differs
  // from the archive's.
  if (!from_properties && !medium_->volume_file_name.empty() &&
      medium_->volume_file_name != settings_.file_name) {
    exclusions.push_back(ResolvePath(u"", medium_->volume_file_name, current_dir_));
  }

  BeginUpdate();
  try {
    adder_->AddFromMasks(masks, static_cast<std::uint32_t>(search_attr), std::move(exclusions),
                         is_move, settings_.options.Recurse);
  } catch (...) {
    // On failure the update is cancelled and the error rethrown; EndUpdate is not reached on this
    // path.
    CancelUpdate();
    throw;
  }
  EndUpdate();
}

void BaseArchiver::AddFromStream(const std::u16string& file_name, platform::Stream& stream,
                                 bool copy_to_buffer, std::int64_t position, std::int64_t count,
                                 std::int32_t attributes, std::time_t date_time) {
  // The caller's stream is borrowed (owns_stream false). With copy_to_buffer, only the
  // position/count window is copied into memory now; otherwise the item keeps the caller's stream
  // itself and reads it when the entries are written.
  AddStreamItem(file_name, BorrowStream(stream), date_time, attributes, count, position, false,
                copy_to_buffer);
}

void BaseArchiver::AddFromBuffer(const std::u16string& file_name, const void* buffer,
                                 std::int32_t count, std::int32_t attributes,
                                 std::time_t date_time) {
  // A negative count is clamped to zero, which gives an empty item. The memory stream is owned by
  // the item and holds all of the data, so position 0 and count 0 are passed.
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  auto stream = std::make_shared<platform::MemoryStream>(
      std::vector<unsigned char>(bytes, bytes + std::max<std::int32_t>(count, 0)));
  AddStreamItem(file_name, std::move(stream), date_time, attributes, 0, 0, true, false);
}

void BaseArchiver::AddFromString(const std::u16string& file_name, const std::u16string& text,
                                 std::int32_t attributes, std::time_t date_time) {
  // The stored bytes are the ANSI conversion, so count is the converted byte length, not the
  // UTF-16 length: u"abc" gives 3 bytes.
  const std::string ansi = platform::Utf16ToAnsi(text);
  auto stream = std::make_shared<platform::MemoryStream>(
      std::vector<unsigned char>(ansi.begin(), ansi.end()));
  AddStreamItem(file_name, std::move(stream), date_time, attributes,
                static_cast<std::int64_t>(ansi.size()), 0, true, false);
}

void BaseArchiver::AddStreamItem(const std::u16string& file_name,
                                 std::shared_ptr<platform::Stream> stream, std::time_t date_time,
                                 std::int32_t attributes, std::int64_t count, std::int64_t position,
                                 bool owns_stream, bool copy_to_buffer) {
  CheckOpen();
  CheckVolumeModification();
  // Progress events are switched off for a single-item add.
  progress_->enabled = false;
  BeginUpdate();
  try {
    const std::int32_t index = adder_->AddItemEntry(file_name, u"", date_time, attributes, false);
    // A negative index means AddItemEntry made no entry. The item is then left alone and the
    // update still ends normally.
    if (index >= 0) {
      DirItem& item = *medium_->directory->CDir.ItemPtr(index);
      // The caller's attributes and time are written over whatever AddItemEntry set.
      item.CentralDir.externalAttr = static_cast<std::uint32_t>(attributes);
      // The DOS value packs the time into the low 16 bits and the date into the high 16:
      // 0x5A2B6C3D gives time 0x6C3D and date 0x5A2B.
      const std::uint32_t dos_time = DosTimeOf(date_time);
      item.CentralDir.lastModTime = static_cast<std::uint16_t>(dos_time & 0xFFFF);
      item.CentralDir.lastModDate = static_cast<std::uint16_t>(dos_time >> 16);
      if (copy_to_buffer) {
        DirItemChange& change = item.EditChange();
        // The old stream is dropped and the flag cleared before the copy is made. If the copy
        // throws, the change is left without a stream rather than with one marked to be destroyed.
        change.Stream.reset();
        change.bDestroyStream = false;
        change.Stream = CopyOfStream(*stream, position, count);
        change.Position = 0;
        change.bDestroyStream = true;
      } else {
        DirItemChange& change = item.EditChange();
        change.Stream = std::move(stream);
        change.Position = static_cast<std::int32_t>(position);
        // owns_stream is true only for the memory streams built by AddFromBuffer and
        // AddFromString.
        change.bDestroyStream = owns_stream;
      }
      // The size of what the item will hold (a copied window, not the stream it came from):
      // a small window of a huge stream needs no Zip64.
      MarkSize(item,
               static_cast<std::uint64_t>(std::max<std::int64_t>(0, item.Change().Stream->Size())),
               settings_.zip64_mode);
    }
  } catch (...) {
    // On failure the update is both cancelled and ended, so its nesting level drops back before
    // the error is rethrown.
    CancelUpdate();
    EndUpdate();
    throw;
  }
  EndUpdate();
}

}  // namespace qm::archive
