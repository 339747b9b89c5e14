// What a date of the log is: the text that begins a day and the calendar day it names. The
// calendar steps of the shown day are tested with it, in tests/unit/app/selected_day_test.cpp.
#include "log/log_date.h"

#include <gtest/gtest.h>

#include <string>

namespace kdw::test {
namespace {

TEST(LogDate, TheDateALineCarries) {
  const struct {
    const char* line;
    const char* date;  // empty: the line carries none
  } cases[] = {
      {"01/02/99 10:11:12 [1,ABC] Event", "01/02/99"},
      {"01/02/99", "01/02/99"},            // the whole line
      {"   01/02/99 Event", "01/02/99"},   // blanks before the token are passed over
      {"31/02/99 Event", "31/02/99"},      // the form, not the calendar
      {"01/02/99x Event", ""},             // a longer token
      {"01/02/99\r\n", ""},                // the line end is part of the token
      {"1/02/99 Event", ""},               // a digit short
      {"01-02-99 Event", ""},              // other separators
      {"2026-12-25 10:00:00 status", ""},  // another program's date
      {"later 01/02/99 Event", ""},        // not the first token
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lineDate(c.line), c.date) << c.line;
}

TEST(LogDate, CalendarDaysAndTheTwoDigitYear) {
  const struct {
    const char* date;
    std::string iso;
    bool valid;
  } cases[] = {
      {"01/01/70", "1970-01-01", true}, {"31/12/69", "2069-12-31", true},
      {"01/01/27", "2027-01-01", true}, {"29/02/00", "2000-02-29", true},
      {"29/02/99", "29/02/99", false},  {"31/04/26", "31/04/26", false},
      {"00/00/00", "00/00/00", false},  {"32/01/26", "32/01/26", false},
      {"01/13/26", "01/13/26", false},  {"1/1/26", "1/1/26", false},
      {"01-01-26", "01-01-26", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isoDate(c.date), c.iso) << c.date;
    EXPECT_EQ(dayNumber(c.date).has_value(), c.valid) << c.date;
  }
  EXPECT_EQ(dayNumber("01/01/70"), 0);
  EXPECT_EQ(*dayNumber("01/03/00") - *dayNumber("28/02/00"), 2);
  EXPECT_EQ(*dayNumber("01/01/00") - *dayNumber("31/12/99"), 1);
}

}  // namespace
}  // namespace kdw::test
