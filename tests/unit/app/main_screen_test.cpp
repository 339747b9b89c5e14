// The key loop on the in-memory console, with a fixed "today".
#include "app/main_screen.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "log/day_index.h"
#include "log/log_stream.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/screen_text.h"

namespace kdw::test {
namespace {

// 22/12/26 12:00:00 UTC; the tests run with TZ=UTC.
constexpr std::time_t kToday = 1797940800;

std::string line(const char* date, const char* time, char modemLine, const std::string& message) {
  return std::string(date) + " " + time + " [" + modemLine + ",ABC] " + message + "\r\n";
}

// Two plain lines first: the indexer drops the line that ends the day before.
std::string dayStart(const char* date) {
  return line(date, "00:00:01", '1', "Event started") + line(date, "00:00:02", '1', "Stat: ok");
}

std::string call(const char* date, const char* time, char modemLine, const char* system) {
  return line(date, time, modemLine, "Incoming call: CONNECT 33600") +
         line(date, time, modemLine, std::string("Session with ") + system) +
         line(date, time, modemLine, "Done, 2:5020/1, 00:01:02, 3/4, 120/340");
}

class MainScreenTest : public KdwTest {
 protected:
  void SetUp() override {
    KdwTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
  }

  void start(const std::string& log) {
    openLog(log);
    buildDayIndex(testLog());
    ASSERT_GT(testLog().days.count, 0u);
  }

  int run() { return runMainScreen(testLog(), userCursor_, kToday); }

  // Records the date and counter boxes when the script gets here.
  void noteBoxes() {
    screen().whenReached([this] {
      boxes_.push_back(rowText(screen(), 0, 36, 45, Source::Shown) + " " +
                       rowText(screen(), 0, 65, 73, Source::Shown));
    });
  }

  CursorType userCursor_{6, 7, 1, 0};
  std::vector<std::string> boxes_;
};

const std::string kTwoDays = dayStart("21/12/26") +
                             call("21/12/26", "10:00:00", '1', "Yesterday BBS") +
                             dayStart("22/12/26") + call("22/12/26", "09:00:00", '1', "First BBS") +
                             call("22/12/26", "10:00:00", '2', "Second BBS");

TEST_F(MainScreenTest, LeftAndRightStepDaysButNeverPastToday) {
  start(kTwoDays);
  noteBoxes();
  for (const char* key : {"Right", "Left", "Left", "Right", "Right", "Right"}) {
    screen().typeKeys({key});
    noteBoxes();
  }
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> expected = {
      "[22/12/26] [002/001]",  // start
      "[22/12/26] [002/001]",  // Right on the start day does nothing
      "[21/12/26] [001/001]",  // Left
      "[        ] [       ]",  // a day before the log: no sessions, no bar
      "[21/12/26] [001/001]",  // Right
      "[22/12/26] [002/001]",  // back on the start day
      "[22/12/26] [002/001]",  // and not past it
  };
  EXPECT_EQ(boxes_, expected);
}

// Past 799 days every day is still indexed: today opens with its calls, and Left reaches the
// log's first day and then the empty day before it.
TEST_F(MainScreenTest, ALogOfManyDaysOpensOnTodayAndLeftReachesItsFirstDay) {
  for (const std::uint32_t days : {800u, 2000u}) {
    SCOPED_TRACE(std::to_string(days) + " days");
    boxes_.clear();
    std::string log;
    for (std::uint32_t back = days; back-- > 0;) {
      const std::string date = calendarDate(back);
      log += dayStart(date.c_str()) + call(date.c_str(), "10:00:00", '1', "Daily BBS");
      if (back == 0) log += call(date.c_str(), "11:00:00", '2', "Second BBS");
    }
    start(log);
    EXPECT_EQ(testLog().days.count, days);
    noteBoxes();
    for (std::uint32_t i = 1; i < days; ++i) screen().typeKeys({"Left"});
    noteBoxes();
    screen().typeKeys({"Left"});
    noteBoxes();
    EXPECT_EQ(run(), 0);
    const std::vector<std::string> expected = {
        "[22/12/26] [002/001]",
        "[" + calendarDate(days - 1) + "] [001/001]",
        "[        ] [       ]",
    };
    EXPECT_EQ(boxes_, expected);
  }
}

TEST_F(MainScreenTest, BarReturnsToFirstSessionAfterDayChange) {
  start(kTwoDays);
  screen().typeKeys({"Down"});
  noteBoxes();
  screen().typeKeys({"Left", "Right"});
  noteBoxes();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"[22/12/26] [002/002]", "[22/12/26] [002/001]"}));
}

