/*
 * Handles bits that start anywhere within a byte: reads a field at a bit offset, searches the file
 * for the next mark, and rewrites a block's bits as whole bytes. Scanner and writer both keep
 * their place between calls, the one in a shift register, the other in a short queue of bits
 * drained eight at a time. Their start() resets that state and seeks the input, so it comes before
 * the first step() or produce().
 */
#include "log/bzip2_blocks.h"

#include <algorithm>

namespace kdw {
namespace {

constexpr std::uint64_t mask(int count) {
  return count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
}

}  // namespace

bool readBits(CompressedInput& input, std::uint64_t bit, int count, std::uint64_t& value,
              int& error) {
  // For bit 13 and count 48, skip is 5, 7 bytes give a 56-bit word, and shifting it right by 3
  // drops what follows the field.
  const int skip = int(bit % 8);
  const std::size_t bytes = std::size_t(skip + count + 7) / 8;
  input.seek(bit / 8);
  if (!input.hold(bytes, error)) return false;
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < bytes; ++i) word = word << 8 | input.data()[i];
  value = (word >> (bytes * 8 - std::size_t(skip + count))) & mask(count);
  return true;
}

void MarkScanner::start(std::uint64_t fromBit) {
  from_ = fromBit;
  register_ = 0;
  input_.seek(fromBit / 8);
}

MarkScanner::Found MarkScanner::step(std::uint64_t& at, int& error) {
  if (input_.held() == 0) {
    const long got = input_.fill(error);
    if (got < 0) return Found::Failed;
    if (got == 0) {
      at = input_.offset() * 8;
      return Found::FileEnd;
    }
  }
  const unsigned char* data = input_.data();
  const std::size_t held = input_.held();
  std::uint64_t end = input_.offset() * 8;  // the bit after the register's newest bit
  for (std::size_t i = 0; i < held; ++i) {
    register_ = register_ << 8 | data[i];
    end += 8;
    // The marks that end in this byte, the earliest first.
    for (std::uint64_t shift = 8; shift-- > 0;) {
      // Fewer bits than this have gone by since the file's start, and the unsigned subtraction
      // below would wrap.
      if (end < kMarkBits + shift) continue;
      const std::uint64_t bit = end - kMarkBits - shift;
      const std::uint64_t bits = (register_ >> shift) & mask(kMarkBits);
      if (bit >= from_ && (bits == kBlockMark || bits == kEndMark)) {
        at = bit;
        return Found::Mark;
      }
    }
  }
  // The register outlives the consumed bytes, so a mark split between two fills is still found.
  input_.consume(held);
  return Found::NotYet;
}

void BlockStream::start(char level, std::uint64_t from, std::uint64_t to, std::uint32_t crc,
                        bool ended) {
  from_ = next_ = from;
  to_ = to;
  crc_ = crc;
  ended_ = ended;
  tailWritten_ = false;
  input_.seek(from / 8);
  bits_ = std::uint64_t('B') << 24 | std::uint64_t('Z') << 16 | std::uint64_t('h') << 8 |
          std::uint64_t(static_cast<unsigned char>(level));
  held_ = 32;
}

// At most 7 bits wait here after a flush, so even a 48-bit mark fits in the word.
void BlockStream::put(std::uint64_t bits, int count) {
  bits_ = (bits_ << count) | (bits & mask(count));
  held_ += count;
}

void BlockStream::flush(bool whole) {
  while (held_ >= 8) {
    out_[written_++] = static_cast<unsigned char>(bits_ >> (held_ - 8));
    held_ -= 8;
  }
  // The stream ends on a byte edge: the last bits are padded with zeros.
  if (whole && held_ > 0) {
    out_[written_++] = static_cast<unsigned char>(bits_ << (8 - held_));
    held_ = 0;
  }
  bits_ &= mask(held_);
}

long BlockStream::produce(unsigned char* out, std::size_t room, int& error) {
  out_ = out;
  written_ = 0;
  flush(false);
  while (next_ < to_ && written_ + 8 <= room) {
    if (input_.held() == 0) {
      const long got = input_.fill(error);
      if (got < 0) return -1;
      // The file is shorter than it was when the block was found: what is there is all.
      if (got == 0) to_ = next_;
      if (got == 0) break;
    }
    const int skip = int(next_ % 8);
    const int take = int(std::min<std::uint64_t>(std::uint64_t(8 - skip), to_ - next_));
    put(std::uint64_t(input_.data()[0]) >> (8 - skip - take), take);
    next_ += std::uint64_t(take);
    // A byte the block ends inside stays held.
    if (next_ % 8 == 0) input_.consume(1);
    flush(false);
  }
  // The tail takes at most 11 bytes (7 + 48 + 32 bits); without room it waits for the next call.
  if (next_ >= to_ && !tailWritten_ && written_ + 16 <= room) {
    if (ended_) {
      put(kEndMark, kMarkBits);
      flush(false);
      put(crc_, 32);
    }
    flush(true);
    tailWritten_ = true;
  }
  return long(written_);
}

}  // namespace kdw
