// The ring of the last decompressed bytes: a read copies what it holds, across its wrap, and
// the room handed to a decoder is no longer held, whatever the decoder writes there.
#include "log/output_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kdw {
namespace {

// Writes `n` bytes of the pattern that holds at their offsets, as a decoder's step would.
void decode(OutputHistory& history, std::size_t n) {
  while (n > 0) {
    std::size_t room;
    unsigned char* to = history.space(n, room);
    for (std::size_t i = 0; i < room; ++i)
      to[i] = static_cast<unsigned char>((history.end() + FileOffset(i)) % 251);
    history.commit(room);
    n -= room;
  }
}

std::string expected(FileOffset at, std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = char((at + FileOffset(i)) % 251);
  return bytes;
}

TEST(OutputHistoryTest, CopiesWhatItHoldsAcrossItsWrap) {
  OutputHistory history(1000);
  history.reset(5000);
  decode(history, 2500);
  EXPECT_EQ(history.begin(), 6500);
  EXPECT_EQ(history.end(), 7500);
  EXPECT_FALSE(history.holds(6499));
  std::string out(1000, '\0');
  // From 6900 to the end runs over the ring's wrap (offset 7000).
  EXPECT_EQ(history.copy(6900, out.data(), 1000), 600u);
  EXPECT_EQ(out.substr(0, 600), expected(6900, 600));
  EXPECT_EQ(history.copy(6499, out.data(), 10), 0u);
}

TEST(OutputHistoryTest, GivesUpTheRoomItHandsOutBeforeTheDecoderWritesThere) {
  OutputHistory history(1000);
  history.reset(0);
  decode(history, 1000);
  std::size_t room;
  unsigned char* to = history.space(300, room);
  ASSERT_EQ(room, 300u);
  // A decoder that fails after writing, and says it wrote nothing.
  std::memset(to, 'X', room);
  history.commit(0);
  EXPECT_EQ(history.begin(), 300);
  EXPECT_FALSE(history.holds(299));
  std::string out(700, '\0');
  EXPECT_EQ(history.copy(300, out.data(), 700), 700u);
  EXPECT_EQ(out, expected(300, 700));
  const std::string tail = expected(800, 200);
  EXPECT_EQ(history.last(200), std::vector<unsigned char>(tail.begin(), tail.end()));
}

}  // namespace
}  // namespace kdw
