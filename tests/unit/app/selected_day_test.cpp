// The selected day's text: the local date of its time value, "dd/mm/yy".
#include "app/selected_day.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

TEST_F(SelectedDayTest, AStepIsExactly86400Seconds) {
  useZone("UTC");
  SelectedDay day;
  day.set(946684800);
  day.step(-1);
  EXPECT_EQ(day.value, 946684800 - 86400);
  EXPECT_EQ(std::string(day.text), "31/12/99");
  day.step(1);
  EXPECT_EQ(std::string(day.text), "01/01/00");
}

}  // namespace
}  // namespace kdw::test
