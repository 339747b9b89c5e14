// bzip2 through libbz2, a block at a time (see bzip2_blocks.h): each block is found by its
// mark, read by libbz2 as a stream of its own and checked against its CRC, and the stream's
// CRC is checked at its end mark; concatenated streams follow one another. Every block start
// is an access point, so a read anywhere decodes at most about one block (900 kB) before it.
#pragma once

#include <bzlib.h>

#include <cstdint>
#include <memory>

#include "log/bzip2_blocks.h"
#include "log/compressed_input.h"
#include "log/stream_decoder.h"

namespace kdw {

class Bzip2Decoder final : public StreamDecoder {
 public:
  explicit Bzip2Decoder(int fd);
  ~Bzip2Decoder() override;
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  int enter(const AccessPoint& point) override;
  DecodeStep step(unsigned char* out, std::size_t room) override;
  bool pointHere(AccessPoint& point) const override;

 private:
  enum class Stage {
    StreamHeader,  // "BZh" and the block size, at a byte edge
    BlockStart,    // a block's mark and CRC, or the end mark and the stream's CRC
    Scan,          // looking for the mark after the block
    Decode,        // libbz2 reads the block as a stream of its own
    Between,       // after a stream: another one, or the end
  };

  DecodeStep headerStep();
  DecodeStep blockStartStep();
  DecodeStep scanStep();
  DecodeStep decodeStep(unsigned char* out, std::size_t room);
  DecodeStep decodeEnded(int ret, std::size_t produced);
  DecodeStep decodeFailed(int ret, std::size_t produced);
  DecodeStep tryNextMark();
  DecodeStep betweenStep();
  bool startLibrary();
  void endLibrary();

  CompressedInput input_;
  MarkScanner scanner_;
  BlockStream block_;
  std::unique_ptr<unsigned char[]> fed_;  // block_'s bytes for libbz2
  bool fedAll_ = false;                   // block_ has given all its bytes
  bz_stream bz_{};
  bool running_ = false;  // bz_ is set up

  Stage stage_ = Stage::StreamHeader;
  std::uint64_t at_ = 0;         // StreamHeader, Between: the byte; else the block's bit
  std::uint64_t markAt_ = 0;     // the candidate mark after the block
  bool fileEnd_ = false;         // no mark after the block: the file ends inside it
  char level_ = '9';             // the stream's block size, as its header writes it
  std::uint32_t blockCrc_ = 0;   // the block's CRC, from its start
  std::uint32_t streamCrc_ = 0;  // the CRCs of the stream's blocks so far, combined
  bool emitted_ = false;         // libbz2 gave bytes of this block
  int tries_ = 0;                // candidate marks that proved to lie inside this block
  bool boundary_ = false;
};

}  // namespace kdw
