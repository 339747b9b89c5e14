/*
 * Decodes a gzip file piece by piece through zlib and can start again in the middle of a member.
 * enter() places the input and zlib at an access point, and step() then does one unit of work for
 * the current stage: inflating, checking a trailer or looking for another member. Entered at a
 * header, zlib checks the trailer itself; entered inside a member, raw inflate checks nothing, so
 * the CRC and length are carried here. pointHere() describes a place to re-enter, and holds only
 * for the state the last step left.
 */
#include "log/gzip_decoder.h"

#include <cerrno>

namespace kdw {
namespace {

// zlib's window bits: 15 with 16 added reads the gzip wrapper, negative reads raw deflate.
constexpr int kGzipMode = 15 + 16;
constexpr int kRawMode = -15;

std::uint32_t littleEndian32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

}  // namespace

GzipDecoder::GzipDecoder(int fd) : input_(fd) { ready_ = inflateInit2(&z_, kGzipMode) == Z_OK; }

GzipDecoder::~GzipDecoder() {
  if (ready_) inflateEnd(&z_);
}

int GzipDecoder::enter(const AccessPoint& point) {
  boundary_ = false;
  memberOut_ = point.memberOut;
  if (point.fresh) {
    memberStart_ = point.bit / 8;
    input_.seek(memberStart_);
    stage_ = Stage::Member;
    return inflateReset2(&z_, kGzipMode) == Z_OK ? 0 : ENOMEM;
  }
  if (inflateReset2(&z_, kRawMode) != Z_OK) return ENOMEM;
  // The point starts `bits` bits before the end of a byte: those go in first.
  const std::uint64_t next = (point.bit + 7) / 8;
  // For point.bit 83, next is 11 and bits is 5: reading resumes at byte 10, whose upper five bits
  // are primed by shifting it right by 3, and byte 11 follows whole.
  const int bits = int(next * 8 - point.bit);
  input_.seek(bits > 0 ? next - 1 : next);
  if (bits > 0) {
    int error = 0;
    // A point past the end: the archive is no longer the one that was read.
    if (!input_.hold(1, error)) return error ? error : EIO;
    inflatePrime(&z_, bits, input_.data()[0] >> (8 - bits));
    input_.consume(1);
  }
  if (inflateSetDictionary(&z_, point.window.data(), uInt(point.window.size())) != Z_OK)
    return EINVAL;
  // Raw inflate keeps no CRC of the output, so the sum goes on from the value saved with the
  // point.
  crc_ = point.check;
  stage_ = Stage::Inside;
  return 0;
}

DecodeStep GzipDecoder::step(unsigned char* out, std::size_t room) {
  switch (stage_) {
    case Stage::Member:
    case Stage::Inside: return inflateStep(out, room);
    case Stage::Trailer: return trailerStep();
    case Stage::Between: return betweenStep();
  }
  return DecodeStep::damaged(kCorrupt);
}

DecodeStep GzipDecoder::inflateStep(unsigned char* out, std::size_t room) {
  bool atEnd = false;
  if (input_.held() == 0) {
    int error = 0;
    const long got = input_.fill(error);
    if (got < 0) return DecodeStep::failed(error);
    atEnd = got == 0;
  }
  z_.next_in = const_cast<Bytef*>(input_.data());
  z_.avail_in = uInt(input_.held());
  z_.next_out = out;
  z_.avail_out = uInt(room);
  // Z_BLOCK stops at every deflate block's end, where a point can be taken.
  const int ret = inflate(&z_, Z_BLOCK);
  // What zlib left unread stays held for the next step, and the offset stays exact, which
  // pointHere() relies on.
  input_.consume(input_.held() - z_.avail_in);
  const std::size_t produced = room - z_.avail_out;
  memberOut_ += produced;
  if (stage_ == Stage::Inside) crc_ = crc32(crc_, out, uInt(produced));
  // 128 marks a stop after a block or the gzip header, 64 the last block; after that one comes the
  // trailer, where raw inflate could not resume.
  boundary_ = ret == Z_OK && (z_.data_type & 128) != 0 && (z_.data_type & 64) == 0;
  if (ret == Z_OK) return DecodeStep::more(produced);
  if (ret == Z_STREAM_END) {
    stage_ = stage_ == Stage::Member ? Stage::Between : Stage::Trailer;
    return DecodeStep::more(produced);
  }
  return inflateFailed(ret, produced, atEnd);
}

DecodeStep GzipDecoder::inflateFailed(int ret, std::size_t produced, bool atEnd) const {
  if (ret == Z_MEM_ERROR) return DecodeStep::failed(ENOMEM);
  // No progress: only the end of the file stops a stream that is not finished.
  if (ret == Z_BUF_ERROR)
    return atEnd ? DecodeStep::damaged(kCutShort, produced) : DecodeStep::more(produced);
  // zlib names a trailer that does not match "incorrect data check" or "incorrect length check".
  const std::string_view message = z_.msg ? z_.msg : "";
  const bool check = message.ends_with("data check") || message.ends_with("length check");
  return DecodeStep::damaged(check ? kBadChecksum : kCorrupt, produced);
}

DecodeStep GzipDecoder::trailerStep() {
  int error = 0;
  if (!input_.hold(8, error))
    return error ? DecodeStep::failed(error) : DecodeStep::damaged(kCutShort);
  // gzip stores the length modulo 2^32, hence the cast: a member of 5368709120 bytes has
  // 1073741824 in its trailer.
  const bool matches = littleEndian32(input_.data()) == crc_ &&
                       littleEndian32(input_.data() + 4) == std::uint32_t(memberOut_);
  input_.consume(8);
  if (!matches) return DecodeStep::damaged(kBadChecksum);
  stage_ = Stage::Between;
  return DecodeStep::more(0);
}

DecodeStep GzipDecoder::betweenStep() {
  int error = 0;
  if (!input_.hold(1, error)) return error ? DecodeStep::failed(error) : DecodeStep::end();
  // A single leftover byte is no read error; it falls through to the next test and counts as
  // garbage.
  if (!input_.hold(2, error) && error) return DecodeStep::failed(error);
  if (input_.held() < 2 || input_.data()[0] != 0x1f || input_.data()[1] != 0x8b)
    return DecodeStep::damaged(kGarbage);
  if (inflateReset2(&z_, kGzipMode) != Z_OK) return DecodeStep::failed(ENOMEM);
  // The two magic bytes are only held, not consumed, so this offset is the header's first byte.
  memberStart_ = input_.offset();
  memberOut_ = 0;
  stage_ = Stage::Member;
  boundary_ = true;
  return DecodeStep::more(0);
}

bool GzipDecoder::pointHere(AccessPoint& point) const {
  if (!boundary_) return false;
  if (stage_ == Stage::Member && memberOut_ == 0) {
    point.fresh = true;
    point.bit = memberStart_ * 8;
    return true;
  }
  if (stage_ != Stage::Member && stage_ != Stage::Inside) return false;
  point.fresh = false;
  // The low three bits of data_type count the unused bits of the last byte taken: offset 11 with 5
  // unused gives bit 83.
  point.bit = input_.offset() * 8 - std::uint64_t(z_.data_type & 7);
  // In gzip mode zlib keeps the running CRC-32 in adler.
  point.check = stage_ == Stage::Member ? std::uint32_t(z_.adler) : crc_;
  point.memberOut = memberOut_;
  return true;
}

}  // namespace kdw
