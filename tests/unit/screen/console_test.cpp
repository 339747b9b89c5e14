// The console services over the backend: writes clipped at the buffer's end,
// the shown stretch, the scan code that readKey keeps, and console messages on
// the full screen.
#include "screen/console.h"

#include <unistd.h>

#include <string>

#include "support/fixture.h"
#include "support/screen_text.h"

namespace kdw::test {
namespace {

using ConsoleTest = KdwTest;

TEST_F(ConsoleTest, WritesStopAtTheEndOfTheBuffer) {
  VioWrtCharStrAtt("ABCDE", 5, Row(24), Column(77), 0x1F);
  EXPECT_EQ(rowText(screen(), 24, 75), "  ABC");
  EXPECT_EQ(rowAttrs(screen(), 24, 75), "07071F1F1F");
  EXPECT_EQ(rowText(screen(), 24, 75, 79, Source::Shown), "  ABC");  // shown at once
  EXPECT_EQ(rowText(screen(), 0, 0, 1), "  ");                       // nothing wrapped round

  const std::uint8_t cell[2] = {'x', 0x4F};
  VioWrtNCell(cell, 500, Row(24), Column(10));
  EXPECT_EQ(rowText(screen(), 24, 8), "  " + std::string(70, 'x'));
  EXPECT_EQ(rowAttrs(screen(), 24, 79), "4F");

  VioWrtCharStr("zz", 2, Row(24), Column(79));  // keeps the attribute it finds
  EXPECT_EQ(rowText(screen(), 24, 79), "z");
  EXPECT_EQ(rowAttrs(screen(), 24, 79), "4F");

  const std::size_t shows = screen().showCount();
  VioWrtCharStrAtt("gone", 4, Row(25), Column(0), 0x1F);
  VioWrtCharStr("gone", 4, Row(200), Column(90));
  VioWrtNCell(cell, 3, Row(25), Column(0));
  EXPECT_EQ(screen().showCount(), shows);  // nothing to write, nothing to show
  EXPECT_EQ(rowText(screen(), 0, 0, 3), "    ");
}

TEST_F(ConsoleTest, ShowingIsClippedToTheBuffer) {
  VioShowBuf(3990, 100);
  EXPECT_EQ(screen().shownBytes(), 10u);
  VioShowBuf(kVideoBufferLength, 2);
  EXPECT_EQ(screen().shownBytes(), 10u);
}

TEST_F(ConsoleTest, ReadKeyGivesTheScanCodeOfAPrefixedKeyWithoutAWait) {
  screen().typeKeys({"Down", "5", "F9", "Enter", "C-PgUp"});
  const int expected[] = {224, 80, '5', 0, 67, 13, 224, 132};
  const int waitsAfter[] = {1, 1, 2, 3, 3, 4, 5, 5};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(readKey(), expected[i]) << "read " << i;
    EXPECT_EQ(screen().keyWaits(), waitsAfter[i]) << "read " << i;
  }
  screen().typeKeys({"Up"});
  EXPECT_EQ(readKey(), 224);  // its scan code is kept
  resetKeyState();
  EXPECT_EQ(readKey(), kKeyEsc);  // the script has run out; the pending 72 is forgotten
}

TEST_F(ConsoleTest, AKeyAnswersAWaitForAKeyOrAWakeBeforeTheWake) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);  // the wake is due from the start
  const KeyWake wake{pipeEnds[0], -1};
  screen().typeKeys({"F9"});
  screen().idle();
  screen().typeKeys({"5"});
  EXPECT_EQ(readKeyOrWake(wake), 0);
  EXPECT_EQ(readKeyOrWake(wake), 67);  // the scan code, kept, comes without a wait
  EXPECT_EQ(readKeyOrWake(wake), kWoken);
  EXPECT_EQ(readKey(), '5');
  // A plain key wait passes over a pause; a time alone ends a wait that has no descriptor.
  screen().idle();
  screen().typeKeys({"7"});
  EXPECT_EQ(readKey(), '7');
  screen().idle();
  EXPECT_EQ(readKeyOrWake({-1, 10}), kWoken);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST_F(ConsoleTest, AMessageOnTheFullScreenIsWrittenAtTheCursor) {
  ASSERT_TRUE(screen().enterFullScreen());
  screen().setCursorPosition(23, 78);
  screen().message("ab\n\rc");
  EXPECT_EQ(rowText(screen(), 23, 78, 79, Source::Shown), "ab");
  EXPECT_EQ(rowText(screen(), 24, 0, 1, Source::Shown), "c ");
  EXPECT_EQ(screen().cursorRow(), 24);
  EXPECT_EQ(screen().cursorColumn(), 1);
  screen().message("\n\r\n\rxyz");  // the last row is as far down as it goes
  EXPECT_EQ(rowText(screen(), 24, 0, 2, Source::Shown), "xyz");
}

// A backend may hold shows back until it waits for a key; a message must not wait for that,
// since the indexing that follows "Creating index..." can take a while.
TEST(ConsoleMessageTest, AMessageOnTheFullScreenReachesTheTerminalAtOnce) {
  struct CountingConsole : MemoryConsole {
    int flushes = 0;
    void flush() override { ++flushes; }
  } c;
  c.message("before the full screen");
  EXPECT_EQ(c.flushes, 0);
  ASSERT_TRUE(c.enterFullScreen());
  c.message("Creating index...");
  EXPECT_EQ(c.flushes, 1);
}

}  // namespace
}  // namespace kdw::test
