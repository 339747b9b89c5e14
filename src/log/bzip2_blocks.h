// The bit-level pieces that let libbz2 read one bzip2 block on its own. A bzip2 stream is a
// header ("BZh" and the block size), blocks that each start with a 48-bit mark and their
// CRC-32, and an end mark with the CRC of the whole stream; nothing is byte-aligned but the
// header. A block needs nothing of the blocks before it, so a block start is an access point:
// the block's bits, shifted to a byte edge behind a stream header of their own and followed by
// an end mark that carries the block's CRC, are a stream of one block that libbz2 reads and
// checks as any other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/compressed_input.h"

namespace kdw {

inline constexpr std::uint64_t kBlockMark = 0x314159265359;
inline constexpr std::uint64_t kEndMark = 0x177245385090;
inline constexpr int kMarkBits = 48;
// A block's mark and CRC, or the end mark and the stream's CRC.
inline constexpr int kMarkAndCrcBits = kMarkBits + 32;

// Reads `count` (at most 57) bits at bit offset `bit` of the file, first bit highest: false
// when the file ends first or the read fails (`error` then says why, else stays 0).
bool readBits(CompressedInput& input, std::uint64_t bit, int count, std::uint64_t& value,
              int& error);

// Finds the next block mark or end mark at or after a bit offset, a block of input a step.
// A mark's bits can also occur inside a block's data (about once in 2^48 bit offsets), so a
// mark found is a candidate, proved only by the block that ends there decoding whole.
class MarkScanner {
 public:
  enum class Found { Mark, NotYet, FileEnd, Failed };

  explicit MarkScanner(int fd) : input_(fd) {}

  void start(std::uint64_t fromBit);
  // Scans on: Mark with its bit offset in `at`; NotYet after a block of input; FileEnd (`at`
  // is then the file's length in bits); Failed with the errno value in `error`.
  Found step(std::uint64_t& at, int& error);

 private:
  CompressedInput input_;
  std::uint64_t from_ = 0;      // no mark before this bit
  std::uint64_t register_ = 0;  // the last 64 bits read, the newest lowest
};

// Writes the stream of one block: its own header, the block's bits [from, to) moved to a byte
// edge, and (unless the block was cut short by the end of the file) an end mark with the
// block's CRC.
class BlockStream {
 public:
  explicit BlockStream(int fd) : input_(fd) {}

  void start(char level, std::uint64_t from, std::uint64_t to, std::uint32_t crc, bool ended);
  // The next bytes of the stream into out[0, room) (room at least 16): how many, 0 once all
  // were given, or -1 with the errno value in `error`.
  long produce(unsigned char* out, std::size_t room, int& error);
  // The bit offset in this stream where the bits after the block start.
  std::uint64_t tailBit() const { return 32 + (to_ - from_); }

 private:
  void put(std::uint64_t bits, int count);
  void flush(bool whole);

  CompressedInput input_;
  std::uint64_t from_ = 0, to_ = 0, next_ = 0;  // the block's bits; the next one to write
  std::uint32_t crc_ = 0;
  bool ended_ = false;  // the block is followed by an end mark
  bool tailWritten_ = false;
  std::uint64_t bits_ = 0;  // bits not yet written as bytes, the newest lowest
  int held_ = 0;
  unsigned char* out_ = nullptr;  // where put() writes during produce()
  std::size_t written_ = 0;
};

}  // namespace kdw
