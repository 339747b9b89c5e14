// Each vector scan, at each level this processor runs, against a loop over the bytes one at a
// time: random buffers of any length at any alignment, the bytes looked for at the edges of the
// vector steps, and bytes with the high bit set (a signed compare would take them for others).
#include "log/vector_scan.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/scan_levels.h"

namespace kdw::test {
namespace {

// `size` bytes at `offset` into a heap block that ends with them, so that the sanitizers see a
// read past the last byte; mostly `common`, at `rate` in 256 one of `rare`, at times any byte.
struct Buffer {
  Buffer(std::mt19937& random, std::size_t size, std::size_t offset, const std::string& common,
         const std::string& rare, unsigned rate)
      : storage(offset + size), bytes(storage.data() + offset) {
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned r = random();
      const unsigned pick = r >> 16;
      if (!rare.empty() && (r & 255) < rate) {
        bytes[i] = rare[pick % rare.size()];
      } else {
        bytes[i] = (r >> 8 & 63) == 0 ? char(pick) : common[pick % common.size()];
      }
    }
  }
  std::vector<char> storage;
  char* bytes;
};

unsigned char byteAt(const char* bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

class VectorScanTest : public AtScanLevel<::testing::Test> {
 protected:
  std::mt19937 random_{21};
};

TEST_P(VectorScanTest, LineFeedMasksMarkEveryLineFeed) {
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t chunks = random_() % 9;
    const std::size_t offset = random_() % 64;
    // Neighbours of the line feed, and the line feed with its high bit set.
    const Buffer buffer(random_, 64 * chunks, offset, "ab \r\t\x0b\x8a\xff", "\n", random_() % 96);
    std::vector<std::uint64_t> masks(chunks + 1, 0x5a5a5a5a5a5a5a5a);
    lineFeedMasks(buffer.bytes, chunks, masks.data());
    for (std::size_t c = 0; c < chunks; ++c) {
      std::uint64_t want = 0;
      for (std::size_t i = 0; i < 64; ++i)
        want |= std::uint64_t(buffer.bytes[64 * c + i] == '\n') << i;
      ASSERT_EQ(masks[c], want) << "chunk " << c << " of " << chunks << ", offset " << offset;
    }
    EXPECT_EQ(masks[chunks], 0x5a5a5a5a5a5a5a5au) << "written past the chunks";
  }
}

// Pairs and single bytes as a caller sets them: each byte across the lanes.
BytePairs makePairs(const std::vector<std::string>& pairs, const std::string& singles) {
  BytePairs p;
  for (const std::string& pair : pairs) {
    std::memset(p.first[p.pairs], pair[0], BytePairs::kLanes);
    std::memset(p.second[p.pairs++], pair[1], BytePairs::kLanes);
  }
  for (const char c : singles) std::memset(p.single[p.singles++], c, BytePairs::kLanes);
  return p;
}

std::size_t plainFindBytePair(const BytePairs& p, const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < p.singles; ++k)
      if (byteAt(bytes, i) == p.single[k][0]) return i;
    for (std::size_t k = 0; k < p.pairs; ++k)
      if (byteAt(bytes, i) == p.first[k][0] && i + 1 < n && byteAt(bytes, i + 1) == p.second[k][0])
        return i;
  }
  return n;
}

TEST_P(VectorScanTest, FindBytePairFindsTheFirstPairOrSingleByte) {
  struct Case {
    std::vector<std::string> pairs;
    std::string singles;
  };
  const Case cases[] = {
      {{}, ""},
      {{"Do"}, ""},
      {{}, "H"},
      {{"Do", "Hu", "Co", "Co"}, ""},  // two pairs alike
      {{"\xcf\xf0", "\x8d\x0a", "D\xcf", "\x80\x80"}, "\xff"},
      {{"Do", "\xe2\xa0", "SS", "RE"}, "\x01\xcf\x80\x7f"},
  };
  for (const Case& c : cases) {
    const BytePairs pairs = makePairs(c.pairs, c.singles);
    std::string bytesOfWords = c.singles;
    for (const std::string& p : c.pairs) bytesOfWords += p;
    SCOPED_TRACE("words' bytes \"" + bytesOfWords + "\"");
    for (int trial = 0; trial < 300; ++trial) {
      const std::size_t n = random_() % 8 == 0 ? random_() % 400 : random_() % 80;
      const std::size_t offset = random_() % 32;
      const Buffer buffer(random_, n, offset, "ab oO\xcf\xd0", bytesOfWords, random_() % 24);
      ASSERT_EQ(findBytePair(pairs, buffer.bytes, n), plainFindBytePair(pairs, buffer.bytes, n))
          << "n " << n << ", offset " << offset;
    }
  }
}

