// The scans of a log's bytes that run over every byte of it, written for the machine's vector
// unit: 32 bytes a step with AVX2 where the processor has it, 16 with SSE2, one byte at a time
// elsewhere. The level is chosen when the program starts, and only a test moves it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kdw {

// The implementations of the scans, the plainest first. The nibble scan needs a byte shuffle
// that SSE2 lacks: below AVX2 it runs plain.
enum class ScanLevel { Plain, Sse2, Avx2 };

// The best level this processor runs: the one the scans run at unless a test forced another.
ScanLevel bestScanLevel();
// The level the scans run at now.
ScanLevel scanLevel();
// Makes every scan run at `level` from now on, so that a test can hold each implementation
// against the plain one; refuses a level this processor lacks (false, nothing changed).
bool forceScanLevel(ScanLevel level);

// Bit i of masks[c] set where bytes[64 * c + i] is a line feed, for `chunks` chunks of 64.
void lineFeedMasks(const char* bytes, std::size_t chunks, std::uint64_t* masks);

// Byte pairs looked for, and single bytes, each byte repeated across 32 lanes: pair k stands
// at i when bytes[i] is first[k] and bytes[i + 1] is second[k]; single k when bytes[i] is it.
struct BytePairs {
  static constexpr std::size_t kMost = 4;
  static constexpr std::size_t kLanes = 32;
  unsigned char first[kMost][kLanes] = {};
  unsigned char second[kMost][kLanes] = {};
  std::size_t pairs = 0;
  unsigned char single[kMost][kLanes] = {};
  std::size_t singles = 0;
};

// The first i below n where one of the pairs or single bytes stands, or n; a pair must lie
// wholly within the n bytes.
std::size_t findBytePair(const BytePairs& pairs, const char* bytes, std::size_t n);

// Many words' first two bytes at once, by their nibbles: bit b of low1[x & 15], high1[x >> 4],
// low2[y & 15] and high2[y >> 4] all set when the pair x y may begin a word of group b. A
// group of several words also lets through pairs that mix their nibbles; the caller confirms.
// Each table is its 16 entries twice, one copy a 128-bit lane.
struct NibblePairs {
  static constexpr std::size_t kLanes = 32;
  unsigned char low1[kLanes] = {};
  unsigned char high1[kLanes] = {};
  unsigned char low2[kLanes] = {};
  unsigned char high2[kLanes] = {};
};

// Bit i of masks[c] set where a pair of `pairs` may stand at bytes[64 * c + i], for `chunks`
// chunks of 64; the byte after the last chunk is read too.
void nibblePairMasks(const NibblePairs& pairs, const char* bytes, std::size_t chunks,
                     std::uint64_t* masks);
// Whether a pair may stand at x y, one place at a time.
inline bool nibblePairAt(const NibblePairs& pairs, unsigned char x, unsigned char y) {
  return (pairs.low1[x & 15] & pairs.high1[x >> 4] & pairs.low2[y & 15] & pairs.high2[y >> 4]) != 0;
}

}  // namespace kdw
