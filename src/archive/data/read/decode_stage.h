#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "archive/data/codecs/stream_decoder.h"
#include "archive/data/item_data_events.h"
#include "archive/data/item_sink.h"

namespace qm::archive {

// Decodes an item's data by a method other than deflate (bzip2, LZMA, XZ, Zstd, Deflate64)
// and passes what it makes on, as InflateStage does for deflate: progress is told before
// every decoding step, as the bytes made so far of `progress_total`, and no step makes more
// than the room further down, so a bomb costs neither memory nor disk.
class DecodeStage final : public ItemSink {
 public:
  DecodeStage(std::unique_ptr<StreamDecoder> decoder, ItemSink& next, ItemDataEvents& events,
              std::int64_t progress_total);

  // False for damaged data (what was decoded before it has been passed on), a cancel, or a
  // stop further down.
  bool Write(std::span<std::uint8_t> data) override;
  bool Ended() const override { return ended_; }

 private:
  std::unique_ptr<StreamDecoder> decoder_;
  ItemSink& next_;
  ItemDataEvents& events_;
  std::int64_t progress_total_;
  std::vector<std::uint8_t> output_;
  std::int64_t produced_ = 0;
  bool ended_ = false;
};

}  // namespace qm::archive
