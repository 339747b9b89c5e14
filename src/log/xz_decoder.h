// xz through liblzma, stream after stream. An xz stream cannot be entered part-way without
// its dictionary (8 MiB at the default level), so its access points are the starts of
// streams: a read behind the decoder decodes again from the start of its stream, and the
// source's ring spares that for a read a little behind.
#pragma once

#include <lzma.h>

#include <cstdint>

#include "log/compressed_input.h"
#include "log/stream_decoder.h"

namespace kdw {

class XzDecoder final : public StreamDecoder {
 public:
  explicit XzDecoder(int fd);
  ~XzDecoder() override;
  XzDecoder(const XzDecoder&) = delete;
  XzDecoder& operator=(const XzDecoder&) = delete;

  int enter(const AccessPoint& point) override;
  DecodeStep step(unsigned char* out, std::size_t room) override;
  bool pointHere(AccessPoint& point) const override;

 private:
  DecodeStep streamStep(unsigned char* out, std::size_t room);
  DecodeStep betweenStep();
  int startStream();

  CompressedInput input_;
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool between_ = false;           // a stream ended: padding, another stream, or the end
  std::uint64_t streamStart_ = 0;  // the byte offset of the stream being decoded
  bool boundary_ = false;          // the last step put the decoder at a stream's start
};

}  // namespace kdw