TEST_F(MainScreenTest, DigitWithoutSessionsMarksItsBoxAndClearsDetails) {
  start(kTwoDays);
  screen().whenReached([this] {
    EXPECT_EQ(rowText(screen(), 16, 1, 77, Source::Shown).find("Incoming session"), 30u);
  });
  screen().typeKeys({"5"});
  screen().whenReached([this] {
    EXPECT_EQ(rowText(screen(), 0, 13, 15, Source::Shown), "[5]");
    EXPECT_EQ(rowAttrs(screen(), 0, 13, 15, Source::Shown), attrs(0x1B, 3));
    for (int row : {16, 17, 18, 20, 21, 22, 23})
      EXPECT_EQ(rowText(screen(), row, 1, 77, Source::Shown), std::string(77, ' ')) << row;
    EXPECT_EQ(rowText(screen(), 0, 65, 73, Source::Shown), "[       ]");
  });
  screen().typeKeys({"2"});
  noteBoxes();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(boxes_, std::vector<std::string>{"[22/12/26] [001/001]"});
}

TEST_F(MainScreenTest, SessionKeysDoNothingOnADayWithoutSessions) {
  start(dayStart("21/12/26") + call("21/12/26", "10:00:00", '1', "Yesterday BBS"));
  const std::string log = dir() / "test.log";
  screen().whenReached([&] {
    std::FILE* f = std::fopen(log.c_str(), "ab");
    const std::string today = dayStart("22/12/26") + call("22/12/26", "11:00:00", '1', "New BBS");
    std::fwrite(today.data(), 1, today.size(), f);
    std::fclose(f);
  });
  const std::string before = screen().output();
  screen().typeKeys({"F9", "F1", "F3", "F4", "Enter"});
  noteBoxes();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(screen().output(), before) << "F9 on an empty day rebuilt the index";
  EXPECT_EQ(boxes_, std::vector<std::string>{"[        ] [       ]"});
}

TEST_F(MainScreenTest, F9TakesInWhatTheMailerAppended) {
  start(kTwoDays);
  const std::string log = dir() / "test.log";
  screen().typeKeys({"Down"});
  screen().whenReached([&] {
    std::FILE* f = std::fopen(log.c_str(), "ab");
    const std::string more = call("22/12/26", "11:00:00", '3', "Third BBS");
    std::fwrite(more.data(), 1, more.size(), f);
    std::fclose(f);
  });
  screen().typeKeys({"F9"});
  noteBoxes();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(boxes_, std::vector<std::string>{"[22/12/26] [003/001]"});
  std::size_t count = 0;
  for (std::size_t at = 0;
       (at = screen().output().find("Creating index...Done \n\r", at)) != std::string::npos; ++at)
    ++count;
  EXPECT_EQ(count, 2u) << "one indexing before the screen, one for F9";
}

TEST_F(MainScreenTest, F9OnAnEmptiedLogGivesTheScreenBackWithStatus1) {
  start(kTwoDays);
  const std::string log = dir() / "test.log";
  screen().whenReached([&] { std::fclose(std::fopen(log.c_str(), "wb")); });
  screen().typeKeys({"F9", "Down"});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(screen().keysLeft(), 1u) << "the loop went on after the failed rebuild";
  const MemoryConsole fresh;
  for (int row = 0; row < kScreenRows; ++row)
    EXPECT_EQ(rowAttrs(screen(), row, 0, 79, Source::Shown), rowAttrs(fresh, row)) << row;
  EXPECT_EQ(screen().currentCursorType().endLine, 7);
  EXPECT_EQ(testLog().stream.get(), nullptr);
}

