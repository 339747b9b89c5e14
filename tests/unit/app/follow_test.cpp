// Follow mode on the main screen: the key wait wakes on a change of the log, the list takes in
// what the mailer appended, and a rotation or a cut log is read again.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/log_follower.h"
#include "app/main_screen.h"
#include "log/day_index.h"
#include "log/log_stream.h"
#include "support/archives.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/reference_index.h"
#include "support/screen_text.h"

namespace kdw::test {
namespace {

// 22/12/26 12:00:00 UTC; the tests run with TZ=UTC.
constexpr std::time_t kToday = 1797940800;
constexpr char kBottomBorder[] =
    "└──┴────────┴──────────────────────────────┴────────┴─────────┴────────────────┘";
constexpr char kFollowingBorder[] =
    "└──┴────────┴──────────────────────────────┴────────┴─────────┴──[Follow]──────┘";

std::string dayStart(const char* date) {
  return logLine(date, "00:00:01", '1', "Event started") +
         logLine(date, "00:00:02", '1', "Stat: ok");
}

std::string call(const char* date, const char* time, const std::string& system) {
  return logLine(date, time, '1', "Incoming call: CONNECT 33600") +
         logLine(date, time, '1', "Session with " + system) +
         logLine(date, time, '1', "Done, 2:5020/1, 00:01:02, 3/4, 120/340");
}

const std::string kTwoDays = dayStart("21/12/26") + call("21/12/26", "10:00:00", "Yesterday BBS") +
                             dayStart("22/12/26") + call("22/12/26", "09:00:00", "First BBS") +
                             call("22/12/26", "10:00:00", "Second BBS");

class FollowTest : public KdwTest {
 protected:
  void SetUp() override {
    KdwTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    openLog(kTwoDays);
    buildDayIndex(testLog());
  }

  int run(bool follow = true) { return runMainScreen(testLog(), userCursor_, kToday, follow); }

  // The mailer appends, then no key comes for a while.
  void appendThenIdle(const std::string& bytes, const std::string& name = "test.log") {
    screen().whenReached([this, bytes, name] { append(bytes, name); });
    screen().idle();
  }
  void append(const std::string& bytes, const std::string& name = "test.log") {
    appendToFile(name, bytes);
  }
  // Records the date and counter boxes and the bottom frame row as shown at this point.
  void note() {
    screen().whenReached([this] {
      notes_.push_back(rowText(screen(), 0, 36, 45, Source::Shown) + " " +
                       rowText(screen(), 0, 65, 73, Source::Shown));
      bottoms_.push_back(rowText(screen(), 14, 0, 79, Source::Shown));
    });
  }

  CursorType userCursor_{6, 7, 1, 0};
  std::vector<std::string> notes_;
  std::vector<std::string> bottoms_;
  std::string before_;  // the screen before and after the log changed
  std::string after_;
};

TEST_F(FollowTest, TheNewestCallStaysUnderTheBarAsCallsComeIn) {
  screen().typeKeys({"Down"});
  note();
  appendThenIdle(call("22/12/26", "11:00:00", "Third BBS"));
  note();
  // A second call at once: taken in when the short gap after the first has passed.
  appendThenIdle(call("22/12/26", "11:30:00", "Fourth BBS"));
  screen().idle();
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [002/002]", "[22/12/26] [003/003]",
                                              "[22/12/26] [004/004]"}));
  EXPECT_EQ(bottoms_.front(), kFollowingBorder);
}

TEST_F(FollowTest, TheBarStaysOnItsSessionWhenItIsNotTheLast) {
  screen().typeKeys({"Down", "Up"});
  appendThenIdle(call("22/12/26", "11:00:00", "Third BBS"));
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, std::vector<std::string>{"[22/12/26] [003/001]"});
  EXPECT_NE(screen().output().find("Creating index...Done \n\r"), std::string::npos);
  EXPECT_EQ(screen().output().find("Creating index...", 1), std::string::npos)
      << "taking in the appended lines printed the indexing messages";
}

TEST_F(FollowTest, FTurnsTheModeOffAndOnAndF9StillPutsTheBarOnTheFirstSession) {
  screen().typeKeys({"Down", "F"});
  appendThenIdle(call("22/12/26", "11:00:00", "Third BBS"));
  note();
  screen().typeKeys({"F9"});
  note();
  screen().typeKeys({"F"});
  note();
  appendThenIdle(call("22/12/26", "11:30:00", "Fourth BBS"));
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [002/002]", "[22/12/26] [003/001]",
                                              "[22/12/26] [003/001]", "[22/12/26] [004/001]"}));
  EXPECT_EQ(bottoms_, (std::vector<std::string>{kBottomBorder, kBottomBorder, kFollowingBorder,
                                                kFollowingBorder}));
}

