// The day index: how the log is cut into days, what each record holds, and
// that no input makes the indexer read or write outside its buffers.
#include "log/day_index.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "log/keyword_set.h"
#include "log/log_stream.h"
#include "log/pass_check.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "screen/termination.h"
#include "support/fixture.h"
#include "support/log_lines.h"

namespace kdw::test {
namespace {

constexpr char kMessages[] = "Creating index...Done \n\r";

// The nine line flags as a text: "010000000" for line 2 alone.
std::string flags(const DayRecord& day) {
  std::string text;
  for (std::uint8_t f : day.lineUsed) text += char('0' + f);
  return text;
}

// Fills every record with junk, so a test sees what the indexer really wrote.
void spoilTable() {
  for (DayRecord& day : testLog().days) {
    day.lineUsed.fill(1);
    std::strcpy(day.date, "junk");
    day.offset = -7;
    day.lineCount = 77;
    day.sessionCount = 77;
  }
}

void expectTerminator(std::uint32_t at) {
  SCOPED_TRACE("terminator at " + std::to_string(at));
  const DayRecord& end = testLog().days[at];
  EXPECT_EQ(flags(end), "000000000");
  EXPECT_EQ(end.lineCount, 0u);
  EXPECT_EQ(end.sessionCount, 0u);
}

class DayIndexTest : public KdwTest {
 protected:
  std::uint32_t index(const std::string& log) {
    openLog(log);
    spoilTable();
    return buildDayIndex(testLog());
  }
  const DayRecord& day(std::size_t i) { return testLog().days[i]; }
};

TEST_F(DayIndexTest, AnEmptyLogHasNoDaysAndATerminatorAtZero) {
  EXPECT_EQ(index(""), 0u);
  EXPECT_EQ(screen().output(), kMessages);
  expectTerminator(0);
}

TEST_F(DayIndexTest, WithoutAnOpenLogNothingIsReadAndTheMessagesStillCome) {
  spoilTable();
  EXPECT_EQ(buildDayIndex(testLog()), 0u);
  EXPECT_EQ(screen().output(), kMessages);
  expectTerminator(0);
}

TEST_F(DayIndexTest, AReadErrorEndsReadingAsTheEndOfTheFileDoes) {
  std::FILE* directory = std::fopen(".", "rb");  // opens on Linux; every read fails
  ASSERT_NE(directory, nullptr);
  testLog().stream.adopt(directory);
  spoilTable();
  EXPECT_EQ(buildDayIndex(testLog()), 0u);
  EXPECT_EQ(screen().output(), kMessages);
  expectTerminator(0);
}

TEST_F(DayIndexTest, OneLineIsADayThatCountsItsOwnLine) {
  const std::string log = logLine("01/02/99", '1', "Done, 2:5020/1, 00:00:01, 0/0, 0/0");
  EXPECT_EQ(index(log), 1u);
  EXPECT_STREQ(day(0).date, "01/02/99");
  EXPECT_EQ(day(0).offset, 0);
  EXPECT_EQ(day(0).lineCount, 1u);
  EXPECT_EQ(day(0).sessionCount, 1u);  // the first line of a day is searched like any other
  EXPECT_EQ(flags(day(0)), "100000000");
  expectTerminator(1);
  EXPECT_EQ(screen().output(), kMessages);
}

TEST_F(DayIndexTest, LinesOfOneDateMakeOneDayCountingEveryLine) {
  const std::string log = logLine("01/02/99", '3', "Human call") +
                          logLine("01/02/99", '2', "Event MAIL") +
                          logLine("01/02/99", '2', "Done, 2:5020/1, 00:01:00, 1/0, 10/0") +
                          logLine("01/02/99", '5', "Connect VOICE") +
                          logLine("01/02/99", '1', "Incoming call: CONNECT 300");
  EXPECT_EQ(index(log), 1u);
  EXPECT_EQ(day(0).offset, 0);
  EXPECT_EQ(day(0).lineCount, 5u);
  EXPECT_EQ(day(0).sessionCount, 3u);
  EXPECT_EQ(flags(day(0)), "011010000");  // line 3 too: its Human call is the first line
  expectTerminator(1);
}

TEST_F(DayIndexTest, TheLineThatEndsADayIsTheFirstLineOfTheNext) {
  const std::string a = logLine("01/02/99", '1', "Event MAIL") +
                        logLine("01/02/99", '1', "Human call") +
                        logLine("01/02/99", '1', "Connect OTHER");
  const std::string b = logLine("02/02/99", '4', "Done, 2:5020/1, 00:01:00, 1/0, 10/0") +
                        logLine("02/02/99", '6', "Human call") +
                        logLine("02/02/99", '7', "Connect VOICE") +
                        logLine("02/02/99", '8', "Event MAIL");
  EXPECT_EQ(index(a + b), 2u);
  EXPECT_STREQ(day(0).date, "01/02/99");
  EXPECT_EQ(day(0).offset, 0);
  EXPECT_EQ(day(0).lineCount, 3u);
  EXPECT_EQ(day(0).sessionCount, 2u);
  EXPECT_EQ(flags(day(0)), "100000000");
  EXPECT_STREQ(day(1).date, "02/02/99");
  EXPECT_EQ(day(1).offset, FileOffset(a.size()));
  EXPECT_EQ(day(1).lineCount, 4u);
  EXPECT_EQ(day(1).sessionCount, 3u);
  EXPECT_EQ(flags(day(1)), "000101100");
  expectTerminator(2);
}

TEST_F(DayIndexTest, SessionWordsAndLineFlagsOfACountedLine) {
  struct Case {
    const char* line;  // the day's second line, bytes as they stand in the file
    std::uint32_t sessions;
    const char* flags;
  };
  const Case cases[] = {
      {"01/02/99 10:11:12 [2,ABC] Done, 2:5020/1, 00:01:00, 1/0, 10/0\r\n", 1, "010000000"},
      {"01/02/99 10:11:12 [9,ABC] Human call\r\n", 1, "000000001"},
      {"01/02/99 10:11:12 [1,ABC] Connect VOICE\r\n", 1, "100000000"},
      {"01/02/99 10:11:12 [3,ABC] Connect OTHER\r\n", 1, "001000000"},
      {"01/02/99 10:11:12 [4,ABC] Human call, Done,\r\n", 2, "000100000"},
      {"01/02/99 10:11:12 [4,ABC] Connect VOICE Connect OTHER Human call Done,\r\n", 4,
       "000100000"},
      {"01/02/99 10:11:12 [4,ABC] Done, then Done, again\r\n", 1, "000100000"},
      {"Done, anywhere, 01/02/99\r\n", 1, "000000000"},  // byte 19 is a blank
      {"01/02/99 10:11:12 [0,ABC] Human call\r\n", 1, "000000000"},
      {"01/02/99 10:11:12 [x,ABC] Human call\r\n", 1, "000000000"},
      {"01/02/99 Done,\r\n", 1, "000000000"},      // 16 bytes: no column 19
      {"01/02/99 Done,abcd\r\n", 1, "000000000"},  // byte 19 is the line feed
      {"01/02/99 Done,abcde", 1, "000000000"},     // 19 bytes at the end of the file
      {"01/02/99 Done,abcde5", 1, "000010000"},    // 20 bytes: byte 19 is the digit
      {"01/02/99 10:11:12 [2,ABC] Incoming call: CONNECT 300\r\n", 0, "000000000"},
      {"01/02/99 10:11:12 [2,ABC] Done. human call, Connect voice\r\n", 0, "000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(index(logLine("01/02/99", '1', "Event") + c.line), 1u);
    EXPECT_EQ(day(0).lineCount, 2u);
    EXPECT_EQ(day(0).sessionCount, c.sessions);
    EXPECT_EQ(flags(day(0)), c.flags);
  }
}

TEST_F(DayIndexTest, TheConfiguredSessionWordsAreTheOnesLookedFor) {
  keywords().set(Keyword::Done, "Closed:");
  keywords().set(Keyword::Human, "Hello");
  const std::string log = logLine("01/02/99", '1', "Event") +
                          logLine("01/02/99", '2', "Done, 2:5020/1, 00:01:00, 1/0, 10/0") +
                          logLine("01/02/99", '3', "Human call") +
                          logLine("01/02/99", '4', "Closed: 2:5020/1") +
                          logLine("01/02/99", '5', "Hello there");
  EXPECT_EQ(index(log), 1u);
  EXPECT_EQ(day(0).sessionCount, 2u);
  EXPECT_EQ(flags(day(0)), "000110000");
}

TEST_F(DayIndexTest, TheFirstLineOfTheLogNamesItsDayByItsFirstToken) {
  struct Case {
    std::string firstLine;
    const char* date;
  };
  const Case cases[] = {
      {"01/02/99 10:11:12 [1,ABC] Event\r\n", "01/02/99"},
      {"   01/02/99 10:11:12\r\n", "01/02/99"},  // blanks before the token are passed over
      {"LONGTOKEN123 rest\r\n", "LONGTOKE"},
      {"\t01/02 rest\r\n", "\t01/02"},  // only blanks delimit
      {"one\r\n", "one\r\n"},           // so do the line's end bytes not
      {"\r\n", ""},                     // an empty line names no date
      {"   ", ""},                      // blanks up to the end of the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    EXPECT_EQ(index(c.firstLine), 1u);
    EXPECT_STREQ(day(0).date, c.date);
    EXPECT_EQ(day(0).offset, 0);
    EXPECT_EQ(day(0).lineCount, 1u);
  }
}

TEST_F(DayIndexTest, ALineWithoutADateBelongsToTheDayInProgress) {
  // Each stray line stands between two lines of 01/02/99 with a call each; a line of 02/02/99
  // ends the day. Only a first token of the form dd/mm/yy is a date.
  const std::string lineOfTwoKb = std::string(2000, 'y') + "\r\n";
  struct Case {
    const char* name;
    std::string stray;
    std::uint32_t strayLines;
    std::uint32_t straySessions;
  };
  const Case cases[] = {
      {"an empty line", "\r\n", 1, 0},
      {"bare line feeds", "\n\n", 2, 0},
      {"a line of blanks", "   \r\n", 1, 0},
      {"a line of another format", "2026-12-25 10:00:00 Human call\r\n", 1, 1},
      {"a date after byte 0", "later 02/02/99 Event\r\n", 1, 0},
      {"a token that is no dd/mm/yy", "02/02/1999 Event\r\n", 1, 0},
      {"a date with no blank after it", "02/02/99x Event\r\n", 1, 0},
      {"a line over 1023 bytes", lineOfTwoKb, 2, 0},
      // The rest of a long line is no line of its own, whatever it begins with.
      {"the rest of a long line begins with a date",
       "01/02/99 " + std::string(1023 - 9, 'x') + "02/02/99 Event\r\n", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = logLine("01/02/99", '1', "Human call") + c.stray +
                          logLine("01/02/99", '2', "Connect VOICE");
    const std::string log = a + logLine("02/02/99", '1', "Event");
    ASSERT_EQ(index(log), 2u);
    EXPECT_STREQ(day(0).date, "01/02/99");
    EXPECT_EQ(day(0).lineCount, 2 + c.strayLines);
    EXPECT_EQ(day(0).sessionCount, 2 + c.straySessions);
    EXPECT_STREQ(day(1).date, "02/02/99");
    EXPECT_EQ(day(1).offset, FileOffset(a.size()));
    EXPECT_EQ(day(1).lineCount, 1u);
    expectTerminator(2);
  }
}

TEST_F(DayIndexTest, LinesBeforeTheFirstDateMakeADayOfTheirOwn) {
  // The log's first line begins a day whatever it holds: here one without a date, whose
  // lines up to the first dated one are its own.
  const std::string head = "\r\nstarted\r\n";
  const std::string log = head + logLine("01/02/99", '1', "Human call");
  ASSERT_EQ(index(log), 2u);
  EXPECT_STREQ(day(0).date, "");
  EXPECT_EQ(day(0).lineCount, 2u);
  EXPECT_STREQ(day(1).date, "01/02/99");
  EXPECT_EQ(day(1).offset, FileOffset(head.size()));
  EXPECT_EQ(day(1).sessionCount, 1u);
}

TEST_F(DayIndexTest, ADateThatComesBackIsARunOfTheSameDay) {
  // The clock was set back: 01/02/99 stands again after 02/02/99.
  const std::string a = logLine("01/02/99", '1', "Human call");
  const std::string b = logLine("02/02/99", '2', "Human call");
  const std::string c = logLine("01/02/99", '3', "Connect VOICE");
  ASSERT_EQ(index(a + b + c), 3u);
  EXPECT_STREQ(day(2).date, "01/02/99");
  EXPECT_EQ(day(0).nextRun, 2u);
  EXPECT_FALSE(day(0).laterRun);
  EXPECT_EQ(day(1).nextRun, 0u);
  EXPECT_TRUE(day(2).laterRun);
  EXPECT_EQ(testLog().days.find("01/02/99"), 0u);
  EXPECT_EQ(testLog().days.find("02/02/99"), 1u);
  EXPECT_EQ(testLog().days.find("03/02/99"), 3u);
  const DaySpan span = testLog().days.span(0);
  ASSERT_EQ(span.runs.size(), 2u);
  EXPECT_EQ(span.runs[1].offset, FileOffset(a.size() + b.size()));
  EXPECT_EQ(span.sessionCount, 2u);
  EXPECT_EQ(span.lineUsed, (std::array<std::uint8_t, 9>{1, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(DayIndexTest, EveryDayOfALongLogIsIndexedAndLoaded) {
  // Each date: a plain line, a Human call and a Connect VOICE, the last day being today's.
  for (const std::uint32_t days : {799u, 800u, 2000u}) {
    SCOPED_TRACE(std::to_string(days) + " days");
    std::vector<std::string> dates;
    std::string log;
    for (std::uint32_t d = 0; d < days; ++d) {
      dates.push_back(calendarDate(days - 1 - d));
      log += logLine(dates.back(), '1', "Event") + logLine(dates.back(), '2', "Human call") +
             logLine(dates.back(), '3', "Connect VOICE");
    }
    ASSERT_EQ(index(log), days);
    EXPECT_EQ(testLog().days.count, days);
    EXPECT_STREQ(day(0).date, dates.front().c_str());
    EXPECT_EQ(day(0).lineCount, 3u);
    EXPECT_EQ(day(0).sessionCount, 2u);
    EXPECT_STREQ(day(days - 1).date, dates.back().c_str());
    EXPECT_EQ(day(days - 1).lineCount, 3u);
    EXPECT_EQ(day(days - 1).sessionCount, 2u);
    expectTerminator(days);

    SessionLoadState first;
    loadSessions(testLog(), first, dates.front().c_str(), '0');
    EXPECT_EQ(first.dayIndex, 0);
    EXPECT_EQ(first.loadedCount, 2);
    SessionLoadState today;
    loadSessions(testLog(), today, dates.back().c_str(), '0');
    EXPECT_EQ(today.dayIndex, days - 1);
    ASSERT_EQ(today.loadedCount, 2);
    EXPECT_EQ(testLog().sessions[0].kind, SessionKind::Human);
    EXPECT_EQ(testLog().sessions[1].kind, SessionKind::Voice);
  }
}

TEST_F(DayIndexTest, ATerminationSignalThatCameEndsThePassAtItsNextBlock) {
  std::string log;
  for (int d = 0; d < 400; ++d)
    log += logLine(calendarDate(400 - d), '1', "Event") +
           logLine(calendarDate(400 - d), '1', "Human call");
  openLog(log);
  EXPECT_EXIT(
      {
        installSignalHandlers();
        setPassCheck(checkTermination);
        raise(SIGTERM);
        buildDayIndex(testLog());
        std::fputs("the whole log was read\n", stderr);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
}

TEST_F(DayIndexTest, ARebuildStartsAgainFromTheTopAndSeesAppendedLines) {
  const std::string a = logLine("01/02/99", '1', "Event") + logLine("01/02/99", '1', "Human call");
  const std::string b = logLine("02/02/99", '2', "Event") + logLine("02/02/99", '2', "Event") +
                        logLine("02/02/99", '2', "Human call");
  EXPECT_EQ(index(a + b), 2u);
  const DayRecord first = day(0);
  EXPECT_EQ(day(1).lineCount, 3u);
  EXPECT_EQ(day(1).sessionCount, 1u);

  // The mailer goes on writing through a stream of its own.
  std::FILE* mailer = std::fopen("test.log", "ab");
  ASSERT_NE(mailer, nullptr);
  const std::string more = logLine("02/02/99", '3', "Connect VOICE") +
                           logLine("03/02/99", '4', "Event") + logLine("03/02/99", '4', "Event") +
                           logLine("03/02/99", '5', "Connect OTHER");
  std::fputs(more.c_str(), mailer);
  std::fclose(mailer);

  EXPECT_EQ(buildDayIndex(testLog()), 3u);
  EXPECT_STREQ(day(0).date, first.date);
  EXPECT_EQ(day(0).offset, first.offset);
  EXPECT_EQ(day(0).lineCount, first.lineCount);
  EXPECT_EQ(day(0).sessionCount, first.sessionCount);
  EXPECT_EQ(day(1).lineCount, 4u);
  EXPECT_EQ(day(1).sessionCount, 2u);
  EXPECT_EQ(flags(day(1)), "011000000");
  EXPECT_STREQ(day(2).date, "03/02/99");
  EXPECT_EQ(day(2).lineCount, 3u);
  EXPECT_EQ(flags(day(2)), "000010000");
  expectTerminator(3);
  EXPECT_EQ(screen().output(), std::string(kMessages) + kMessages);
}

TEST_F(DayIndexTest, ARebuildAfterTheLogShrankEndsAtTheNewTerminator) {
  const std::string a = logLine("01/02/99", '1', "Event") + logLine("01/02/99", '1', "Human call");
  const std::string b = logLine("02/02/99", '2', "Event") + logLine("02/02/99", '2', "Event") +
                        logLine("02/02/99", '2', "Human call");
  EXPECT_EQ(index(a + b), 2u);
  testLog().stream.close();
  openLog(a);
  EXPECT_EQ(buildDayIndex(testLog()), 1u);
  EXPECT_EQ(day(0).lineCount, 2u);
  expectTerminator(1);
}

// Whatever the bytes, the records stay inside the file and their dates inside their field.
void expectSaneRecords(std::uint32_t days, std::size_t fileSize) {
  FileOffset previous = 0;
  for (std::uint32_t i = 0; i < days; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const DayRecord& d = testLog().days[i];
    EXPECT_LE(std::strlen(d.date), 8u);  // stops inside the field: a NUL is there
    if (i == 0) {
      EXPECT_EQ(d.offset, 0);
    } else {
      EXPECT_GT(d.offset, previous);
    }
    EXPECT_LE(d.offset, FileOffset(fileSize));
    previous = d.offset;
    for (std::uint8_t f : d.lineUsed) EXPECT_LE(f, 1);
  }
  expectTerminator(days);
}

TEST_F(DayIndexTest, HostileBytesGiveSaneRecords) {
  using namespace std::string_literals;
  // Three well-formed lines after the junk; the first of them ends the junk's day.
  const std::string normal = logLine("02/02/99", '1', "Event") + logLine("02/02/99", '2', "Event") +
                             logLine("02/02/99", '3', "Human call");
  struct Case {
    const char* name;
    std::string junk;
    std::uint32_t junkLines;
    std::uint32_t junkSessions;
  };
  const Case cases[] = {
      // A NUL ends the line for the searches: the Done after it is not seen.
      {"NUL inside a line", "01/02/99 x\r\n01/02/99 10:11:12 [1,ABC] \0Done,\r\n"s, 2, 0},
      // A NUL first gives a day without a date, which the line after it joins.
      {"NUL first", "\0\0\0 01/02/99\r\n\0Done,\r\n"s, 2, 0},
      {"bytes 255, 27 and controls", "\xff\x1b\x01 \xff\x1b[2J\r\n\x1b\xff Human call\r\n"s, 2, 1},
      {"CR-only line ends", "01/02/99 a\r01/02/99 Done,\r01/02/99 b\r\n"s, 1, 1},
      // Read in pieces of 1023 bytes, the day of the long line holds them all.
      {"1 MB line", "01/02/99 " + std::string(1 << 20, 'x') + " Done,\r\n", 1026, 1},
      {"100 line feeds", std::string(100, '\n'), 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = c.junk + normal;
    const std::uint32_t days = index(log);
    ASSERT_EQ(days, 2u);
    expectSaneRecords(days, log.size());
    EXPECT_EQ(day(0).lineCount, c.junkLines);
    EXPECT_EQ(day(0).sessionCount, c.junkSessions);
    EXPECT_STREQ(day(1).date, "02/02/99");
    EXPECT_EQ(day(1).offset, FileOffset(c.junk.size()));
    EXPECT_EQ(day(1).lineCount, 3u);
    EXPECT_EQ(day(1).sessionCount, 1u);
    EXPECT_EQ(flags(day(1)), "001000000");
  }
  // A date that changes at every line makes a record a line, until the table is full.
  std::string flipping;
  for (std::uint32_t i = 0; i <= kMaxDays; ++i)
    flipping += logLine(i % 2 ? "02/02/99" : "01/02/99", '1', "Event");
  flipping += logLine("03/02/99", '1', "Human call");
  ASSERT_EQ(index(flipping), kMaxDays);
  expectSaneRecords(kMaxDays, flipping.size());
  EXPECT_STREQ(day(kMaxDays - 1).date, "02/02/99");
  EXPECT_EQ(day(kMaxDays - 1).lineCount, 1u);
}

}  // namespace
}  // namespace kdw::test
