// The counting rules of the call statistics, over small logs whose totals are worked out by hand.
#include "log/call_stats.h"

#include <string>

#include "log/day_index.h"
#include "log/keyword_set.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/record_fields.h"

namespace kdw::test {
namespace {

std::string line(const char* date, const char* time, char digit, const std::string& message) {
  return logLine(date, time, digit, message, "\n");
}

// Three days. The first: the three one-line kinds, an incoming call with two transfers, an
// outgoing call whose carrier was lost, and an incoming call that ends after midnight. The
// second: the Done line of that call and a human call. The third: no session.
std::string threeDays() {
  const char* a = "01/02/99";
  const char* b = "02/02/99";
  const char* c = "03/02/99";
  return line(a, "00:00:01", '1', "Event start") + line(a, "09:00:00", '3', "Human call") +
         line(a, "09:10:00", '3', "Connect VOICE") + line(a, "09:20:00", '3', "Connect OTHER") +
         line(a, "10:00:00", '1', "Incoming call: CONNECT 33600") +
         line(a, "10:00:05", '1', "Session with 2:5020/1 Alpha BBS") +
         line(a, "10:00:05", '1', "System: Alpha Station") +
         line(a, "10:00:10", '1', "RE file1.zip 1000 CPS 95") +
         line(a, "10:00:20", '1', "SE out.pkt 2000 CPS 105") +
         line(a, "10:01:02", '1', "Done, 2:5020/1, 00:01:02, 3/4, 120/340") +
         line(a, "11:00:00", '2', "Outgoing call: CONNECT 9600") +
         line(a, "11:00:05", '2', "Session with 2:5020/2 Beta") +
         line(a, "11:00:20", '2', "Carrier lost") +
         line(a, "11:00:30", '2', "Done, 2:5020/2, 00:00:30, 0/1, 0/50") +
         line(a, "23:59:00", '1', "Incoming call: CONNECT 2400") +
         line(a, "23:59:05", '1', "Session with 2:5020/1 Alpha BBS") +
         line(b, "00:01:00", '1', "RE night.zip 500 CPS 50") +
         line(b, "00:01:01", '1', "Done, 2:5020/1, 00:02:00, 1/0, 500/0") +
         line(b, "08:00:00", '2', "Human call") + line(c, "00:00:01", '1', "Event start") +
         line(c, "10:00:00", '1', "Modem reports: OK");
}

class CallStatsTest : public KdwTest {
 protected:
  void SetUp() override {
    KdwTest::SetUp();
    openLog(threeDays());
    buildDayIndex(testLog());
    ASSERT_EQ(testLog().days.count, 3u);
  }
};

TEST_F(CallStatsTest, DayWithEveryKindAndACallOverMidnight) {
  const DayStats day = countDay(testLog(), 0, '0');
  const CallTotals& t = day.totals;
  EXPECT_EQ(day.date, "01/02/99");
  EXPECT_EQ(t.kind(SessionKind::Incoming), 2u);
  EXPECT_EQ(t.kind(SessionKind::Outgoing), 1u);
  EXPECT_EQ(t.kind(SessionKind::Human), 1u);
  EXPECT_EQ(t.kind(SessionKind::Voice), 1u);
  EXPECT_EQ(t.kind(SessionKind::Other), 1u);
  EXPECT_EQ(t.sessions(), 6u);
  EXPECT_EQ(t.byLine, (std::array<std::uint64_t, 9>{2, 1, 3}));
  EXPECT_EQ(t.carrierLost, 1u);
  // 3/4, 0/1 and 1/0 of the calls; the "???" and " " of the one-line sessions add nothing.
  EXPECT_EQ(t.filesReceived, 4u);
  EXPECT_EQ(t.filesSent, 5u);
  EXPECT_EQ(t.bytesReceived, 620u);
  EXPECT_EQ(t.bytesSent, 390u);
  EXPECT_EQ(t.onlineSeconds, 62u + 30u + 120u);
  // Two in the first call, one after midnight in the last.
  EXPECT_EQ(t.transfers, 3u);
  EXPECT_EQ(t.meanSpeed(), (1000u + 2000u + 500u) / 3);
  EXPECT_EQ(t.bestSpeed, 2000u);
  EXPECT_EQ(t.meanEfficiency(), (95u + 105u + 50u) / 3);

  ASSERT_EQ(day.remotes.size(), 2u);
  const RemoteTotals& alpha = day.remotes[0];
  EXPECT_EQ(alpha.address, "2:5020/1");
  EXPECT_EQ(alpha.name, "Alpha BBS");  // the last call had no System line
  EXPECT_EQ(alpha.calls, 2u);
  EXPECT_EQ(alpha.bytesReceived, 620u);
  EXPECT_EQ(alpha.bytesSent, 340u);
  EXPECT_EQ(alpha.onlineSeconds, 182u);
  EXPECT_EQ(day.remotes[1].address, "2:5020/2");
  EXPECT_EQ(day.remotes[1].carrierLost, 1u);
}

TEST_F(CallStatsTest, FilterDayAfterMidnightAndDayWithoutSessions) {
  const CallTotals line2 = countDay(testLog(), 0, '2').totals;
  EXPECT_EQ(line2.sessions(), 1u);
  EXPECT_EQ(line2.kind(SessionKind::Outgoing), 1u);
  EXPECT_EQ(line2.carrierLost, 1u);
  EXPECT_EQ(line2.bytesSent, 50u);
  EXPECT_EQ(line2.transfers, 0u);
  EXPECT_EQ(countDay(testLog(), 0, '5').totals.sessions(), 0u);

  // The Done line of the call over midnight finds no open session on its own day.
  const CallTotals next = countDate(testLog(), "02/02/99", '0').totals;
  EXPECT_EQ(next.sessions(), 1u);
  EXPECT_EQ(next.kind(SessionKind::Human), 1u);
  EXPECT_EQ(next.bytesReceived + next.transfers + next.onlineSeconds, 0u);

  EXPECT_EQ(countDay(testLog(), 2, '0').totals.sessions(), 0u);
  EXPECT_EQ(countDate(testLog(), "04/02/99", '0').totals.sessions(), 0u);
}

TEST_F(CallStatsTest, LogCountsEveryDayAndGivesTheSessionTableBack) {
  SessionLoadState state;
  loadSessions(testLog(), state, "01/02/99", '0');
  std::vector<std::string> before;
  for (const SessionRecord& r : testLog().sessions) before.emplace_back(r.sessionWith());
  std::vector<std::uint32_t> progress;
  const LogStats log = countLog(testLog(), 0, [&](std::uint32_t done, std::uint32_t all) {
    EXPECT_EQ(all, 3u);
    progress.push_back(done);
  });
  ASSERT_EQ(log.days.size(), 3u);
  EXPECT_EQ(log.days[0].totals.sessions(), 6u);
  EXPECT_EQ(log.days[1].totals.sessions(), 1u);
  EXPECT_EQ(log.days[2].totals.sessions(), 0u);
  EXPECT_EQ(progress, (std::vector<std::uint32_t>{1, 2, 3}));
  ASSERT_EQ(testLog().sessions.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(testLog().sessions[i].sessionWith(), before[i]) << i;

  const LogStats last = countLog(testLog(), 2);
  EXPECT_EQ(last.firstDay, 2u);
  ASSERT_EQ(last.days.size(), 1u);
  EXPECT_EQ(last.days[0].date, "03/02/99");

  std::vector<RemoteTotals> ranked = log.remotes;
  rankRemotes(ranked);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].address, "2:5020/1");
  EXPECT_EQ(ranked[0].lastDate, "01/02/99");
}

TEST_F(CallStatsTest, ADayWithABlankLineIsCountedWholeAndOnce) {
  // The calls after the blank line are the day's as much as those before it.
  const char* a = "01/02/99";
  openLog(line(a, "10:00:00", '1', "Event start") + line(a, "10:00:01", '1', "Human call") +
          "\r\n" + line(a, "11:00:00", '1', "Event") + line(a, "11:00:01", '2', "Connect VOICE") +
          line(a, "11:00:02", '2', "Connect OTHER") + line("02/02/99", "09:00:00", '1', "Event") +
          line("02/02/99", "09:00:01", '1', "Event"));
  buildDayIndex(testLog());
  const LogStats log = countLog(testLog(), 0);
  std::vector<std::string> dates;
  for (const DayTotals& day : log.days) dates.push_back(day.date);
  EXPECT_EQ(dates, (std::vector<std::string>{a, "02/02/99"}));
  ASSERT_FALSE(log.days.empty());
  EXPECT_EQ(log.days[0].totals.sessions(), 3u);
  EXPECT_EQ(countDate(testLog(), a, '0').totals.sessions(), 3u);
}

TEST_F(CallStatsTest, ConfiguredKeywordsApply) {
  keywords().set(Keyword::RE, "GOT ");
  keywords().set(Keyword::Done, "Ende,");
  // The Done lines no longer close the calls, and no line holds the new RE keyword.
  const CallTotals t = countDay(testLog(), 0, '0').totals;
  EXPECT_EQ(t.kind(SessionKind::Incoming) + t.kind(SessionKind::Outgoing), 0u);
  EXPECT_EQ(t.transfers, 0u);
}

TEST(CallStatsRules, FieldsAndTransferLines) {
  using Pair = std::optional<std::array<std::uint64_t, 2>>;
  const struct {
    const char* field;
    Pair pair;
  } pairs[] = {
      {" 3/4", Pair{{3, 4}}},  {"120/340", Pair{{120, 340}}},
      {" ???", std::nullopt},  {" ", std::nullopt},
      {" 3/", std::nullopt},   {"/4", std::nullopt},
      {" 3/4x", std::nullopt}, {" 3 / 4", std::nullopt},
      {"-3/4", std::nullopt},  {"99999999999999999999/1", std::nullopt},
  };
  for (const auto& c : pairs) EXPECT_EQ(readPair(c.field), c.pair) << c.field;

  const struct {
    const char* field;
    std::optional<std::uint64_t> seconds;
  } lengths[] = {
      {"00:01:02", 62},       {"1:00:00", 3600},           {"123:59:59", 123 * 3600 + 3599},
      {" ???", std::nullopt}, {"00:60:00", std::nullopt},  {"1:2:3", std::nullopt},
      {"", std::nullopt},     {"00:01:02x", std::nullopt},
  };
  for (const auto& c : lengths) EXPECT_EQ(readDuration(c.field), c.seconds) << c.field;

  const struct {
    std::string line;
    std::optional<std::uint64_t> speed, efficiency;
  } transfers[] = {
      {"RE file.zip 1234 CPS 95", 1234, 95},
      {"SE 337642 bytes, 437 s, CPS 23\r\n", std::nullopt, 23},  // no number right before CPS
      {"RE file.zip 77  CPS   7%", 77, 7},
      {"RE file.zip CPS", std::nullopt, std::nullopt},
      {"RE file.zip 10 CPS -5", 10, std::nullopt},
      // Only the first 40 bytes are read, as the report reads them.
      {"RE " + std::string(37, 'y') + " 10 CPS 100", std::nullopt, std::nullopt},
  };
  for (const auto& c : transfers) {
    const TransferFigures f = readTransfer(c.line);
    EXPECT_EQ(f.speed, c.speed) << c.line;
    EXPECT_EQ(f.efficiency, c.efficiency) << c.line;
  }
}

TEST(CallStatsRules, CutFieldsAndRecordsWithoutAKind) {
  SessionFields r;
  r.kind = SessionKind::Incoming;
  put(r.files, " 1/1");
  // 25 characters: a piece that filled the field exactly counts; one that was longer and cut
  // to it adds nothing.
  put(r.bytes, " 1234567890123/1234567890");
  put(r.length, "00:00:10");
  for (const bool cut : {false, true}) {
    r.bytesCut = cut;
    CallTotals t;
    SessionStore stored;
    stored.add(r);
    countSession(stored[0], {}, t);
    EXPECT_EQ(t.filesReceived, 1u);
    EXPECT_EQ(t.bytesReceived, cut ? 0u : 1234567890123u);
    EXPECT_EQ(t.bytesSent, cut ? 0u : 1234567890u);
    EXPECT_EQ(t.onlineSeconds, 10u);
  }
  r.bytesCut = false;
  SessionStore stored;
  stored.add(r);

  SessionRecord none = stored[0];
  none.kind = SessionKind::None;
  CallTotals nothing;
  countSession(none, {TransferFigures{5, 5}}, nothing);
  EXPECT_EQ(nothing.sessions() + nothing.filesReceived + nothing.transfers, 0u);
}

}  // namespace
}  // namespace kdw::test
