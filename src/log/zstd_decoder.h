// zstd through libzstd, frame after frame (skippable frames are passed over by the library).
// A frame cannot be entered part-way (its blocks refer to the window before them and to the
// tables of earlier blocks), so the access points are the starts of frames.
#pragma once

#include <zstd.h>

#include <cstdint>

#include "log/compressed_input.h"
#include "log/stream_decoder.h"

namespace kdw {

class ZstdDecoder final : public StreamDecoder {
 public:
  explicit ZstdDecoder(int fd);
  ~ZstdDecoder() override;
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;
  bool ready() const { return d_ != nullptr; }

  int enter(const AccessPoint& point) override;
  DecodeStep step(unsigned char* out, std::size_t room) override;
  bool pointHere(AccessPoint& point) const override;

 private:
  DecodeStep failedStep(std::size_t code, std::size_t produced) const;

  CompressedInput input_;
  ZSTD_DCtx* d_;
  bool frameDone_ = true;      // the last call finished a frame (or nothing was decoded yet)
  bool frameStarted_ = false;  // a byte of the current frame was read
};

}  // namespace kdw
