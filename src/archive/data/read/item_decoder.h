#pragma once

#include <cstdint>
#include <string>

#include "archive/data/item_data_events.h"
#include "archive/data/read/item_lookahead.h"
#include "archive/directory/dir_item.h"
#include "platform/stream.h"

namespace qm::archive {

// What decoding one item needs to know of the archive it lies in.
struct DecodeSettings {
  // The archive is one file (not the volumes of a set): the faster inflater may go over a
  // damaged item's bytes again.
  bool single_file = true;
  // Where the central directory starts: item data never runs into it, and a damaged size is
  // cut there. Negative: not known.
  std::int64_t directory_offset = -1;
  // Tried first for an encrypted item; the events are asked for another when it fails.
  std::string password;
  // Named in the errors the decoder raises.
  std::u16string component_name;
};

// One item's bytes on their way out of an archive: archive -> decipher -> inflate, stored or
// another method's decoder -> length limit -> CRC -> output, each stage a class of this folder (the
// cipher is the encryption layer's ItemDecipher). The mirror of ItemEncoder. Events report progress
// and full disks and are asked for passwords. Stream failures pass through.
class ItemDecoder {
 public:
  ItemDecoder(DecodeSettings settings, ItemDataEvents& events)
      : settings_(std::move(settings)), events_(events) {}

  // Decodes the item whose local header `archive` is positioned at into `out`. Count 0: the
  // whole item, size and CRC checked. Count above 0: only enough to cover the window
  // [start_position, start_position + count), unchecked, `out` positioned at the window's
  // first byte. False for damaged data, a wrong size or CRC, a cancel, or a password the
  // events would not give. `kLocalHeaderMissing` where the item's offset leads to no local
  // header, `kUnsupportedMethod` for a method this build cannot decode (named in the
  // message). `lookahead`: a loop's reading ahead, whose worker may have inflated the item
  // already.
  bool Decode(platform::Stream& archive, platform::Stream& out, std::int64_t start_position,
              std::int32_t count, const DirItem& item, ItemLookahead* lookahead = nullptr);

 private:
  DecodeSettings settings_;
  ItemDataEvents& events_;
};

}  // namespace qm::archive
