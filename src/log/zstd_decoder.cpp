#include "log/zstd_decoder.h"

#include <zstd_errors.h>

#include <cerrno>

namespace kdw {
namespace {

// 2^25: a 32 MiB window at most, within the decoders' memory limit.
constexpr int kWindowLogMost = 25;

}  // namespace

ZstdDecoder::ZstdDecoder(int fd) : input_(fd), d_(ZSTD_createDCtx()) {
  if (d_ && ZSTD_isError(ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, kWindowLogMost))) {
    ZSTD_freeDCtx(d_);
    d_ = nullptr;
  }
}

ZstdDecoder::~ZstdDecoder() { ZSTD_freeDCtx(d_); }

int ZstdDecoder::enter(const AccessPoint& point) {
  input_.seek(point.bit / 8);
  frameDone_ = true;
  frameStarted_ = false;
  return ZSTD_isError(ZSTD_DCtx_reset(d_, ZSTD_reset_session_only)) ? ENOMEM : 0;
}

DecodeStep ZstdDecoder::step(unsigned char* out, std::size_t room) {
  bool atEnd = false;
  if (input_.held() == 0) {
    int error = 0;
    const long got = input_.fill(error);
    if (got < 0) return DecodeStep::failed(error);
    atEnd = got == 0;
  }
  // The end of the file after a whole frame is the end of the archive.
  if (atEnd && frameDone_) return DecodeStep::end();
  ZSTD_inBuffer in{input_.data(), input_.held(), 0};
  ZSTD_outBuffer to{out, room, 0};
  const std::size_t ret = ZSTD_decompressStream(d_, &to, &in);
  input_.consume(in.pos);
  if (ZSTD_isError(ret)) return failedStep(ret, to.pos);
  frameStarted_ = frameStarted_ || in.pos > 0;
  // 0: a frame is decoded and flushed; the next byte starts another frame.
  frameDone_ = ret == 0;
  if (frameDone_) frameStarted_ = false;
  if (atEnd && to.pos == 0 && !frameDone_) return DecodeStep::damaged(kCutShort);
  return DecodeStep::more(to.pos);
}

DecodeStep ZstdDecoder::failedStep(std::size_t code, std::size_t produced) const {
  switch (ZSTD_getErrorCode(code)) {
    case ZSTD_error_memory_allocation: return DecodeStep::failed(ENOMEM);
    case ZSTD_error_checksum_wrong: return DecodeStep::damaged(kBadChecksum, produced);
    case ZSTD_error_frameParameter_windowTooLarge: return DecodeStep::damaged(kTooLarge, produced);
    case ZSTD_error_frameParameter_unsupported: return DecodeStep::damaged(kUnsupported, produced);
    // What follows a whole frame is no frame.
    case ZSTD_error_prefix_unknown:
      return DecodeStep::damaged(frameStarted_ ? kCorrupt : kGarbage, produced);
    default: return DecodeStep::damaged(kCorrupt, produced);
  }
}

bool ZstdDecoder::pointHere(AccessPoint& point) const {
  if (!frameDone_) return false;
  point.fresh = true;
  point.bit = input_.offset() * 8;
  return true;
}

}  // namespace kdw
