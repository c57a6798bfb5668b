#include "archive/data/codecs/deflate64_decoder.h"

#include <algorithm>

namespace qm::archive {
namespace {

constexpr std::uint32_t kWindowSize = 0x10000;
constexpr std::uint32_t kWindowMask = kWindowSize - 1;
constexpr int kMaxBits = 15;
constexpr int kNeedsInput = -1;
constexpr int kInvalid = -2;

// Lengths of codes 257 to 285 and distances of codes 0 to 31: base and extra bits. Code 285
// and distance codes 30 and 31 are where Deflate64 departs from deflate.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint32_t, 32> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                         4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block gives the code lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Builds the canonical code of `lengths`. False when the lengths over-subscribe the code
// space (no prefix code has them); an incomplete code is allowed, and a bit sequence that
// reaches no symbol is found damaged when it is read.
bool Build(Deflate64Decoder::Huffman& code, std::span<const std::uint8_t> lengths) {
  code.count.fill(0);
  for (const std::uint8_t length : lengths) ++code.count[length];
  code.count[0] = 0;
  int left = 1;
  for (int length = 1; length <= kMaxBits; ++length) {
    left <<= 1;
    left -= code.count[static_cast<std::size_t>(length)];
    if (left < 0) return false;
  }
  std::array<std::uint16_t, kMaxBits + 2> offsets{};
  for (int length = 1; length < kMaxBits; ++length) {
    offsets[static_cast<std::size_t>(length) + 1] = static_cast<std::uint16_t>(
        offsets[static_cast<std::size_t>(length)] + code.count[static_cast<std::size_t>(length)]);
  }
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) {
      code.symbol[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
  }
  return true;
}

}  // namespace

Deflate64Decoder::Deflate64Decoder() : window_(kWindowSize) {}

bool Deflate64Decoder::Bits(int count, std::uint32_t& value) {
  while (bit_count_ < count) {
    if (position_ >= input_.size()) return false;
    bit_buffer_ |= static_cast<std::uint32_t>(input_[position_++]) << bit_count_;
    bit_count_ += 8;
  }
  value = bit_buffer_ & ((1u << count) - 1);
  bit_buffer_ >>= count;
  bit_count_ -= count;
  return true;
}

// Codes are packed starting with their most significant bit: one bit at a time, the code so
// far is compared with the range of codes of that length.
int Deflate64Decoder::DecodeSymbol(const Huffman& code) {
  int value = 0;
  int first = 0;
  int index = 0;
  for (int length = 1; length <= kMaxBits; ++length) {
    std::uint32_t bit = 0;
    if (!Bits(1, bit)) return kNeedsInput;
    value |= static_cast<int>(bit);
    const int count = code.count[static_cast<std::size_t>(length)];
    if (value - count < first) return code.symbol[static_cast<std::size_t>(index + value - first)];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return kInvalid;
}

Deflate64Decoder::Read Deflate64Decoder::BlockHeader() {
  std::uint32_t header = 0;
  if (!Bits(3, header)) return Read::kNeedsInput;
  last_block_ = (header & 1) != 0;
  switch (header >> 1) {
    case 0: {
      // Stored: the rest of the byte in hand is padding, then the length and its complement.
      bit_buffer_ = 0;
      bit_count_ = 0;
      std::uint32_t length = 0;
      std::uint32_t complement = 0;
      if (!Bits(16, length) || !Bits(16, complement)) return Read::kNeedsInput;
      if (length != (~complement & 0xFFFF)) return Read::kDamaged;
      stored_left_ = length;
      state_ = State::kStored;
      return Read::kDone;
    }
    case 1: {
      std::array<std::uint8_t, 288> lengths{};
      std::fill(lengths.begin(), lengths.begin() + 144, 8);
      std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
      std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
      std::fill(lengths.begin() + 280, lengths.end(), 8);
      Build(literals_, lengths);
      const std::array<std::uint8_t, 32> distances = [] {
        std::array<std::uint8_t, 32> all{};
        all.fill(5);
        return all;
      }();
      Build(distances_, distances);
      state_ = State::kCodes;
      return Read::kDone;
    }
    case 2: {
      const Read read = DynamicTables();
      if (read == Read::kDone) state_ = State::kCodes;
      return read;
    }
    default:
      return Read::kDamaged;
  }
}

Deflate64Decoder::Read Deflate64Decoder::DynamicTables() {
  std::uint32_t literal_count = 0;
  std::uint32_t distance_count = 0;
  std::uint32_t length_count = 0;
  if (!Bits(5, literal_count) || !Bits(5, distance_count) || !Bits(4, length_count)) {
    return Read::kNeedsInput;
  }
  literal_count += 257;
  distance_count += 1;
  length_count += 4;
  if (literal_count > 286) return Read::kDamaged;

  std::array<std::uint8_t, 19> code_lengths{};
  for (std::uint32_t i = 0; i < length_count; ++i) {
    std::uint32_t length = 0;
    if (!Bits(3, length)) return Read::kNeedsInput;
    code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
  }
  Huffman length_code;
  if (!Build(length_code, code_lengths)) return Read::kDamaged;

  std::array<std::uint8_t, 286 + 32> lengths{};
  const std::uint32_t total = literal_count + distance_count;
  for (std::uint32_t at = 0; at < total;) {
    const int symbol = DecodeSymbol(length_code);
    if (symbol == kNeedsInput) return Read::kNeedsInput;
    if (symbol < 0) return Read::kDamaged;
    if (symbol < 16) {
      lengths[at++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t repeated = 0;
    std::uint32_t times = 0;
    if (symbol == 16) {
      if (at == 0) return Read::kDamaged;
      repeated = lengths[at - 1];
      if (!Bits(2, times)) return Read::kNeedsInput;
      times += 3;
    } else if (symbol == 17) {
      if (!Bits(3, times)) return Read::kNeedsInput;
      times += 3;
    } else {
      if (!Bits(7, times)) return Read::kNeedsInput;
      times += 11;
    }
    if (at + times > total) return Read::kDamaged;
    std::fill_n(lengths.begin() + at, times, repeated);
    at += times;
  }
  // Without a code for the end of the block the block could never end.
  if (lengths[256] == 0) return Read::kDamaged;
  const std::span<const std::uint8_t> all(lengths.data(), total);
  if (!Build(literals_, all.first(literal_count)) ||
      !Build(distances_, all.subspan(literal_count))) {
    return Read::kDamaged;
  }
  return Read::kDone;
}

// One literal, the block's end, or a length and distance (then copy_left_ is set).
// A symbol, or a block's header and tables, is read whole or not at all: when the input ends
// inside it, the reading position goes back to its start and the input is kept for the next call.
Deflate64Decoder::Read Deflate64Decoder::Whole(Read (Deflate64Decoder::*part)()) {
  const std::size_t position = position_;
  const std::uint32_t bits = bit_buffer_;
  const int bit_count = bit_count_;
  const Read read = (this->*part)();
  if (read == Read::kNeedsInput) {
    position_ = position;
    bit_buffer_ = bits;
    bit_count_ = bit_count;
  }
  return read;
}

Deflate64Decoder::Read Deflate64Decoder::NextSymbol() {
  const int symbol = DecodeSymbol(literals_);
  if (symbol == kNeedsInput) return Read::kNeedsInput;
  if (symbol < 0 || symbol > 285) return Read::kDamaged;
  if (symbol < 256) {
    copy_left_ = 1;
    copy_distance_ = 0;  // a literal: the byte itself waits in literal_
    literal_ = static_cast<std::uint8_t>(symbol);
    return Read::kDone;
  }
  if (symbol == 256) {
    state_ = last_block_ ? State::kEnded : State::kBlockHeader;
    return Read::kDone;
  }
  const auto code = static_cast<std::size_t>(symbol - 257);
  std::uint32_t extra = 0;
  if (!Bits(kLengthExtra[code], extra)) return Read::kNeedsInput;
  const std::uint32_t length = kLengthBase[code] + extra;
  const int distance_symbol = DecodeSymbol(distances_);
  if (distance_symbol == kNeedsInput) return Read::kNeedsInput;
  if (distance_symbol < 0) return Read::kDamaged;
  const auto distance_code = static_cast<std::size_t>(distance_symbol);
  if (!Bits(kDistanceExtra[distance_code], extra)) return Read::kNeedsInput;
  const std::uint32_t distance = kDistanceBase[distance_code] + extra;
  // Nothing before the first byte; the window holds no more than 64 KiB.
  if (distance > total_out_ || distance > kWindowSize) return Read::kDamaged;
  copy_left_ = length;
  copy_distance_ = distance;
  return Read::kDone;
}

void Deflate64Decoder::Put(std::uint8_t byte, std::span<std::uint8_t> output, std::size_t& made) {
  output[made++] = byte;
  window_[static_cast<std::size_t>(total_out_ & kWindowMask)] = byte;
  ++total_out_;
}

StreamDecoder::Status Deflate64Decoder::Decode(std::span<const std::uint8_t> input,
                                               std::span<std::uint8_t> output, std::size_t& took,
                                               std::size_t& made) {
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(position_));
  position_ = 0;
  input_.insert(input_.end(), input.begin(), input.end());
  took = input.size();
  made = 0;
  for (;;) {
    switch (state_) {
      case State::kEnded:
        return Status::kEnded;
      case State::kDamaged:
        return Status::kDamaged;
      case State::kBlockHeader:
      case State::kCodes: {
        // A copy part way goes on first; then symbols while there is room.
        while (made < output.size()) {
          if (copy_left_ > 0) {
            const std::uint8_t byte = copy_distance_ == 0
                                          ? literal_
                                          : window_[static_cast<std::size_t>(
                                                (total_out_ - copy_distance_) & kWindowMask)];
            Put(byte, output, made);
            --copy_left_;
            continue;
          }
          if (state_ != State::kCodes) break;
          const Read read = Whole(&Deflate64Decoder::NextSymbol);
          if (read == Read::kNeedsInput) return Status::kGoing;
          if (read == Read::kDamaged) {
            state_ = State::kDamaged;
            return Status::kDamaged;
          }
        }
        if (copy_left_ > 0 || state_ == State::kCodes) return Status::kGoing;
        if (state_ != State::kBlockHeader) break;
        const Read read = Whole(&Deflate64Decoder::BlockHeader);
        if (read == Read::kNeedsInput) return Status::kGoing;
        if (read == Read::kDamaged) {
          state_ = State::kDamaged;
          return Status::kDamaged;
        }
        break;
      }
      case State::kStored: {
        while (stored_left_ > 0 && made < output.size() && position_ < input_.size()) {
          Put(input_[position_++], output, made);
          --stored_left_;
        }
        if (stored_left_ > 0) return Status::kGoing;
        state_ = last_block_ ? State::kEnded : State::kBlockHeader;
        break;
      }
    }
  }
}

}  // namespace qm::archive