TEST_P(VectorScanTest, APairAcrossTheEndOfAVectorStepIsFoundAndOnePastTheEndIsNot) {
  const BytePairs pairs = makePairs({"\xcf\x8a"}, "");
  for (std::size_t n = 1; n <= 98; ++n) {
    for (std::size_t p = 0; p < n; ++p) {
      // The first byte everywhere, the second only at p + 1, which may be the byte just past
      // the n looked at.
      std::string bytes(n + 1, '\xcf');
      bytes[p + 1] = '\x8a';
      const std::size_t want = p + 1 < n ? p : n;
      ASSERT_EQ(findBytePair(pairs, bytes.data(), n), want) << "n " << n << ", p " << p;
    }
  }
}

// Tables as a caller fills them: each entry in both 128-bit lanes.
NibblePairs randomTables(std::mt19937& random) {
  NibblePairs t;
  for (unsigned char* table : {t.low1, t.high1, t.low2, t.high2}) {
    for (std::size_t n = 0; n < 16; ++n) {
      table[n] = table[n + 16] = static_cast<unsigned char>(random() & random());
    }
  }
  return t;
}

TEST_P(VectorScanTest, NibblePairMasksMarkEveryPlaceThatNibblePairAtLetsThrough) {
  for (int trial = 0; trial < 400; ++trial) {
    const NibblePairs tables = randomTables(random_);
    const std::size_t chunks = random_() % 9;
    const std::size_t offset = random_() % 64;
    // The masks read one byte past the last chunk.
    const Buffer buffer(random_, 64 * chunks + 1, offset, "\x01\x10\x88\xf0\x0f", "", 0);
    std::vector<std::uint64_t> masks(chunks + 1, 0x5a5a5a5a5a5a5a5a);
    nibblePairMasks(tables, buffer.bytes, chunks, masks.data());
    for (std::size_t c = 0; c < chunks; ++c) {
      std::uint64_t want = 0;
      for (std::size_t i = 64 * c; i < 64 * c + 64; ++i)
        want |= std::uint64_t(
                    nibblePairAt(tables, byteAt(buffer.bytes, i), byteAt(buffer.bytes, i + 1)))
                << (i % 64);
      ASSERT_EQ(masks[c], want) << "chunk " << c << " of " << chunks << ", offset " << offset;
    }
    EXPECT_EQ(masks[chunks], 0x5a5a5a5a5a5a5a5au) << "written past the chunks";
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, VectorScanTest, ::testing::ValuesIn(kScanLevels),
                         scanLevelParamName);

TEST(NibblePairAt, LetsThroughThePairsOfAGroupsNibblesAndNoOthers) {
  // Words' first two bytes in groups (bit b of the tables), as the word search sets them.
  struct Pair {
    unsigned char x, y;
    unsigned group;
  };
  const std::vector<Pair> sets[] = {
      {{'S', 'e', 0}, {'D', 'o', 1}},
      {{'S', 'e', 0}, {'D', 'o', 0}},  // one group: "So" and "De" pass too
      {{0xcf, 0xf0, 7}, {0x8a, 0x0a, 3}, {'R', 'E', 3}, {0xff, 0x00, 5}},
  };
  for (const std::vector<Pair>& pairs : sets) {
    NibblePairs t;
    for (const Pair& p : pairs) {
      const auto bit = static_cast<unsigned char>(1u << p.group);
      const std::pair<unsigned char*, unsigned> entries[] = {
          {t.low1, p.x & 15u}, {t.high1, p.x >> 4u}, {t.low2, p.y & 15u}, {t.high2, p.y >> 4u}};
      for (auto [table, nibble] : entries) {
        table[nibble] |= bit;
        table[nibble + 16] |= bit;
      }
    }
    for (unsigned x = 0; x < 256; ++x) {
      for (unsigned y = 0; y < 256; ++y) {
        // A pair passes when each of its four nibbles is that of some pair of one group.
        bool want = false;
        for (unsigned g = 0; g < 8; ++g) {
          bool nibbles[4] = {};
          for (const Pair& p : pairs) {
            if (p.group != g) continue;
            nibbles[0] |= (p.x & 15) == (x & 15);
            nibbles[1] |= (p.x >> 4) == (x >> 4);
            nibbles[2] |= (p.y & 15) == (y & 15);
            nibbles[3] |= (p.y >> 4) == (y >> 4);
          }
          want |= nibbles[0] && nibbles[1] && nibbles[2] && nibbles[3];
        }
        ASSERT_EQ(nibblePairAt(t, static_cast<unsigned char>(x), static_cast<unsigned char>(y)),
                  want)
            << "x " << x << ", y " << y;
      }
    }
  }
}

TEST(ScanLevels, AForcedLevelHoldsUntilTheNextAndOneTheProcessorLacksIsRefused) {
  const ScanLevel best = bestScanLevel();
  EXPECT_EQ(scanLevel(), best);
  for (const ScanLevel level : kScanLevels) {
    SCOPED_TRACE(scanLevelName(level));
    ASSERT_TRUE(forceScanLevel(ScanLevel::Plain));
    EXPECT_EQ(forceScanLevel(level), level <= best);
    EXPECT_EQ(scanLevel(), level <= best ? level : ScanLevel::Plain);
  }
  EXPECT_TRUE(forceScanLevel(best));
  EXPECT_EQ(scanLevel(), best);
}

}  // namespace
}  // namespace kdw::test
