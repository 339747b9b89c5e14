// The archive's bytes for a decoder: read with pread (EINTR retried) into a buffer of its own,
// from any offset, so that a decoder can be set down anywhere in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kdw {

class CompressedInput {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

  explicit CompressedInput(int fd);

  // The next byte to hand out is the file's byte `offset`; drops what is held.
  void seek(std::uint64_t offset);
  // The file offset of the next byte to hand out.
  std::uint64_t offset() const { return base_ + begin_; }

  const unsigned char* data() const { return block_.get() + begin_; }
  std::size_t held() const { return end_ - begin_; }
  void consume(std::size_t n) { begin_ += n; }

  // Reads more after what is held (moving that to the front): the bytes added, 0 at the end
  // of the file (or with the block full), or -1 with the errno value in `error`.
  long fill(int& error);
  // Holds at least n bytes (n up to kBlockSize), reading as needed: false when the file ends
  // first or a read fails (`error` then says why, else stays 0).
  bool hold(std::size_t n, int& error);

 private:
  int fd_;
  std::unique_ptr<unsigned char[]> block_;
  std::uint64_t base_ = 0;  // the file offset of block_[0]
  std::size_t begin_ = 0;   // the held bytes: [begin_, end_)
  std::size_t end_ = 0;
};

}  // namespace kdw