TEST_F(FollowTest, AnotherDayIsNotRedrawnButShowsWhatCameWhenItIsShownAgain) {
  screen().typeKeys({"Left"});
  screen().whenReached([this] { before_ = screenDump(screen(), Source::Shown); });
  appendThenIdle(call("22/12/26", "11:00:00", "Third BBS"));
  screen().whenReached([this] { after_ = screenDump(screen(), Source::Shown); });
  screen().typeKeys({"Right"});
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(after_, before_);
  EXPECT_EQ(notes_, std::vector<std::string>{"[22/12/26] [003/001]"});
}

// Past midnight the mailer's calls carry the next date: the start day moves on to it, so that
// Right reaches it, and a list watched with the bar on its last call goes along.
TEST_F(FollowTest, TheStartDayMovesOnWhenTheLogReachesTheNextDay) {
  const std::string nextDay = dayStart("23/12/26") + call("23/12/26", "00:05:00", "Night BBS");
  // The bar on the last call: the list moves to the new day with the bar on its newest call.
  screen().typeKeys({"Down"});
  appendThenIdle(nextDay);
  note();
  screen().typeKeys({"Right", "Left"});
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, (std::vector<std::string>{"[23/12/26] [001/001]", "[22/12/26] [002/001]"}));
}

TEST_F(FollowTest, PastMidnightABarNotOnTheLastCallStaysAndRightReachesTheNewDay) {
  const std::string nextDay = dayStart("23/12/26") + call("23/12/26", "00:05:00", "Night BBS");
  appendThenIdle(nextDay);
  note();
  screen().typeKeys({"Right"});
  note();
  screen().typeKeys({"Right"});
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [002/001]", "[23/12/26] [001/001]",
                                              "[23/12/26] [001/001]"}));
}

// A call that opens before midnight and ends after it is the day's where it opened; the list
// moves on to the new date only when the first session of that date begins.
TEST_F(FollowTest, ACallOverMidnightShowsOnItsDayWithTheBarOnItWhenTheBarWasOnTheLast) {
  screen().typeKeys({"Down"});
  appendThenIdle(logLine("22/12/26", "23:59:00", '1', "Incoming call: CONNECT 33600") +
                 logLine("22/12/26", "23:59:10", '1', "Session with Night Owl"));
  note();
  // The new date's first lines are no session: the start day stays, and Right stays on it.
  appendThenIdle(dayStart("23/12/26"));
  screen().typeKeys({"Right"});
  note();
  appendThenIdle(logLine("23/12/26", "00:01:00", '1', "Done, 2:5020/1, 00:02:00, 1/0, 10/0"));
  note();
  // The new date's first call opens: the start day moves on, but the call that ended last is
  // still the one over midnight, under the bar.
  appendThenIdle(logLine("23/12/26", "00:05:00", '2', "Outgoing call: CONNECT 9600"));
  note();
  appendThenIdle(logLine("23/12/26", "00:06:00", '2', "Done, 2:5020/2, 00:01:00, 0/1, 0/10"));
  note();
  screen().typeKeys({"Left"});
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [002/002]", "[22/12/26] [002/002]",
                                              "[22/12/26] [003/003]", "[22/12/26] [003/003]",
                                              "[23/12/26] [001/001]", "[22/12/26] [003/001]"}));
}

TEST_F(FollowTest, ACallOverMidnightShowsOnItsDayWithTheBarLeftOnItsSession) {
  appendThenIdle(logLine("22/12/26", "23:59:00", '1', "Incoming call: CONNECT 33600") +
                 dayStart("23/12/26") +
                 logLine("23/12/26", "00:01:00", '1', "Done, 2:5020/1, 00:02:00, 1/0, 10/0"));
  note();
  screen().typeKeys({"Right"});
  note();
  EXPECT_EQ(run(), 0);
  // Its Done line on the next date began no session there: the start day has not moved on.
  EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [003/001]", "[22/12/26] [003/001]"}));
}

