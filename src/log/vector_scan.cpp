/*
 * Finds line feeds, byte pairs and possible word starts in raw bytes, with plain loops and vector
 * versions of them. The processor's best level is worked out during static initialisation and
 * copied into an atomic; a public scan reads it once a call and hands the whole job to one
 * implementation. The mask scans fill one 64-bit word per 64-byte chunk, while the pair search
 * returns the first index and leaves the places its vector steps cannot cover to the plain loop.
 */
#include "log/vector_scan.h"

#include <atomic>
#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KDW_X86 1
#endif

namespace kdw {
namespace {

void lineFeedMasksPlain(const char* bytes, std::size_t chunks, std::uint64_t* masks) {
  for (std::size_t c = 0; c < chunks; ++c) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 64; ++i) mask |= std::uint64_t(bytes[64 * c + i] == '\n') << i;
    masks[c] = mask;
  }
}

// Serves as the plain search from 0 and as the tail of the vector searches from i. Comparing lane
// 0 is enough, as a pattern repeats one byte; with no patterns, or with i == n, the result is n.
std::size_t findBytePairFrom(const BytePairs& pairs, const unsigned char* bytes, std::size_t i,
                             std::size_t n) {
  for (; i < n; ++i) {
    for (std::size_t k = 0; k < pairs.singles; ++k) {
      if (bytes[i] == pairs.single[k][0]) return i;
    }
    for (std::size_t k = 0; k < pairs.pairs; ++k) {
      if (bytes[i] == pairs.first[k][0] && i + 1 < n && bytes[i + 1] == pairs.second[k][0]) {
        return i;
      }
    }
  }
  return n;
}

void nibblePairMasksPlain(const NibblePairs& pairs, const char* bytes, std::size_t chunks,
                          std::uint64_t* masks) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t c = 0; c < chunks; ++c) {
    std::uint64_t mask = 0;
    // At i = 63 the second byte is p[64 * c + 64], the next chunk's first, so a pair across two
    // chunks is seen.
    for (std::size_t i = 0; i < 64; ++i)
      mask |= std::uint64_t(nibblePairAt(pairs, p[64 * c + i], p[64 * c + i + 1])) << i;
    masks[c] = mask;
  }
}

#if KDW_X86
// The target attribute allows AVX2 here whatever the build's baseline; on a processor without it
// this would be an illegal instruction, so it is reached only through the level check.
__attribute__((target("avx2"))) void lineFeedMasksAvx2(const char* bytes, std::size_t chunks,
                                                       std::uint64_t* masks) {
  const __m256i feed = _mm256_set1_epi8('\n');
  for (std::size_t c = 0; c < chunks; ++c) {
    const char* p = bytes + 64 * c;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    // movemask gives an int; made uint32 first, a feed at byte 31 (0x80000000) widens with zeros
    // instead of also setting bits 32 to 63.
    const std::uint32_t lowBits = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, feed)));
    const std::uint32_t highBits =
        std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, feed)));
    masks[c] = std::uint64_t(highBits) << 32 | lowBits;
  }
}

__attribute__((target("sse2"))) void lineFeedMasksSse2(const char* bytes, std::size_t chunks,
                                                       std::uint64_t* masks) {
  const __m128i feed = _mm_set1_epi8('\n');
  for (std::size_t c = 0; c < chunks; ++c) {
    std::uint64_t mask = 0;
    for (std::size_t q = 0; q < 4; ++q) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 64 * c + 16 * q));
      // Each quarter gives 16 bits: a feed at byte 37 is bit 5 of q = 2, shifted by 32 to bit 37.
      mask |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed)))) << (16 * q);
    }
    masks[c] = mask;
  }
}

