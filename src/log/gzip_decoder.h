// gzip (RFC 1952) through zlib, members one after another. From a member's start zlib reads
// the header and checks the trailer itself; an access point inside a member is a deflate
// block's start, entered the zran way: raw inflate primed with the bits of the byte it starts
// in and the 32 KiB window before it; the member's CRC-32 so far, kept with the point, lets
// its trailer be checked all the same.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "log/compressed_input.h"
#include "log/stream_decoder.h"

namespace kdw {

class GzipDecoder final : public StreamDecoder {
 public:
  static constexpr std::size_t kWindow = std::size_t{32} * 1024;

  explicit GzipDecoder(int fd);
  ~GzipDecoder() override;
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;
  // zlib could set up its state.
  bool ready() const { return ready_; }

  std::size_t windowWanted() const override { return kWindow; }
  int enter(const AccessPoint& point) override;
  DecodeStep step(unsigned char* out, std::size_t room) override;
  bool pointHere(AccessPoint& point) const override;

 private:
  enum class Stage {
    Member,   // gzip mode from the member's header: zlib checks the trailer
    Inside,   // raw inflate from a point inside a member
    Trailer,  // after raw inflate: the member's CRC-32 and length
    Between,  // after a member: another one, or the end
  };

  DecodeStep inflateStep(unsigned char* out, std::size_t room);
  DecodeStep inflateFailed(int ret, std::size_t produced, bool atEnd) const;
  DecodeStep trailerStep();
  DecodeStep betweenStep();

  CompressedInput input_;
  z_stream z_{};
  bool ready_ = false;
  Stage stage_ = Stage::Member;
  std::uint64_t memberStart_ = 0;  // the byte offset of the member's header
  std::uint64_t memberOut_ = 0;    // the member's bytes decoded so far
  std::uint32_t crc_ = 0;          // Inside: the member's CRC-32 so far
  bool boundary_ = false;          // the last step ended where a deflate block ends
};

}  // namespace kdw