TEST_F(FollowTest, AnEmptyLineInTheMiddleOfADayHidesNoLaterCall) {
  screen().typeKeys({"Down"});
  appendThenIdle("\r\n" + call("22/12/26", "11:00:00", "Third BBS"));
  note();
  screen().typeKeys({"F9"});
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [003/003]", "[22/12/26] [003/001]"}));
}

TEST_F(FollowTest, AnOpenViewerIsLeftAloneAndTheListCatchesUpWhenItCloses) {
  screen().typeKeys({"F3"});
  screen().whenReached([this] { before_ = screenDump(screen(), Source::Shown); });
  appendThenIdle(call("22/12/26", "11:00:00", "Third BBS"));
  screen().whenReached([this] { after_ = screenDump(screen(), Source::Shown); });
  screen().typeKeys({"Esc"});
  screen().idle();
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(after_, before_);
  EXPECT_EQ(notes_, std::vector<std::string>{"[22/12/26] [003/001]"});
}

TEST_F(FollowTest, ARotatedCutOrEmptiedLogIsReadAgainWithoutEndingTheProgram) {
  screen().whenReached([] {
    std::filesystem::rename("test.log", "test.log.1");
    std::FILE* fresh = std::fopen("test.log", "wb");
    const std::string log = dayStart("22/12/26") + call("22/12/26", "12:00:00", "New BBS");
    std::fwrite(log.data(), 1, log.size(), fresh);
    std::fclose(fresh);
  });
  screen().idle();
  note();
  screen().whenReached([] { ASSERT_EQ(truncate("test.log", 0), 0); });
  screen().idle();
  screen().idle();  // past the gap after the rotation was taken in
  note();
  appendThenIdle(dayStart("22/12/26") + call("22/12/26", "13:00:00", "Later BBS"));
  screen().idle();
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [001/001]", "[        ] [       ]",
                                              "[22/12/26] [001/001]"}));
  EXPECT_EQ(testLog().stream.name(), "");  // closed at the way out
}

// The sessions the bar stood on were the old file's: after a replace the bar goes to the newest
// call, whether a new file was renamed over the log or the log was written anew in place.
TEST_F(FollowTest, AReplacedLogPutsTheBarOnItsNewestCall) {
  const auto calls = [](int count, const char* system) {
    std::string log = dayStart("22/12/26");
    for (int i = 0; i < count; ++i)
      log += call("22/12/26", ("12:0" + std::to_string(i) + ":00").c_str(), system);
    return log;
  };
  note();
  screen().whenReached([&] {
    std::FILE* fresh = std::fopen("new.log", "wb");
    const std::string log = calls(3, "New BBS");
    std::fwrite(log.data(), 1, log.size(), fresh);
    std::fclose(fresh);
    std::filesystem::rename("new.log", "test.log");
  });
  screen().idle();
  note();
  screen().typeKeys({"Up", "Up"});
  // Longer than the file it replaces, in the same file: only its bytes tell it from an append.
  screen().whenReached([&] {
    std::FILE* same = std::fopen("test.log", "wb");
    const std::string log = calls(5, "Other BBS");
    std::fwrite(log.data(), 1, log.size(), same);
    std::fclose(same);
  });
  screen().idle();
  screen().idle();  // past the gap after the rename was taken in
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [002/001]", "[22/12/26] [003/003]",
                                              "[22/12/26] [005/005]"}));
}

// The log's directory removed or moved away and made again: the log is watched by its name until
// it is back, then read from its start, and followed on.
TEST_F(FollowTest, ALogWhoseDirectoryIsMadeAgainIsReadFromItsStart) {
  const auto write = [](const char* mode, const std::string& bytes) {
    std::FILE* f = std::fopen("logs/test.log", mode);
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  const std::string newLog = dayStart("22/12/26") + call("22/12/26", "12:00:00", "New BBS") +
                             call("22/12/26", "12:10:00", "New BBS") +
                             call("22/12/26", "12:20:00", "New BBS");
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved away" : "removed");
    notes_.clear();
    std::filesystem::remove_all("logs");
    std::filesystem::remove_all("logs.old");
    std::filesystem::create_directory("logs");
    write("wb", kTwoDays);
    ASSERT_TRUE(testLog().stream.open("logs/test.log"));
    buildDayIndex(testLog());
    screen().whenReached([moved] {
      if (moved)
        std::filesystem::rename("logs", "logs.old");
      else
        std::filesystem::remove_all("logs");
    });
    screen().idle();
    note();
    screen().whenReached([&] {
      std::filesystem::create_directory("logs");
      write("wb", newLog);
    });
    screen().idle();
    note();
    screen().whenReached([&] { write("ab", call("22/12/26", "12:30:00", "New BBS")); });
    screen().idle();
    screen().idle();  // past the gap after the new file was taken in
    note();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [002/001]", "[22/12/26] [003/003]",
                                                "[22/12/26] [004/004]"}));
  }
}

