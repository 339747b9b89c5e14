// One compression format's decoder, as the compressed source drives it: entered at an access
// point (the file's start first), it decodes forward a bounded step at a time and says where
// a later entry could start again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "log/log_stream.h"

namespace kdw {

enum class Compression { None, Gzip, Xz, Zstd, Bzip2 };

// A place where decoding can start again without the bytes before it.
struct AccessPoint {
  FileOffset out = 0;           // the offset of the first decompressed byte decoded from here
  std::uint64_t bit = 0;        // where in the archive decoding resumes, in bits from its start
  std::uint32_t check = 0;      // gzip: the member's CRC-32 so far; bzip2: the stream's CRC so far
  std::uint64_t memberOut = 0;  // gzip: the member's bytes before `out`, for its trailer
  std::uint8_t level = 0;       // bzip2: the stream's block size, 1 to 9 (x 100 kB)
  // A member, stream or frame starts at `bit` (a byte edge): nothing before it is needed.
  bool fresh = true;
  // gzip: up to 32 KiB of the decompressed bytes before `out`, which the member may refer to.
  std::vector<unsigned char> window;
};

// What a decoder's library may take, at most: xz's dictionary up to `xz -8` (32 MiB), zstd's
// window up to 32 MiB (`zstd -19` takes 8). Far less than the program's 64 MB, whatever the
// archive claims.
inline constexpr std::uint64_t kDecoderMemoryLimit = std::uint64_t(40) << 20;

// Why an archive ends early, as its damage text gives it after the file's name.
inline constexpr char kCutShort[] = "cut short";
inline constexpr char kBadChecksum[] = "bad checksum";
inline constexpr char kCorrupt[] = "corrupt data";
// xz and bzip2 tell a wrong checksum from other corrupt data by no code of their own.
inline constexpr char kCorruptOrBadChecksum[] = "corrupt data or bad checksum";
inline constexpr char kGarbage[] = "garbage after the compressed data";
inline constexpr char kTooLarge[] = "needs more memory to unpack than kdw2 allows (40 MiB)";
inline constexpr char kUnsupported[] = "compressed with options kdw2 cannot read";

struct DecodeStep {
  enum class Outcome { More, End, Damaged, Failed };
  std::size_t produced = 0;  // bytes written to the output
  Outcome outcome = Outcome::More;
  int error = 0;                 // Failed: the errno value (a read of the archive failed)
  const char* reason = nullptr;  // Damaged: why the archive ends here (kCutShort, ...)

  static DecodeStep more(std::size_t produced) { return {produced}; }
  static DecodeStep end(std::size_t produced = 0) { return {produced, Outcome::End}; }
  static DecodeStep damaged(const char* reason, std::size_t produced = 0) {
    return {produced, Outcome::Damaged, 0, reason};
  }
  static DecodeStep failed(int error) { return {0, Outcome::Failed, error}; }
};

class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;

  // How many decompressed bytes before a point the point must keep (its `window`).
  virtual std::size_t windowWanted() const { return 0; }
  // Positions the decoder at `point`; an errno value when that fails, else 0.
  virtual int enter(const AccessPoint& point) = 0;
  // Decodes into out[0, room), reading at most about one input block: End and Damaged come
  // after the bytes of the step. Not called again after End or Damaged until `enter`.
  virtual DecodeStep step(unsigned char* out, std::size_t room) = 0;
  // When the decoder stands where an entry could start again, fills in what `enter` needs
  // (all but `out` and `window`) and returns true.
  virtual bool pointHere(AccessPoint& point) const = 0;
};

// The decoder of `format` over the archive open at `fd` (kept open by the caller), or nullptr
// when the library cannot set one up.
std::unique_ptr<StreamDecoder> makeDecoder(Compression format, int fd);

}  // namespace kdw