__attribute__((target("avx2"))) __m256i lanes256(const unsigned char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

__attribute__((target("sse2"))) __m128i lanes128(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

__attribute__((target("avx2"))) std::size_t findBytePairAvx2(const BytePairs& pairs,
                                                             const char* bytes, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  __m256i first[BytePairs::kMost], second[BytePairs::kMost], single[BytePairs::kMost];
  for (std::size_t k = 0; k < pairs.pairs; ++k) {
    first[k] = lanes256(pairs.first[k]);
    second[k] = lanes256(pairs.second[k]);
  }
  for (std::size_t k = 0; k < pairs.singles; ++k) single[k] = lanes256(pairs.single[k]);
  std::size_t i = 0;
  // A step reads 33 bytes, p[i] to p[i + 32], since next runs one byte ahead. With n = 64 the step
  // at 0 runs, but 32 + 33 passes 64, so the last 32 places go to the plain loop.
  for (; i + 33 <= n; i += 32) {
    const __m256i here = lanes256(p + i);
    const __m256i next = lanes256(p + i + 1);
    __m256i hit = _mm256_setzero_si256();
    for (std::size_t k = 0; k < pairs.pairs; ++k) {
      const __m256i pair =
          _mm256_and_si256(_mm256_cmpeq_epi8(here, first[k]), _mm256_cmpeq_epi8(next, second[k]));
      hit = _mm256_or_si256(hit, pair);
    }
    for (std::size_t k = 0; k < pairs.singles; ++k) {
      hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(here, single[k]));
    }
    if (const unsigned mask = unsigned(_mm256_movemask_epi8(hit))) {
      // The lowest set bit is the earliest place: at i = 64 a mask of 0x28 has 3 trailing zeros,
      // giving 67.
      return i + std::size_t(std::countr_zero(mask));
    }
  }
  // No pair across the join is missed: the last vector step already compared its final place with
  // the byte at i.
  return findBytePairFrom(pairs, p, i, n);
}

__attribute__((target("sse2"))) std::size_t findBytePairSse2(const BytePairs& pairs,
                                                             const char* bytes, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  __m128i first[BytePairs::kMost], second[BytePairs::kMost], single[BytePairs::kMost];
  for (std::size_t k = 0; k < pairs.pairs; ++k) {
    // Loads 16 of the 32 lanes, enough as they all hold the same byte.
    first[k] = lanes128(pairs.first[k]);
    second[k] = lanes128(pairs.second[k]);
  }
  for (std::size_t k = 0; k < pairs.singles; ++k) single[k] = lanes128(pairs.single[k]);
  std::size_t i = 0;
  // 16 places and the byte after them: n = 17 allows one step, n = 16 none.
  for (; i + 17 <= n; i += 16) {
    const __m128i here = lanes128(p + i);
    const __m128i next = lanes128(p + i + 1);
    __m128i hit = _mm_setzero_si128();
    for (std::size_t k = 0; k < pairs.pairs; ++k) {
      const __m128i pair =
          _mm_and_si128(_mm_cmpeq_epi8(here, first[k]), _mm_cmpeq_epi8(next, second[k]));
      hit = _mm_or_si128(hit, pair);
    }
    for (std::size_t k = 0; k < pairs.singles; ++k) {
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(here, single[k]));
    }
    if (const unsigned mask = unsigned(_mm_movemask_epi8(hit))) {
      return i + std::size_t(std::countr_zero(mask));
    }
  }
  return findBytePairFrom(pairs, p, i, n);
}

// 32 places: the four nibble lookups of each pair, and one compare for the places none passed.
__attribute__((target("avx2"))) std::uint32_t nibblePairBits(const __m256i tables[4],
                                                             const unsigned char* p) {
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i here = lanes256(p);
  const __m256i next = lanes256(p + 1);
  // The shuffle looks up within each 128-bit lane and gives 0 for an index with its top bit set,
  // so both indexes are masked to 0..15. The 16-bit shift also drags in bits of the neighbouring
  // byte, which the mask drops: 0x4b looks up entry 11 in tables[0] and entry 4 in tables[1].
  const __m256i first = _mm256_and_si256(
      _mm256_shuffle_epi8(tables[0], _mm256_and_si256(here, nibble)),
      _mm256_shuffle_epi8(tables[1], _mm256_and_si256(_mm256_srli_epi16(here, 4), nibble)));
  const __m256i second = _mm256_and_si256(
      _mm256_shuffle_epi8(tables[2], _mm256_and_si256(next, nibble)),
      _mm256_shuffle_epi8(tables[3], _mm256_and_si256(_mm256_srli_epi16(next, 4), nibble)));
  // movemask sees only a byte's top bit, while a group may be any of its eight. Comparing with
  // zero turns a place without a group into 0xff, so the inverted mask marks the places where some
  // group is left.
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(first, second), _mm256_setzero_si256());
  return ~std::uint32_t(_mm256_movemask_epi8(none));
}