TEST_F(MainScreenTest, EscGivesBackTheScreenTheCursorAndClosesTheLog) {
  start(kTwoDays);
  screen().typeKeys({"Down", "PgDn", "Esc"});
  EXPECT_EQ(run(), 0);
  const MemoryConsole fresh;
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(rowText(screen(), row, 0, 79, Source::Shown), rowText(fresh, row)) << row;
    EXPECT_EQ(rowAttrs(screen(), row, 0, 79, Source::Shown), rowAttrs(fresh, row)) << row;
  }
  EXPECT_EQ(screen().currentCursorType().startLine, 6);
  EXPECT_EQ(screen().currentCursorType().attribute, 0);
  EXPECT_EQ(testLog().stream.get(), nullptr);
  EXPECT_FALSE(screen().fullScreen());
}

}  // namespace
}  // namespace kdw::test

namespace kdw::test {
namespace {

// Enter, F1, F3 and F4 open their viewers over the main screen, which comes back as it was.
TEST_F(MainScreenTest, ViewersOpenOverTheScreenAndGiveItBack) {
  start(dayStart("22/12/26") + call("22/12/26", "09:00:00", '1', "First BBS") +
        line("22/12/26", "09:30:00", '1', "Human call") +
        line("22/12/26", "09:40:00", '1', "Stat: end"));
  writeFile("read.me", "Help for kdw2\r\n");
  std::string mainScreen;
  std::vector<std::string> seen;
  auto keep = [&] { mainScreen = screenDump(screen(), Source::Shown); };
  auto note = [&] { seen.push_back(screenDump(screen(), Source::Shown)); };
  auto same = [&] { EXPECT_EQ(screenDump(screen(), Source::Shown), mainScreen); };
  screen().whenReached(keep);
  for (const char* key : {"Enter", "F3", "F1", "F4"}) {
    screen().typeKeys({key});
    screen().whenReached(note);
    screen().typeKeys({"Esc"});
    screen().whenReached(same);
  }
  screen().typeKeys({"Down", "Enter"});
  screen().whenReached(note);
  screen().typeKeys({"Esc", "Esc"});
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(seen.size(), 5u);
  const std::string frame = utf8("\xC9\xCD\xCD");
  for (const std::string& s : seen) EXPECT_EQ(s.rfind(frame, 0), 0u) << s;
  // Enter on a call: its report.
  EXPECT_NE(seen[0].find("Incoming call  CONNECT 33600"), std::string::npos) << seen[0];
  // F3: the raw log around the call.
  EXPECT_NE(seen[1].find("22/12/26 09:00:00 [1,ABC] Incoming call"), std::string::npos) << seen[1];
  // F1: read.me.
  EXPECT_NE(seen[2].find("Help for kdw2"), std::string::npos) << seen[2];
  // F4: the analyzer page, written to logr.txt.
  EXPECT_EQ(readFile("logr.txt").size(), 45u);
  // Enter on a Human call: the raw log.
  EXPECT_NE(seen[4].find("22/12/26 09:30:00 [1,ABC] Human call"), std::string::npos) << seen[4];
  EXPECT_FALSE(std::filesystem::exists(dir() / "shortorx.log"));
}

// A day of more sessions than 16 bits count: 69,999 human calls, one a second, then one
// incoming call. PgDn to the end puts the bar on that call, and every view agrees on it.
TEST_F(MainScreenTest, TheBarDetailsReportAndRawLogAgreeOnTheLastOf70000Sessions) {
  std::string log = dayStart("22/12/26");
  for (int i = 0; i < 69999; ++i) {
    char time[16];
    const int t = 3 + i;
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
    log += line("22/12/26", time, '1', "Human call");
  }
  log += line("22/12/26", "23:59:00", '2', "Incoming call: CONNECT 70000") +
         line("22/12/26", "23:59:01", '2', "Session with 2:5020/70000 Last Node") +
         line("22/12/26", "23:59:30", '2', "Done, 2:5020/70000, 00:00:30, 1/2, 300/400");
  start(log);
  std::vector<std::string> seen;
  auto note = [&] { seen.push_back(screenDump(screen(), Source::Shown)); };
  for (int i = 0; i < 7000; ++i) screen().typeKeys({"PgDn"});
  // Neither key moves on past the last session.
  screen().typeKeys({"Down", "PgDn"});
  screen().whenReached([this] {
    const auto shown = [this](int row, int first = 0, int last = 79) {
      return rowText(screen(), row, first, last, Source::Shown);
    };
    EXPECT_EQ(shown(0, 63, 79), "──[70000/70000]─┐");
    // The bar on the tenth row of the last page; the frame around the list as it was.
    EXPECT_EQ(shown(1),
              "│  │  Time  │          System              │   Len  │Files r/s│   Bytes r/s    │");
    EXPECT_EQ(shown(2),
              "├──┼────────┼──────────────────────────────┼────────┼─────────┼────────────────┤");
    EXPECT_EQ(shown(12),
              "│ 2│23:59:00│ 2:5020/70000 Last Node       │00:00:30│ 1/2     │ 300/400        │");
    EXPECT_EQ(rowAttrs(screen(), 12, 4, 11, Source::Shown), attrs(0x9A, 8));
    EXPECT_EQ(shown(13),
              "│  │        │                              │        │         │                │");
    EXPECT_EQ(shown(14),
              "└──┴────────┴──────────────────────────────┴────────┴─────────┴────────────────┘");
    EXPECT_NE(shown(16).find("Incoming session"), std::string::npos);
    EXPECT_NE(shown(18).find("Modem report:  CONNECT 70000"), std::string::npos)
        << screenDump(screen(), Source::Shown);
  });
  screen().typeKeys({"Enter"});
  screen().whenReached(note);
  screen().typeKeys({"Esc", "F3"});
  screen().whenReached(note);
  screen().typeKeys({"Esc", "Esc"});
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("Incoming call  CONNECT 70000"), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("23:59:01 [2,ABC] Session with 2:5020/70000 Last Node"), std::string::npos)
      << seen[1];
}

}  // namespace
}  // namespace kdw::test

