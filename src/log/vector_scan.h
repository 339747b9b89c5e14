// The two scans of a log's bytes that run over every byte of it, written for the machine's
// vector unit: 32 bytes a step with AVX2 where the processor has it, 16 with SSE2, one byte at
// a time elsewhere. The choice is made once, when first called.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kdw {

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

}  // namespace kdw
