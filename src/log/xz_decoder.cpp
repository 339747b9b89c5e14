/*
 * Decodes xz streams one after another through a single lzma_stream, switching between two states.
 * While between_ is false a step runs liblzma over the input held; a stream's end sets between_,
 * and later steps skip zero padding, look for the next stream's magic and set liblzma up again.
 * enter must come before the first step, and pointHere offers a point only right after such a
 * restart.
 */
#include "log/xz_decoder.h"

#include <cerrno>
#include <cstring>

namespace kdw {
namespace {

constexpr unsigned char kStreamMagic[6] = {0xfd, '7', 'z', 'X', 'Z', 0x00};

}  // namespace

XzDecoder::XzDecoder(int fd) : input_(fd) {}

XzDecoder::~XzDecoder() { lzma_end(&s_); }

int XzDecoder::startStream() {
  // No LZMA_CONCATENATED: each stream's end comes back here, where a point can be taken.
  const lzma_ret ret = lzma_stream_decoder(&s_, kDecoderMemoryLimit, 0);
  return ret == LZMA_OK ? 0 : ENOMEM;
}

int XzDecoder::enter(const AccessPoint& point) {
  streamStart_ = point.bit / 8;
  input_.seek(streamStart_);
  between_ = false;
  boundary_ = false;
  return startStream();
}

DecodeStep XzDecoder::step(unsigned char* out, std::size_t room) {
  return between_ ? betweenStep() : streamStep(out, room);
}

DecodeStep XzDecoder::streamStep(unsigned char* out, std::size_t room) {
  boundary_ = false;
  bool atEnd = false;
  // Leftover input is used up before the file is read again, so atEnd is set only when nothing is
  // held and nothing more came.
  if (input_.held() == 0) {
    int error = 0;
    const long got = input_.fill(error);
    if (got < 0) return DecodeStep::failed(error);
    atEnd = got == 0;
  }
  s_.next_in = input_.data();
  s_.avail_in = input_.held();
  s_.next_out = out;
  s_.avail_out = room;
  const lzma_ret ret = lzma_code(&s_, atEnd ? LZMA_FINISH : LZMA_RUN);
  // Drops just what liblzma took: with 4096 bytes held and avail_in left at 96, 4000 go, and the
  // 96 may be padding or the next stream.
  input_.consume(input_.held() - s_.avail_in);
  const std::size_t produced = room - s_.avail_out;
  switch (ret) {
    case LZMA_OK:
      // At the end of the file a stream that makes no more progress is cut short.
      return atEnd && produced == 0 ? DecodeStep::damaged(kCutShort) : DecodeStep::more(produced);
    case LZMA_STREAM_END: between_ = true; return DecodeStep::more(produced);
    case LZMA_BUF_ERROR: return DecodeStep::damaged(kCutShort, produced);
    case LZMA_MEM_ERROR: return DecodeStep::failed(ENOMEM);
    case LZMA_MEMLIMIT_ERROR: return DecodeStep::damaged(kTooLarge, produced);
    case LZMA_OPTIONS_ERROR: return DecodeStep::damaged(kUnsupported, produced);
    default: return DecodeStep::damaged(kCorruptOrBadChecksum, produced);
  }
}

DecodeStep XzDecoder::betweenStep() {
  int error = 0;
  if (!input_.hold(1, error)) return error ? DecodeStep::failed(error) : DecodeStep::end();
  // Stream padding: zero bytes between and after streams, a block of them a step.
  const unsigned char* data = input_.data();
  std::size_t zeros = 0;
  while (zeros < input_.held() && data[zeros] == 0) ++zeros;
  input_.consume(zeros);
  // Everything held was padding; between_ stays set, so the next step reads on or finds the end.
  if (input_.held() == 0) return DecodeStep::more(0);
  // A false result without an error means the file ended within the six bytes, which the length
  // test below reports as garbage.
  if (!input_.hold(sizeof kStreamMagic, error) && error) return DecodeStep::failed(error);
  if (input_.held() < sizeof kStreamMagic ||
      std::memcmp(input_.data(), kStreamMagic, sizeof kStreamMagic) != 0)
    return DecodeStep::damaged(kGarbage);
  if (const int failed = startStream()) return DecodeStep::failed(failed);
  // The magic was only looked at, not consumed, so this offset is the stream's first byte and
  // liblzma still gets its whole header.
  streamStart_ = input_.offset();
  between_ = false;
  boundary_ = true;
  return DecodeStep::more(0);
}

bool XzDecoder::pointHere(AccessPoint& point) const {
  if (!boundary_) return false;
  point.fresh = true;
  point.bit = streamStart_ * 8;
  return true;
}

}  // namespace kdw