#include "views/color_scheme.h"
#include "views/search_watch.h"

namespace kdw::test {
namespace {

// "Alpha Node" called on 18/12 (line 1), 21/12 (line 2) and today (line 1); 19/12 had no
// session, 20/12 another system.
const std::string kCallsBack =
    dayStart("18/12/26") + call("18/12/26", "08:00:00", '1', "Alpha Node") + dayStart("19/12/26") +
    dayStart("20/12/26") + call("20/12/26", "08:00:00", '1', "Beta BBS") + dayStart("21/12/26") +
    call("21/12/26", "08:00:00", '2', "Alpha Node") + call("21/12/26", "09:00:00", '1', "Gamma") +
    dayStart("22/12/26") + call("22/12/26", "08:00:00", '1', "First BBS") +
    call("22/12/26", "09:00:00", '1', "Other") + call("22/12/26", "10:00:00", '1', "Alpha Node");

class SessionSearchTest : public MainScreenTest {
 protected:
  void type(std::string_view text) {
    for (char c : text) screen().typeKey({std::uint8_t(c), 0});
  }
  // The boxes and the start of the pane's bottom row.
  void noteAll() {
    screen().whenReached([this] {
      boxes_.push_back(rowText(screen(), 0, 36, 45, Source::Shown) + " " +
                       rowText(screen(), 0, 65, 73, Source::Shown) + " " +
                       rowText(screen(), 14, 1, 9, Source::Shown));
    });
  }
};

const std::string kBorder = utf8("\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4");

TEST_F(SessionSearchTest, SlashNAndNWalkTheDaysAndStopAtTheStartDay) {
  start(kCallsBack);
  type("/ALPHA");
  screen().typeKeys({"Enter"});
  noteAll();
  for (const char* key : {"n", "n", "N", "N", "N", "Down"}) {
    screen().typeKeys({key});
    noteAll();
  }
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> expected = {
      "[21/12/26] [002/001] " + kBorder,  // the day before, its first session
      "[18/12/26] [001/001] " + kBorder,  // n: past 20/12 (Beta) and 19/12 (no session)
      "[18/12/26] [001/001] Not found",   // n: nothing older
      "[21/12/26] [002/001] " + kBorder,  // N: forward again
      "[22/12/26] [003/003] " + kBorder,  // N: the start day
      "[22/12/26] [003/003] Not found",   // N: never past it
      "[22/12/26] [003/003] " + kBorder,  // any key: the note goes
  };
  EXPECT_EQ(boxes_, expected);
}

TEST_F(SessionSearchTest, QuestionMarkSearchesForwardTowardTheStartDay) {
  start(kCallsBack);
  screen().typeKeys({"Left", "Left", "Left", "Left"});
  type("?alpha");
  noteAll();  // the prompt, before Enter
  screen().typeKeys({"Enter"});
  noteAll();
  for (const char* key : {"?", "?"}) {  // an empty text: the last one again
    type(key);
    screen().typeKeys({"Enter"});
    noteAll();
  }
  screen().typeKeys({"n"});
  noteAll();
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> expected = {
      "[18/12/26] [001/001] ?alpha   ",
      "[21/12/26] [002/001] " + kBorder,  // past 19/12 and 20/12
      "[22/12/26] [003/003] " + kBorder,  // the start day
      "[22/12/26] [003/003] Not found",   // never past it
      "[21/12/26] [002/001] " + kBorder,  // n: back again
  };
  EXPECT_EQ(boxes_, expected);
}

TEST_F(SessionSearchTest, TheLineFilterAppliesAndTheDayStaysWhenNothingIsFound) {
  start(kCallsBack);
  screen().typeKeys({"2"});
  type("/alpha");
  screen().typeKeys({"Enter"});
  noteAll();
  screen().typeKeys({"n"});  // 18/12's call was on line 1
  noteAll();
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> expected = {
      "[21/12/26] [001/001] " + kBorder,
      "[21/12/26] [001/001] Not found",
  };
  EXPECT_EQ(boxes_, expected);
}

// F2 over a slow log (one simulated second a day): the frame shows how far the count has got,
// and Esc stops it with the main screen as it was; without Esc the page opens after the count.
TEST_F(SessionSearchTest, EscStopsALongCountOfF2AndGivesTheMainScreenBack) {
  start(kCallsBack);
  double now = 0;
  std::vector<std::string> frames;
  bool escape = true;
  searchHooks().seconds = [&] { return now += 1; };
  searchHooks().escapePressed = [&] {
    frames.push_back(rowText(screen(), 0, 0, 38, Source::Shown));
    EXPECT_EQ(rowAttrs(screen(), 0, 2, 36, Source::Shown), attrs(colors().CLogBarAttr, 35));
    return escape && frames.size() == 2;
  };
  std::vector<std::uint8_t> mainScreen;
  const auto shown = [this] {
    return std::vector<std::uint8_t>(screen().shown(), screen().shown() + kVideoBufferLength);
  };
  screen().whenReached([&] { mainScreen = shown(); });
  screen().typeKeys({"F2"});
  screen().whenReached([&] { EXPECT_EQ(shown(), mainScreen) << screenDump(screen()); });
  screen().whenReached([&] { escape = false; });
  screen().typeKeys({"F2"});
  std::string page;
  screen().whenReached([&] { page = rowText(screen(), 1, 1, 30, Source::Shown); });
  screen().typeKeys({"Esc", "Esc"});
  EXPECT_EQ(run(), 0);
  const std::string frame = utf8("\xC9\xCD");
  const std::vector<std::string> expected = {
      frame + " Counting the calls 20%  Esc stops " + utf8("\xCD\xCD"),
      frame + " Counting the calls 40%  Esc stops " + utf8("\xCD\xCD"),
      // The second F2, counted to its end: the two days the first one counted are kept.
      frame + " Counting the calls 33%  Esc stops " + utf8("\xCD\xCD"),
      frame + " Counting the calls 66%  Esc stops " + utf8("\xCD\xCD"),
      frame + " Counting the calls 100%  Esc stops " + utf8("\xCD"),
  };
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(page, "Calls of 22/12/26, all lines  ");
}

TEST_F(SessionSearchTest, EscStopsALongSearchWhereTheDayWas) {
  start(kCallsBack);
  double now = 0;
  std::string progress;
  searchHooks().seconds = [&] { return now += 1; };
  searchHooks().escapePressed = [&] {
    progress = rowText(screen(), 14, 1, 21, Source::Shown);
    return true;
  };
  type("/nowhere");
  screen().typeKeys({"Enter"});
  noteAll();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(boxes_, std::vector<std::string>{"[22/12/26] [003/001] " + kBorder});
  EXPECT_EQ(progress, "Searching... 21/12/26");
}

}  // namespace
}  // namespace kdw::test
