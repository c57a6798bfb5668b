#include "archive/data/read/decode_stage.h"

#include <algorithm>
#include <utility>

namespace qm::archive {
namespace {

constexpr std::int64_t kOutputChunk = 0x100000;

}  // namespace

DecodeStage::DecodeStage(std::unique_ptr<StreamDecoder> decoder, ItemSink& next,
                         ItemDataEvents& events, std::int64_t progress_total)
    : decoder_(std::move(decoder)),
      next_(next),
      events_(events),
      progress_total_(progress_total),
      output_(static_cast<std::size_t>(std::min(kOutputChunk, next.Room()))) {}

bool DecodeStage::Write(std::span<std::uint8_t> data) {
  if (ended_) return true;
  std::span<const std::uint8_t> input = data;
  for (;;) {
    if (!events_.Progress(produced_, progress_total_)) return false;
    const auto room =
        static_cast<std::size_t>(std::min(static_cast<std::int64_t>(output_.size()), next_.Room()));
    std::size_t took = 0;
    std::size_t made = 0;
    const StreamDecoder::Status status =
        decoder_->Decode(input, std::span(output_).first(room), took, made);
    input = input.subspan(took);
    if (made > 0 && !next_.Write(std::span(output_.data(), made))) return false;
    produced_ += static_cast<std::int64_t>(made);
    if (status == StreamDecoder::Status::kEnded) {
      ended_ = true;
      return true;
    }
    if (status == StreamDecoder::Status::kDamaged) return false;
    // The input is through and the decoder could fill no more room: it waits for more input.
    if (input.empty() && made < room) return true;
    // A decoder that neither takes nor makes anything would never end.
    if (took == 0 && made == 0) return false;
  }
}

}  // namespace qm::archive