// While no directory stands at the log's name, the name is looked at every second; once the
// directory and the log are back, the descriptor tells of changes again.
TEST_F(FollowTest, WhileTheDirectoryIsAwayTheNameIsLookedAtNowAndThen) {
  using Change = LogFollower::Change;
  std::filesystem::create_directory("logs");
  std::filesystem::copy_file("test.log", "logs/test.log");
  ASSERT_TRUE(testLog().stream.open("logs/test.log"));
  buildDayIndex(testLog());
  LogFollower::Clock::time_point now{std::chrono::hours(1)};
  LogFollower follower(log(), [&] { return now; });
  follower.start();
  EXPECT_EQ(follower.takeIn(), Change::None);
  EXPECT_EQ(follower.wake().timeoutMs, -1);
  std::filesystem::remove_all("logs");
  now += std::chrono::seconds(1);
  EXPECT_EQ(follower.takeIn(), Change::None);
  EXPECT_EQ(follower.wake().timeoutMs, LogWatch::kPollMilliseconds);
  // A directory without the log: the log's coming will wake the wait.
  std::filesystem::create_directory("logs");
  now += std::chrono::seconds(1);
  EXPECT_EQ(follower.takeIn(), Change::None);
  EXPECT_EQ(follower.wake().timeoutMs, -1);
  append(call("22/12/26", "11:00:00", "Third BBS"));
  std::filesystem::copy_file("test.log", "logs/test.log");
  now += std::chrono::seconds(1);
  EXPECT_EQ(follower.takeIn(), Change::Replaced);
  EXPECT_EQ(follower.wake().timeoutMs, -1);
  EXPECT_EQ(testLog().days[1].sessionCount, 3u);
}

TEST_F(FollowTest, WithoutFollowModeARotatedLogKeepsItsOpenFile) {
  screen().whenReached([] {
    std::filesystem::rename("test.log", "test.log.1");
    std::FILE* fresh = std::fopen("test.log", "wb");
    const std::string log = dayStart("22/12/26") + call("22/12/26", "12:00:00", "New BBS");
    std::fwrite(log.data(), 1, log.size(), fresh);
    std::fclose(fresh);
  });
  screen().typeKeys({"F9"});
  note();
  EXPECT_EQ(run(false), 0);
  EXPECT_EQ(notes_, std::vector<std::string>{"[22/12/26] [002/001]"});
}

TEST_F(FollowTest, ABurstIsTakenInOnceAGapAndACutLogIsReadWhole) {
  using Change = LogFollower::Change;
  using std::chrono::milliseconds;
  LogFollower::Clock::time_point now{std::chrono::hours(1)};
  LogFollower follower(log(), [&] { return now; });
  follower.start();
  EXPECT_GE(follower.wake().fd, 0);
  EXPECT_EQ(follower.wake().timeoutMs, -1) << "an idle log wakes nothing";
  EXPECT_EQ(follower.takeIn(), Change::None);
  append(call("22/12/26", "11:00:00", "Third BBS"));
  EXPECT_EQ(follower.takeIn(), Change::Grew);
  append(call("22/12/26", "11:30:00", "Fourth BBS"));
  now += milliseconds(100);
  EXPECT_EQ(follower.takeIn(), Change::None);
  EXPECT_EQ(follower.wake().fd, -1);
  EXPECT_EQ(follower.wake().timeoutMs, 150);
  now += milliseconds(150);
  EXPECT_EQ(follower.takeIn(), Change::Grew);
  EXPECT_EQ(testLog().days[1].sessionCount, 4u);
  now += milliseconds(300);
  ASSERT_EQ(truncate("test.log", off_t(kTwoDays.size())), 0);
  EXPECT_EQ(follower.takeIn(), Change::Replaced);
  EXPECT_EQ(testLog().days[1].sessionCount, 2u);
  follower.stop();
  EXPECT_EQ(follower.wake().fd, -1);
  EXPECT_EQ(follower.takeIn(), Change::None);
}

