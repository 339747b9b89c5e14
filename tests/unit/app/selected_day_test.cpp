// The selected day: the local date of its time value, "dd/mm/yy", and its
// steps of one calendar day.
#include "app/selected_day.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace kdw::test {
namespace {

class SelectedDayTest : public ::testing::Test {
 protected:
  void TearDown() override { useZone("UTC"); }
  static void useZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
};

TEST_F(SelectedDayTest, TextIsTheLocalDate) {
  struct Case {
    const char* zone;
    std::time_t t;
    const char* text;
  };
  const Case cases[] = {
      {"UTC", 920635200, "05/03/99"},     // 5 March 1999
      {"UTC", 946684800, "01/01/00"},     // 1 January 2000
      {"UTC", 1293839999, "31/12/10"},    // 31 December 2010, 23:59:59
      {"JST-9", 1797969600, "23/12/26"},  // 20:00 UTC is already the next day in Tokyo
      {"EST5", 946684800, "31/12/99"},    // midnight UTC is still the day before in New York
  };
  for (const Case& c : cases) {
    useZone(c.zone);
    SelectedDay day;
    day.set(c.t);
    EXPECT_EQ(std::string(day.text), c.text) << c.zone << " " << c.t;
  }
}

TEST_F(SelectedDayTest, WhereEveryDayHas24HoursAStepIs86400Seconds) {
  useZone("UTC");
  SelectedDay day;
  day.set(946684800);
  day.step(-1);
  EXPECT_EQ(day.value, 946684800 - 86400);
  EXPECT_EQ(std::string(day.text), "31/12/99");
  day.step(-1);
  EXPECT_EQ(day.value, 946684800 - 2 * 86400);
  day.step(1);
  day.step(1);
  EXPECT_EQ(day.value, 946684800);
  EXPECT_EQ(std::string(day.text), "01/01/00");
}

// The clock changes in Berlin on 29/03/26 (a day of 23 hours) and 25/10/26 (25 hours).
TEST_F(SelectedDayTest, AcrossAClockChangeEachStepIsOneCalendarDay) {
  useZone("Europe/Berlin");
  const struct {
    const char* start;  // the time the program was started
    std::time_t t;
    std::vector<std::string> left;  // the days that Left shows, one after another
  } cases[] = {
      {"00:30 on 30/03/26", 1774823400, {"29/03/26", "28/03/26", "27/03/26"}},
      {"23:30 on 26/10/26", 1793053800, {"25/10/26", "24/10/26", "23/10/26"}},
      {"02:30 on 31/03/26, an hour that 29/03 lacks",
       1774917000,
       {"30/03/26", "29/03/26", "28/03/26"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    SelectedDay day;
    day.set(c.t);
    const std::string startText = day.text;
    for (const std::string& expected : c.left) {
      day.step(-1);
      EXPECT_EQ(std::string(day.text), expected);
      EXPECT_LT(day.value, c.t);
    }
    // Right walks the same days back and ends on the start, not past it.
    for (auto back = c.left.rbegin() + 1; back != c.left.rend(); ++back) {
      day.step(1);
      EXPECT_EQ(std::string(day.text), *back);
    }
    day.step(1);
    EXPECT_EQ(std::string(day.text), startText);
    EXPECT_EQ(day.value, c.t);
  }
}

TEST_F(SelectedDayTest, ThreeYearsOfStepsShowEveryDateOnce) {
  useZone("Europe/Berlin");
  SelectedDay day;
  day.set(1774823400);  // 00:30 on 30/03/26
  std::set<std::string> seen{day.text};
  for (int i = 0; i < 3 * 366; ++i) {
    const std::time_t before = day.value;
    day.step(-1);
    EXPECT_TRUE(seen.insert(day.text).second) << day.text;
    // One calendar day back is 23, 24 or 25 hours.
    const std::time_t hours = (before - day.value) / 3600;
    EXPECT_TRUE(hours >= 23 && hours <= 25) << day.text;
  }
}

}  // namespace
}  // namespace kdw::test
