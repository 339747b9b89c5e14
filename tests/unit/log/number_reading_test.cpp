// The numbers of the files and bytes fields at the edge of 64 bits: the largest reads, one more
// reads as no pair, however the digits carry.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "log/call_stats.h"

namespace kdw::test {
namespace {

TEST(NumberReading, PairsAtTheEdgeOfSixtyFourBits) {
  using Pair = std::optional<std::array<std::uint64_t, 2>>;
  constexpr std::uint64_t kMost = ~std::uint64_t(0);
  const struct {
    const char* field;
    Pair pair;
  } cases[] = {
      {"18446744073709551615/0", Pair{{kMost, 0}}},
      {"0/18446744073709551615", Pair{{0, kMost}}},
      {"018446744073709551615/1", Pair{{kMost, 1}}},
      {"18446744073709551616/0", std::nullopt},
      {"18446744073709551620/0", std::nullopt},
      {"18446744073709551700/0", std::nullopt},
      {"1/184467440737095516150", std::nullopt},
      {"1844674407370955161/2", Pair{{1844674407370955161u, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(readPair(c.field), c.pair) << c.field;
}

}  // namespace
}  // namespace kdw::test
