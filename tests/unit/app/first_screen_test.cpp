// The whole first main screen of a small log against the picture kept in
// first_screen/ beside this file: every character and attribute of the 25 rows.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/main_screen.h"
#include "log/day_index.h"
#include "support/fixture.h"
#include "support/screen_picture.h"

namespace kdw::test {
namespace {

// 22/12/26 12:00:00 UTC.
constexpr std::time_t kToday = 1797940800;

std::string line(const char* time, char modemLine, const std::string& message) {
  return std::string("22/12/26 ") + time + " [" + modemLine + ",ABC] " + message + "\r\n";
}

// Three sessions of three kinds on lines 1, 2 and 4, the first with its
// handshake lines and a lost carrier.
const std::string kLog =
    "21/12/26 23:59:00 [1,ABC] Event closing\r\n" + line("00:00:01", '1', "Event started") +
    line("00:00:02", '1', "Stat: ok") + line("08:15:00", '1', "Incoming call: CONNECT 33600") +
    line("08:15:05", '1', "Session with First BBS (2:5020/1)") +
    line("08:15:06", '1', "System: The First Station") +
    line("08:15:06", '1', "Sysop: Ivan Petrov") +
    line("08:15:06", '1', "Mailer: Some Mailer 1.0/OS2") +
    line("08:15:06", '1', "Flags: CM,XA,V34") + line("08:15:06", '1', "Time: 08:15:06") +
    line("08:16:00", '1', "Carrier lost") +
    line("08:16:07", '1', "Done, 2:5020/1, 00:01:02, 3/4, 120/340") +
    line("09:30:00", '2', "Outgoing call: CONNECT 28800") +
    line("09:30:04", '2', "Session with Second Point (2:5020/2.7)") +
    line("09:31:00", '2', "Done, 2:5020/2.7, 00:00:56, 0/1, 0/2048") +
    line("10:45:00", '4', "Human call");

class FirstScreenTest : public KdwTest {};

TEST_F(FirstScreenTest, TheFirstMainScreenMatchesItsPicture) {
  setenv("TZ", "UTC", 1);
  tzset();
  openLog(kLog);
  buildDayIndex(testLog());
  ASSERT_GT(testLog().days.count, 0u);
  ScreenPicture first;
  screen().whenReached([&] { first = takePicture(screen()); });
  const CursorType userCursor{6, 7, 1, 0};
  EXPECT_EQ(runMainScreen(testLog(), userCursor, kToday), 0);
  EXPECT_TRUE(
      matchesPicture(first, std::filesystem::path(__FILE__).parent_path() / "first_screen"));
}

}  // namespace
}  // namespace kdw::test