// An archive is only read: whatever happens to its file, there is nothing in it to take in.
TEST_F(FollowTest, AnArchiveHasNothingToFollow) {
  using Change = LogFollower::Change;
  writeFile("orvex.log.1", compress(Compression::Gzip, kTwoDays));
  ASSERT_TRUE(testLog().stream.open("orvex.log.1"));
  buildDayIndex(testLog());
  const std::vector<std::string> before = tableText(testLog().days, testLog().days.count);
  LogFollower::Clock::time_point now{std::chrono::hours(1)};
  LogFollower follower(log(), [&] { return now; });
  follower.start();
  EXPECT_EQ(follower.takeIn(), Change::None);
  // A member appended, as `gzip -c >>` would.
  std::FILE* file = std::fopen("orvex.log.1", "ab");
  ASSERT_NE(file, nullptr);
  const std::string member = compress(Compression::Gzip, call("22/12/26", "11:00:00", "Third BBS"));
  std::fwrite(member.data(), 1, member.size(), file);
  std::fclose(file);
  for (int i = 0; i < 3; ++i) {
    now += std::chrono::seconds(1);
    EXPECT_EQ(follower.takeIn(), Change::None);
  }
  EXPECT_EQ(testLog().days[1].sessionCount, 2u);
  EXPECT_EQ(tableText(testLog().days, testLog().days.count), before);
}

// Of a history the newest file is followed: what the mailer appends to it is taken in, and a
// rotation opens the history anew.
TEST_F(FollowTest, AHistoryFollowsItsNewestFile) {
  using Change = LogFollower::Change;
  const std::size_t yesterday = kTwoDays.find("22/12/26");
  writeFile("orvex.log.1.gz", compress(Compression::Gzip, kTwoDays.substr(0, yesterday)));
  writeFile("orvex.log", kTwoDays.substr(yesterday));
  ASSERT_TRUE(testLog().stream.open({"orvex.log", "orvex.log.1.gz"}));
  buildDayIndex(testLog());
  LogFollower::Clock::time_point now{std::chrono::hours(1)};
  LogFollower follower(log(), [&] { return now; });
  follower.start();
  EXPECT_EQ(follower.takeIn(), Change::None);

  const std::string third = call("22/12/26", "11:00:00", "Third BBS");
  append(third, "orvex.log");
  now += std::chrono::seconds(1);
  EXPECT_EQ(follower.takeIn(), Change::Grew);
  writeFile("whole.log", kTwoDays + third);
  EXPECT_EQ(tableText(testLog().days, testLog().days.count),
            tableText(referenceDayIndex("whole.log")));
  now += std::chrono::seconds(1);
  EXPECT_EQ(follower.takeIn(), Change::None);

  // The rotation: the log compressed into the rotated file's name, and a new log begun.
  const std::string next = dayStart("23/12/26") + call("23/12/26", "00:05:00", "Night BBS");
  writeFile("orvex.log.1.gz.new", compress(Compression::Gzip, fileContents("orvex.log")));
  std::filesystem::rename("orvex.log.1.gz.new", "orvex.log.1.gz");
  std::filesystem::remove("orvex.log");
  writeFile("orvex.log", next);
  now += std::chrono::seconds(1);
  EXPECT_EQ(follower.takeIn(), Change::Replaced);
  writeFile("whole.log", kTwoDays.substr(yesterday) + third + next);
  EXPECT_EQ(tableText(testLog().days, testLog().days.count),
            tableText(referenceDayIndex("whole.log")));
  EXPECT_EQ(testLog().days.count, 2u);
}

TEST_F(FollowTest, TheListOfAHistoryTakesInWhatItsNewestFileGains) {
  const std::size_t yesterday = kTwoDays.find("22/12/26");
  writeFile("orvex.log.1.bz2", compress(Compression::Bzip2, kTwoDays.substr(0, yesterday)));
  writeFile("orvex.log", kTwoDays.substr(yesterday));
  ASSERT_TRUE(testLog().stream.open({"orvex.log", "orvex.log.1.bz2"}));
  buildDayIndex(testLog());
  screen().typeKeys({"Down"});
  note();
  appendThenIdle(call("22/12/26", "11:00:00", "Third BBS"), "orvex.log");
  note();
  screen().typeKeys({"Left"});
  note();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_, (std::vector<std::string>{"[22/12/26] [002/002]", "[22/12/26] [003/003]",
                                              "[21/12/26] [001/001]"}));
  EXPECT_EQ(bottoms_.front(), kFollowingBorder);
}

}  // namespace
}  // namespace kdw::test
