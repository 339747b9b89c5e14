// The key line follows the screen in use: the main screen's keys while it runs, a
// viewer's while one is open over it, and nothing once the program is back at the console.
#include <ctime>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "log/day_index.h"
#include "screen/key_line_scope.h"
#include "support/fixture.h"

namespace kdw::test {
namespace {

// 22/12/26 12:00:00 UTC; the tests run with TZ=UTC.
constexpr std::time_t kToday = 1797940800;

using KeyLineTest = KdwTest;

TEST_F(KeyLineTest, EachViewerShowsItsKeysAndTheMainScreensComeBack) {
  openLog(
      "22/12/26 00:00:01 [1,ABC] Event started\r\n"
      "22/12/26 00:00:02 [1,ABC] Stat: ok\r\n"
      "22/12/26 09:00:00 [1,ABC] Incoming call: CONNECT 33600\r\n"
      "22/12/26 09:00:01 [1,ABC] Session with 2:5020/1 First BBS\r\n"
      "22/12/26 09:00:02 [1,ABC] Done, 2:5020/1, 00:01:02, 3/4, 120/340\r\n");
  buildDayIndex(testLog());
  ASSERT_GT(testLog().days.count, 0u);
  writeFile("read.me", "Help for kdw2\r\n");
  std::vector<std::string> seen;
  const auto note = [&] { seen.emplace_back(screen().keyLine()); };
  screen().whenReached(note);
  for (const char* key : {"Enter", "F3", "F1", "F4"}) {
    screen().typeKeys({key});
    screen().whenReached(note);
    screen().typeKeys({"Esc"});
    screen().whenReached(note);
  }
  const CursorType userCursor{6, 7, 1, 0};
  EXPECT_EQ(runMainScreen(testLog(), userCursor, kToday), 0);

  const std::string main = kMainScreenKeys, viewer = kViewerKeys;
  const std::vector<std::string> expected = {main,   viewer, main,   viewer, main,
                                             viewer, main,   viewer, main};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(screen().keyLine(), "");
}

TEST_F(KeyLineTest, ALineLongerThanTheScreenIsCutToItsWidth) {
  {
    const KeyLineScope outer(std::string(100, 'k'));
    EXPECT_EQ(screen().keyLine(), std::string(80, 'k'));
    {
      const KeyLineScope inner("Esc Close");
      EXPECT_EQ(screen().keyLine(), "Esc Close");
    }
    EXPECT_EQ(screen().keyLine(), std::string(80, 'k'));
  }
  EXPECT_EQ(screen().keyLine(), "");
}

}  // namespace
}  // namespace kdw::test