__attribute__((target("avx2"))) void nibblePairMasksAvx2(const NibblePairs& pairs,
                                                         const char* bytes, std::size_t chunks,
                                                         std::uint64_t* masks) {
  const __m256i tables[4] = {lanes256(pairs.low1), lanes256(pairs.high1), lanes256(pairs.low2),
                             lanes256(pairs.high2)};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t c = 0; c < chunks; ++c) {
    const std::uint64_t low = nibblePairBits(tables, p + 64 * c);
    const std::uint64_t high = nibblePairBits(tables, p + 64 * c + 32);
    masks[c] = high << 32 | low;
  }
}
#endif

ScanLevel detectedLevel() {
#if KDW_X86
  __builtin_cpu_init();  // this may run before libgcc's own constructor does it
  if (__builtin_cpu_supports("avx2")) return ScanLevel::Avx2;
  if (__builtin_cpu_supports("sse2")) return ScanLevel::Sse2;
#endif
  return ScanLevel::Plain;
}

// Set when the program starts (before that it reads as zero, the plain scans, which run
// anywhere), so that a scan reads it with no check of a first call. Only forceScanLevel moves
// the level in use; relaxed, a read is a plain load.
const ScanLevel kBest = detectedLevel();
// Must stay below kBest: initialisation within a file follows the order of definition, and the
// other way round this would copy zero, the plain level.
std::atomic<ScanLevel> active{kBest};

ScanLevel level() { return active.load(std::memory_order_relaxed); }

}  // namespace

ScanLevel bestScanLevel() { return kBest; }

ScanLevel scanLevel() { return level(); }

bool forceScanLevel(ScanLevel wanted) {
  // Relies on the enumerators running from plainest to best: where kBest is Sse2, Avx2 compares
  // greater and is refused, Plain is accepted.
  if (wanted > kBest) return false;
  // No other data is published with the level, so relaxed is enough; a scan under way finishes at
  // the level it read.
  active.store(wanted, std::memory_order_relaxed);
  return true;
}

void lineFeedMasks(const char* bytes, std::size_t chunks, std::uint64_t* masks) {
#if KDW_X86
  const ScanLevel at = level();
  if (at == ScanLevel::Avx2) return lineFeedMasksAvx2(bytes, chunks, masks);
  if (at == ScanLevel::Sse2) return lineFeedMasksSse2(bytes, chunks, masks);
#endif
  lineFeedMasksPlain(bytes, chunks, masks);
}

void nibblePairMasks(const NibblePairs& pairs, const char* bytes, std::size_t chunks,
                     std::uint64_t* masks) {
#if KDW_X86
  if (level() == ScanLevel::Avx2) return nibblePairMasksAvx2(pairs, bytes, chunks, masks);
#endif
  nibblePairMasksPlain(pairs, bytes, chunks, masks);
}

std::size_t findBytePair(const BytePairs& pairs, const char* bytes, std::size_t n) {
#if KDW_X86
  const ScanLevel at = level();
  if (at == ScanLevel::Avx2) return findBytePairAvx2(pairs, bytes, n);
  if (at == ScanLevel::Sse2) return findBytePairSse2(pairs, bytes, n);
#endif
  return findBytePairFrom(pairs, reinterpret_cast<const unsigned char*>(bytes), 0, n);
}

}  // namespace kdw
