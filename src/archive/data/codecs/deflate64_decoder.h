#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/data/codecs/stream_decoder.h"

namespace qm::archive {

// Deflate64 (method 9), the variant of deflate that Windows' own compressed folders write for
// large files: a 64 KiB window instead of 32 KiB, length code 285 with 16 extra bits over a
// base of 3 instead of the fixed length 258, and distance codes 30 and 31 (14 extra bits) for
// the farther half of the window. No library that the build can rely on decodes it.
//
// It takes all of the input it is given and keeps what it has not decoded yet, so that a
// symbol or a block's tables split across two pieces of input are read once both are there.
class Deflate64Decoder final : public StreamDecoder {
 public:
  Deflate64Decoder();

  Status Decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                std::size_t& took, std::size_t& made) override;

  // A canonical Huffman code: how many codes there are of each length, and the symbols in
  // code order.
  struct Huffman {
    std::array<std::uint16_t, 16> count{};
    std::array<std::uint16_t, 288> symbol{};
  };

 private:
  enum class State { kBlockHeader, kStored, kCodes, kEnded, kDamaged };
  // What reading a part of the stream came to.
  enum class Read { kDone, kNeedsInput, kDamaged };

  bool Bits(int count, std::uint32_t& value);
  int DecodeSymbol(const Huffman& code);
  Read BlockHeader();
  Read DynamicTables();
  Read NextSymbol();
  Read Whole(Read (Deflate64Decoder::*part)());
  void Put(std::uint8_t byte, std::span<std::uint8_t> output, std::size_t& made);

  State state_ = State::kBlockHeader;
  bool last_block_ = false;
  // The input kept and how far it has been read: whole bytes, and the bits of the byte in hand.
  std::vector<std::uint8_t> input_;
  std::size_t position_ = 0;
  std::uint32_t bit_buffer_ = 0;
  int bit_count_ = 0;
  // The last 64 KiB of output, for the copies.
  std::vector<std::uint8_t> window_;
  std::uint64_t total_out_ = 0;
  Huffman literals_;
  Huffman distances_;
  // A copy or stored block part way: what is left of it. A literal is a copy of one byte
  // with distance 0, the byte in literal_.
  std::uint32_t copy_left_ = 0;
  std::uint32_t copy_distance_ = 0;
  std::uint8_t literal_ = 0;
  std::uint32_t stored_left_ = 0;
};

}  // namespace qm::archive
