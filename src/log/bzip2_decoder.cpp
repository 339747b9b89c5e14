/*
 * Decodes bzip2 data as a chain of stages, one short move per step(). A stream header leads to a
 * block start, the scanner proposes where that block ends, and libbz2 decodes the bits up to there
 * as a stream of their own. Success makes the proposed mark the next block start; if libbz2 wanted
 * more bits, the scan resumes behind the mark and the same block is decoded afresh. An end mark
 * closes the stream and leads to a following one or the end. enter() sets the stage from which
 * step() carries on.
 */
#include "log/bzip2_decoder.h"

#include <cerrno>
#include <cstring>

namespace kdw {
namespace {

constexpr std::size_t kFedBytes = std::size_t{64} << 10;
// A block whose data hold more false marks than this is taken for corrupt: each one costs a
// decode of the block up to it.
constexpr int kMostTries = 64;

// The rotation makes the order of blocks count: a stream value of 0x80000001 turns into 0x00000003
// before the block's CRC is mixed in.
std::uint32_t combined(std::uint32_t stream, std::uint32_t block) {
  return ((stream << 1) | (stream >> 31)) ^ block;
}

}  // namespace

Bzip2Decoder::Bzip2Decoder(int fd)
    : input_(fd),
      scanner_(fd),
      block_(fd),
      fed_(std::make_unique_for_overwrite<unsigned char[]>(kFedBytes)) {}

Bzip2Decoder::~Bzip2Decoder() { endLibrary(); }

bool Bzip2Decoder::startLibrary() {
  endLibrary();
  // Clearing also sets avail_in to 0, which makes decodeStep() fetch the new block's bytes first.
  bz_ = {};
  running_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK;
  return running_;
}

void Bzip2Decoder::endLibrary() {
  if (running_) BZ2_bzDecompressEnd(&bz_);
  running_ = false;
}

int Bzip2Decoder::enter(const AccessPoint& point) {
  endLibrary();
  boundary_ = false;
  if (point.fresh) {
    at_ = point.bit / 8;
    stage_ = Stage::StreamHeader;
    return 0;
  }
  // Entering mid-stream skips the header and the earlier blocks, so the point has to supply the
  // level and the CRC combined so far; the check at the end mark then still covers the whole
  // stream.
  at_ = point.bit;
  level_ = char('0' + point.level);
  streamCrc_ = point.check;
  stage_ = Stage::BlockStart;
  return 0;
}

DecodeStep Bzip2Decoder::step(unsigned char* out, std::size_t room) {
  boundary_ = false;
  switch (stage_) {
    case Stage::StreamHeader: return headerStep();
    case Stage::BlockStart: return blockStartStep();
    case Stage::Scan: return scanStep();
    case Stage::Decode: return decodeStep(out, room);
    case Stage::Between: return betweenStep();
  }
  return DecodeStep::damaged(kCorrupt);
}

DecodeStep Bzip2Decoder::headerStep() {
  int error = 0;
  input_.seek(at_);
  if (!input_.hold(4, error))
    return error ? DecodeStep::failed(error) : DecodeStep::damaged(kCutShort);
  const unsigned char* head = input_.data();
  if (std::memcmp(head, "BZh", 3) != 0 || head[3] < '1' || head[3] > '9')
    return DecodeStep::damaged(kCorrupt);
  level_ = char(head[3]);
  streamCrc_ = 0;
  // From here at_ counts bits: a stream at byte 0 has its first mark at bit 32.
  at_ = (at_ + 4) * 8;
  stage_ = Stage::BlockStart;
  return DecodeStep::more(0);
}

DecodeStep Bzip2Decoder::blockStartStep() {
  std::uint64_t mark = 0, crc = 0;
  int error = 0;
  if (!readBits(input_, at_, kMarkBits, mark, error) ||
      !readBits(input_, at_ + kMarkBits, 32, crc, error))
    return error ? DecodeStep::failed(error) : DecodeStep::damaged(kCutShort);
  if (mark == kEndMark) {
    if (std::uint32_t(crc) != streamCrc_) return DecodeStep::damaged(kBadChecksum);
    // Back to bytes, past the padding: an end mark at bit 1003 ends at bit 1083, so the next
    // stream would start at byte 136.
    at_ = (at_ + kMarkAndCrcBits + 7) / 8;
    stage_ = Stage::Between;
    return DecodeStep::more(0);
  }
  if (mark != kBlockMark) return DecodeStep::damaged(kCorrupt);
  blockCrc_ = std::uint32_t(crc);
  tries_ = 0;
  scanner_.start(at_ + kMarkAndCrcBits);
  stage_ = Stage::Scan;
  return DecodeStep::more(0);
}

DecodeStep Bzip2Decoder::scanStep() {
  int error = 0;
  switch (scanner_.step(markAt_, error)) {
    case MarkScanner::Found::NotYet: return DecodeStep::more(0);
    case MarkScanner::Found::Failed: return DecodeStep::failed(error);
    case MarkScanner::Found::Mark: fileEnd_ = false; break;
    case MarkScanner::Found::FileEnd: fileEnd_ = true; break;
  }
  if (!startLibrary()) return DecodeStep::failed(ENOMEM);
  // at_ still names the block's start, so each later candidate rebuilds the stream from the same
  // bit.
  block_.start(level_, at_, markAt_, blockCrc_, !fileEnd_);
  fedAll_ = false;
  emitted_ = false;
  stage_ = Stage::Decode;
  return DecodeStep::more(0);
}

DecodeStep Bzip2Decoder::decodeStep(unsigned char* out, std::size_t room) {
  if (bz_.avail_in == 0 && !fedAll_) {
    int error = 0;
    const long got = block_.produce(fed_.get(), kFedBytes, error);
    if (got < 0) return DecodeStep::failed(error);
    fedAll_ = got == 0;
    bz_.next_in = reinterpret_cast<char*>(fed_.get());
    bz_.avail_in = unsigned(got);
  }
  bz_.next_out = reinterpret_cast<char*>(out);
  bz_.avail_out = unsigned(room);
  const int ret = BZ2_bzDecompress(&bz_);
  const std::size_t produced = room - bz_.avail_out;
  emitted_ = emitted_ || produced > 0;
  if (ret == BZ_OK) {
    // Everything given and libbz2 waits for more: the block goes on past the mark.
    if (fedAll_ && bz_.avail_in == 0 && produced == 0) return decodeFailed(BZ_UNEXPECTED_EOF, 0);
    return DecodeStep::more(produced);
  }
  return decodeEnded(ret, produced);
}

DecodeStep Bzip2Decoder::decodeEnded(int ret, std::size_t produced) {
  if (ret != BZ_STREAM_END) return decodeFailed(ret, produced);
  endLibrary();
  // Only a block that libbz2 has checked enters the stream's CRC.
  streamCrc_ = combined(streamCrc_, blockCrc_);
  at_ = markAt_;
  stage_ = Stage::BlockStart;
  boundary_ = true;
  return DecodeStep::more(produced);
}

DecodeStep Bzip2Decoder::decodeFailed(int ret, std::size_t produced) {
  if (ret == BZ_MEM_ERROR) return DecodeStep::failed(ENOMEM);
  const std::uint64_t taken = std::uint64_t(bz_.total_in_hi32) << 32 | bz_.total_in_lo32;
  // libbz2 read on past the block's bits: the block did not end at the mark.
  const bool pastBlock = ret == BZ_UNEXPECTED_EOF || taken * 8 > block_.tailBit();
  endLibrary();
  if (fileEnd_ && pastBlock) return DecodeStep::damaged(kCutShort, produced);
  // Another try decodes the block from its beginning, so it is open only while no bytes were
  // handed out; they would be given twice.
  if (pastBlock && !emitted_ && !fileEnd_) return tryNextMark();
  return DecodeStep::damaged(kCorruptOrBadChecksum, produced);
}

DecodeStep Bzip2Decoder::tryNextMark() {
  if (++tries_ > kMostTries) return DecodeStep::damaged(kCorrupt);
  // One bit on, or the scanner would find the same mark again.
  scanner_.start(markAt_ + 1);
  stage_ = Stage::Scan;
  return DecodeStep::more(0);
}

DecodeStep Bzip2Decoder::betweenStep() {
  int error = 0;
  input_.seek(at_);
  if (!input_.hold(1, error)) return error ? DecodeStep::failed(error) : DecodeStep::end();
  // One to three leftover bytes are no error of the read, but too few for a header, so they count
  // as garbage below.
  if (!input_.hold(4, error) && error) return DecodeStep::failed(error);
  const unsigned char* head = input_.data();
  if (input_.held() < 4 || std::memcmp(head, "BZh", 3) != 0 || head[3] < '1' || head[3] > '9')
    return DecodeStep::damaged(kGarbage);
  stage_ = Stage::StreamHeader;
  boundary_ = true;
  return DecodeStep::more(0);
}

// Gives a point only right after a step that finished a block or found a following stream. The
// block start after a header gives none.
bool Bzip2Decoder::pointHere(AccessPoint& point) const {
  if (!boundary_) return false;
  if (stage_ == Stage::StreamHeader) {
    point.fresh = true;
    point.bit = at_ * 8;
    return true;
  }
  if (stage_ != Stage::BlockStart) return false;
  point.fresh = false;
  point.bit = at_;
  point.check = streamCrc_;
  point.level = std::uint8_t(level_ - '0');
  return true;
}

}  // namespace kdw
