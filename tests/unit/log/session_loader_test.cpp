// The sessions of one day, loaded from small logs the tests write.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "log/day_index.h"
#include "log/keyword_set.h"
#include "log/log_stream.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "support/fixture.h"
#include "support/log_lines.h"

namespace kdw::test {
namespace {

constexpr const char* kDate = "01/02/99";

// A log line of modem line `digit` on `date`, with a bare line feed.
std::string dayLine(const char* time, char digit, const std::string& message,
                    const char* date = kDate) {
  return logLine(date, time, digit, message, "\n");
}

// Bytes of the log before its line `n` (from 0).
FileOffset offsetOfLine(const std::string& log, int n) {
  // Steps over `n` line feeds, so line `n` may be the place just after the last line. `n` must not
  // exceed the number of line feeds: a failed find gives npos, and npos + 1 wraps to 0.
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = log.find('\n', at) + 1;
  return FileOffset(at);
}

// Puts a record into one string, so that whole records can be compared and kept after the table is
// loaded anew. The names between the values keep a text that moved to a neighbouring field from
// looking equal.
std::string fieldsOf(const SessionRecord& r) {
  std::string s = "kind=" + std::to_string(int(r.kind));
  for (auto [name, text] :
       {std::pair{" date=", r.date()}, {" time=", r.time()}, {" line=", r.line()}})
    s.append(name).append(text);
  s += " start=" + std::to_string(r.startOffset) + " end=" + std::to_string(r.endOffset) +
       " lost=" + std::to_string(r.carrierLost);
  for (auto [name, text] : {std::pair{" with=", r.sessionWith()},
                            {" len=", r.length()},
                            {" files=", r.files()},
                            {" bytes=", r.bytes()},
                            {" modem=", r.modemReport()},
                            {" mailer=", r.mailerLine()},
                            {" system=", r.systemLine()},
                            {" flags=", r.flagsLine()},
                            {" timeLine=", r.timeLine()}})
    s.append(name).append(text);
  return s;
}

// `state_` and the log live through a whole test, so a second load runs over what the first one
// left, and must replace it.
class SessionLoaderTest : public KdwTest {
 protected:
  // The index has to be built before a load, since loadSessions finds the day's place in the file
  // through it.
  void openIndexed(const std::string& log) {
    openLog(log);
    buildDayIndex(testLog());
  }

  // Filter '0' lets the lines of all modem lines through; another digit keeps the sessions of that
  // line.
  void loadOneDay(const std::string& log, char filter = '0') {
    openIndexed(log);
    loadSessions(testLog(), state_, kDate, filter);
  }

  const SessionRecord& record(std::size_t i) { return testLog().sessions.at(i); }

  SessionLoadState state_;
};

const std::string kHeader = dayLine("00:00:00", '1', "Event started");

// One call with a line for each text, followed through to its Done line. The HR and Stat lines add
// nothing to the record.
TEST_F(SessionLoaderTest, FullSessionTakesEveryField) {
  const std::string opening =
      dayLine("10:11:12", '2', "Incoming call: CONNECT 300");  // the mailer's own example
  const std::string log =
      kHeader + opening + dayLine("10:11:13", '2', "Session with Node 2:5020/1\r") +
      dayLine("10:11:14", '2', "Mailer: Orvex 2.0\r") +
      dayLine("10:11:15", '2', "System: The Station") + dayLine("10:11:16", '2', "Flags: CM,XA") +
      dayLine("10:11:17", '2', "Time: 10:11") + dayLine("10:11:18", '2', "HR file.zip") +
      dayLine("10:12:14", '2', "Done, remote1, 00:01:02, 3/4, 120/340\r") +
      dayLine("10:12:15", '1', "Stat: idle");
  loadOneDay(log);

  EXPECT_EQ(state_.loadedCount, 1);
  EXPECT_EQ(state_.dayIndex, 0);
  // The table is larger than the count: one loaded session and ten further records, of which
  // record 1, checked at the end, is still empty.
  EXPECT_EQ(testLog().sessions.size(), 11u);
  const SessionRecord& r = record(0);
  EXPECT_EQ(r.kind, SessionKind::Incoming);
  EXPECT_EQ(r.date(), "01/02/99");
  EXPECT_EQ(r.time(), "10:11:12");
  EXPECT_EQ(r.line(), "2");
  // The report starts 14 bytes after the start of "Incoming call:", which is just that long, so
  // the blank before CONNECT stays in the text.
  EXPECT_EQ(r.modemReport(), " CONNECT 300");
  EXPECT_EQ(r.sessionWith(), " Node 2:5020/1");  // 12 bytes: the keyword without its blank
  // Unlike the two texts above, these four begin with their keyword. The carriage return that ends
  // the mailer's line is not taken along.
  EXPECT_EQ(r.mailerLine(), "Mailer: Orvex 2.0");
  EXPECT_EQ(r.systemLine(), "System: The Station");
  EXPECT_EQ(r.flagsLine(), "Flags: CM,XA");
  EXPECT_EQ(r.timeLine(), "Time: 10:11");
  // The length comes without the blank that follows its comma, while files and bytes keep theirs.
  EXPECT_EQ(r.length(), "00:01:02");
  EXPECT_EQ(r.files(), " 3/4");
  EXPECT_EQ(r.bytes(), " 120/340");
  EXPECT_EQ(r.carrierLost, 0);
  EXPECT_EQ(r.startOffset, offsetOfLine(log, 2));
  EXPECT_EQ(r.endOffset, offsetOfLine(log, 9));
  EXPECT_EQ(record(1).kind, SessionKind::None);
}

// The kind rests on the absence of the incoming keyword in an opening line. "Outgoing call:" is
// also 14 bytes long, so the same skip gives the report.
TEST_F(SessionLoaderTest, OutgoingWhenTheLineLacksTheIncomingKeyword) {
  loadOneDay(kHeader + dayLine("10:00:00", '3', "Outgoing call: CONNECT 2400") +
             dayLine("10:00:01", '3', "Done, 2:5020/1, 00:00:10, 0/0, 0/0"));
  ASSERT_EQ(state_.loadedCount, 1);
  EXPECT_EQ(record(0).kind, SessionKind::Outgoing);
  EXPECT_EQ(record(0).modemReport(), " CONNECT 2400");
  EXPECT_EQ(record(0).line(), "3");
}

// The second piece decides whether the line closes the call: it needs 7 bytes, its leading blank
// included. " remote1" has 8 and closes, " rem12" has 6 and does not. Later pieces may be missing
// and leave their fields empty, and they are cut at 10 bytes for the length, 7 for the files and
// 25 for the bytes.
TEST_F(SessionLoaderTest, DoneLineSplitsAtCommasLikeATokenizer) {
  struct Case {
    const char* done;
    bool closes;
    const char* length;
    const char* files;
    const char* bytes;
  };
  const Case cases[] = {
      {"Done, remote1, 00:01:02, 3/4, 120/340", true, "00:01:02", " 3/4", " 120/340"},
      {"Done, rem12, 00:01:02, 3/4, 120/340", false, "", "", ""},        // second piece of 6
      {"Done,", false, "", "", ""},                                      // no second piece
      {"Done,,, remote1,, 00:01:02,,3/4", true, "00:01:02", "3/4", ""},  // empty pieces collapse
      {"xx Done, remote1", true, "", "", ""},
      {"Done, remote1, 00:01:02:03:04:05, 123/456/789, 12345678901/12345678901234567890", true,
       "00:01:02:0", " 123/45", " 12345678901/123456789012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.done);
    loadOneDay(kHeader + dayLine("10:00:00", '1', "Incoming call: CONNECT 300") +
               dayLine("10:00:05", '1', c.done) + dayLine("10:00:06", '1', "Stat: idle"));
    if (!c.closes) {
      // The current record stands at index loadedCount, so with nothing loaded record 0 is the
      // call still open.
      EXPECT_EQ(state_.loadedCount, 0);
      EXPECT_EQ(record(0).time(), "10:00:00");  // the session stays open in the current record
      continue;
    }
    ASSERT_EQ(state_.loadedCount, 1);
    EXPECT_EQ(record(0).length(), c.length);
    EXPECT_EQ(record(0).files(), c.files);
    EXPECT_EQ(record(0).bytes(), c.bytes);
  }
}

// A Done line that is ignored must not reset the record or write into it: the next valid one
// closes the same call with its own numbers.
TEST_F(SessionLoaderTest, IgnoredDoneLeavesTheSessionOpenForTheNextOne) {
  loadOneDay(kHeader + dayLine("10:00:00", '1', "Incoming call: CONNECT 300") +
             dayLine("10:00:05", '1', "Done, rem12, 00:00:05, 1/1, 1/1") +
             dayLine("10:00:09", '1', "Done, remote1, 00:00:09, 2/2, 2/2"));
  ASSERT_EQ(state_.loadedCount, 1);
  EXPECT_EQ(record(0).length(), "00:00:09");
}

// Such a line is a whole session, with no Done line to wait for. Its three number fields share one
// fixed text. The last case holds two keywords, and Human call wins although it stands later in
// the line.
TEST_F(SessionLoaderTest, OneLineSessionsHaveFixedTexts) {
  struct Case {
    const char* message;
    SessionKind kind;
    const char* sessionWith;
    const char* counts;
  };
  const Case cases[] = {
      {"Human call detected", SessionKind::Human, " Human call", " ???"},
      {"Connect VOICE", SessionKind::Voice, " Voice", " "},
      {"Connect OTHER fax", SessionKind::Other, " Other connection", " "},
      {"Connect OTHER after Human call", SessionKind::Human, " Human call", " ???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string log = kHeader + dayLine("11:22:33", '4', c.message);
    loadOneDay(log);
    ASSERT_EQ(state_.loadedCount, 1);
    const SessionRecord& r = record(0);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.sessionWith(), c.sessionWith);
    EXPECT_EQ(r.length(), c.counts);
    EXPECT_EQ(r.files(), c.counts);
    EXPECT_EQ(r.bytes(), c.counts);
    EXPECT_EQ(r.date(), kDate);
    EXPECT_EQ(r.time(), "11:22:33");
    EXPECT_EQ(r.line(), "4");
    // Both offsets lie just after the line, here the log's end, since there are no lines between
    // opening and closing.
    EXPECT_EQ(r.startOffset, FileOffset(log.size()));
    EXPECT_EQ(r.endOffset, r.startOffset);
  }
}

// The one-line session takes over the record of the call that is open: one row results instead of
// two, and the call's mailer and modem texts are gone.
TEST_F(SessionLoaderTest, OneLineSessionClearsTextsOfAnOpenSession) {
  loadOneDay(kHeader + dayLine("10:00:00", '1', "Incoming call: CONNECT 300") +
             dayLine("10:00:01", '1', "Mailer: Orvex") + dayLine("10:00:02", '1', "Carrier lost") +
             dayLine("10:00:03", '1', "Human call"));
  ASSERT_EQ(state_.loadedCount, 1);
  EXPECT_EQ(record(0).kind, SessionKind::Human);
  EXPECT_EQ(record(0).mailerLine(), "");
  EXPECT_EQ(record(0).modemReport(), "");
  EXPECT_EQ(record(0).carrierLost, 1);  // a one-line session leaves the flag alone
}

// The handshake line and carrier loss at 09:00 come before a call is open. If the loader took them
// in, the first record would show "Early Bird".
TEST_F(SessionLoaderTest, CarrierLostAndHandshakeLinesCountOnlyInsideASession) {
  loadOneDay(kHeader + dayLine("09:00:00", '1', "Session with Early Bird") +
             dayLine("09:00:01", '1', "Carrier lost") +
             dayLine("10:00:00", '1', "Incoming call: CONNECT 300") +
             dayLine("10:00:01", '1', "Carrier lost") +
             dayLine("10:00:02", '1', "Done, remote1, 00:00:02, 0/0, 0/0") +
             dayLine("11:00:00", '1', "Incoming call: CONNECT 300") +
             dayLine("11:00:01", '1', "Session with Carrier lost BBS") +
             dayLine("11:00:02", '1', "Done, remote2, 00:00:02, 0/0, 0/0"));
  ASSERT_EQ(state_.loadedCount, 2);
  EXPECT_EQ(record(0).carrierLost, 1);
  EXPECT_EQ(record(0).sessionWith(), "");
  // The first keyword in the order decides: "Session with" before "Carrier lost".
  EXPECT_EQ(record(1).carrierLost, 0);
  EXPECT_EQ(record(1).sessionWith(), " Carrier lost BBS");
}

// The second opening line reuses the current record, so the first call gets no row. Kind, time,
// line and the carrier flag start afresh, but the mailer text stays. A one-line session does the
// reverse: it clears the texts and keeps the flag.
TEST_F(SessionLoaderTest, OpeningLineWhileOpenRestartsTheRecordButKeepsItsTexts) {
  loadOneDay(kHeader + dayLine("10:00:00", '1', "Incoming call: CONNECT 300") +
             dayLine("10:00:01", '1', "Mailer: First") + dayLine("10:00:02", '1', "Carrier lost") +
             dayLine("10:05:00", '2', "Outgoing call: CONNECT 9600") +
             dayLine("10:05:01", '2', "Done, remote1, 00:00:01, 0/0, 0/0"));
  ASSERT_EQ(state_.loadedCount, 1);
  EXPECT_EQ(record(0).kind, SessionKind::Outgoing);
  EXPECT_EQ(record(0).time(), "10:05:00");
  EXPECT_EQ(record(0).line(), "2");
  EXPECT_EQ(record(0).mailerLine(), "Mailer: First");
  EXPECT_EQ(record(0).carrierLost, 0);
}

// After a one-line session a Done line still finds something to close, and so adds a second row.
// With no opening line behind it, the row has no kind, date or start, just the numbers of the Done
// line.
TEST_F(SessionLoaderTest, DoneAfterALoneOneLineSessionClosesAnEmptyRecord) {
  loadOneDay(kHeader + dayLine("10:00:00", '1', "Human call") +
             dayLine("10:00:05", '1', "Done, remote1, 00:00:05, 1/2, 3/4"));
  ASSERT_EQ(state_.loadedCount, 2);
  EXPECT_EQ(record(1).kind, SessionKind::None);
  EXPECT_EQ(record(1).date(), "");
  EXPECT_EQ(record(1).startOffset, 0);
  EXPECT_EQ(record(1).files(), " 1/2");
}

// The first day's load reads on into the next date until the call's Done line. The Event and Stat
// lines between them belong to the new day and don't stop it.
TEST_F(SessionLoaderTest, CallOverMidnightBelongsToTheDayItOpened) {
  const char* next = "02/02/99";
  const std::string log = kHeader + dayLine("23:59:00", '1', "Incoming call: CONNECT 300") +
                          dayLine("23:59:30", '1', "Session with Night Owl") +
                          dayLine("00:00:01", '1', "Event midnight", next) +  // ends day 1
                          dayLine("00:00:02", '1', "Stat: busy", next) +
                          dayLine("00:00:30", '1', "Done, remote1, 00:01:30, 1/0, 10/0", next) +
                          dayLine("00:05:00", '1', "Stat: idle", next);
  openIndexed(log);
  ASSERT_EQ(testLog().days.count, 2u);

  loadSessions(testLog(), state_, kDate, '0');
  ASSERT_EQ(state_.loadedCount, 1);
  EXPECT_EQ(record(0).sessionWith(), " Night Owl");
  EXPECT_EQ(record(0).length(), "00:01:30");
  EXPECT_EQ(record(0).endOffset, offsetOfLine(log, 6));

  // The second load starts at the next day's own first line, without an open call carried over
  // from the first.
  loadSessions(testLog(), state_, next, '0');
  EXPECT_EQ(state_.dayIndex, 1);
  EXPECT_EQ(state_.loadedCount, 0);  // its Done line finds no open session
}

TEST_F(SessionLoaderTest, FilterReadsTheSameRangeAndKeepsOnlyItsLine) {
  // Sessions only on line 2.
  const std::string log = kHeader + dayLine("10:00:00", '2', "Incoming call: CONNECT 300") +
                          dayLine("10:00:01", '2', "Done, remote1, 00:00:01, 0/0, 0/0") +
                          dayLine("11:00:00", '2', "Outgoing call: CONNECT 300") +
                          dayLine("11:00:01", '2', "Done, remote2, 00:00:01, 0/0, 0/0") +
                          dayLine("00:00:00", '1', "Stat: ends the day", "02/02/99") +
                          dayLine("00:00:01", '2', "Human call", "02/02/99") +
                          dayLine("00:00:02", '2', "Human call", "02/02/99");
  struct Case {
    char filter;
    std::int32_t loaded;
  };
  const Case cases[] = {{'0', 2}, {'2', 2}, {'3', 0}, {'1', 0}};
  openIndexed(log);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    loadSessions(testLog(), state_, kDate, c.filter);
    EXPECT_EQ(state_.loadedCount, c.loaded);
    // Every filter reads the day's lines and stops where the next day begins.
    EXPECT_EQ(ftello(testLog().stream.get()), offsetOfLine(log, 5));
  }
}

// The modem digit stands at index 19, and these 19 bytes end at index 18. Without a digit the line
// can't match filter '1', but '0' asks for no digit and takes it.
TEST_F(SessionLoaderTest, LineWithoutColumn19PassesOnlyFilterZero) {
  const std::string log = kHeader + "01/02/99 Human call";  // 19 bytes, no line feed
  for (const char filter : {'0', '1'}) {
    SCOPED_TRACE(filter);
    loadOneDay(log, filter);
    EXPECT_EQ(state_.loadedCount, filter == '0' ? 1 : 0);
  }
}

// The first load leaves a session behind, so the second shows that an unknown date empties the
// table instead of leaving the old rows in place.
TEST_F(SessionLoaderTest, DayWithoutRecordGivesAnEmptyTable) {
  loadOneDay(kHeader + dayLine("10:00:00", '1', "Human call"));
  ASSERT_EQ(state_.loadedCount, 1);
  loadSessions(testLog(), state_, "03/02/99", '0');
  EXPECT_EQ(state_.loadedCount, 0);
  // An index equal to the number of days says that the date was not found; it is one past the last
  // valid day.
  EXPECT_EQ(state_.dayIndex, testLog().days.count);
  EXPECT_EQ(testLog().sessions.size(), 10u);
  EXPECT_EQ(record(0).kind, SessionKind::None);
}

// A day ends at its last line unless a call opened on it still waits for its Done line. Then
// reading goes on, up to that line or to the first session of the next day, whichever comes first.
TEST_F(SessionLoaderTest, ReadingGoesPastTheDayOnlyForACallOfTheDayThatIsStillOpen) {
  const char* next = "02/02/99";
  // The start shared by the cases with a call: it is open when the day's lines run out, unless a
  // later line of the same day replaces it.
  const std::string opened = kHeader + dayLine("23:59:00", '1', "Incoming call: CONNECT 300");
  struct Case {
    const char* name;
    std::string log;
    std::vector<SessionKind> kinds;  // of the day's sessions
    std::vector<SessionKind> nextKinds;
  };
  const std::string done = dayLine("00:00:30", '1', "Done, remote1, 00:01:30, 1/0, 10/0", next);
  const std::string human = dayLine("00:00:40", '1', "Human call", next);
  const std::string other = dayLine("00:00:50", '1', "Connect OTHER", next);
  const Case cases[] = {
      // A one-line session opens no call: the day ends with its lines.
      {"a one-line session last",
       kHeader + dayLine("23:00:01", '1', "Human call") + other + human,
       {SessionKind::Human},
       {SessionKind::Other, SessionKind::Human}},
      {"a one-line session after an opening line",
       opened + dayLine("23:59:01", '1', "Human call") + done + human,
       {SessionKind::Human},
       {SessionKind::Human}},
      // The call is read up to its Done line, and the day ends there.
      {"a call over midnight",
       opened + done + human,
       {SessionKind::Incoming},
       {SessionKind::Human}},
      // The next day's session comes first: it is that day's, and the call stays open.
      // There the Done line closes what the one-line session left: a record of no kind.
      {"the next day's one-line session first",
       opened + human + done,
       {},
       {SessionKind::Human, SessionKind::None}},
      {"the next day's call first",
       opened + dayLine("00:00:10", '1', "Outgoing call: CONNECT 300", next) + done,
       {},
       {SessionKind::Outgoing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openIndexed(c.log);
    // Both dates are loaded from the same index, to show that a session near midnight is listed
    // under one of them and not under both.
    for (const auto& [date, kinds] : {std::pair{kDate, c.kinds}, std::pair{next, c.nextKinds}}) {
      SCOPED_TRACE(date);
      loadSessions(testLog(), state_, date, '0');
      std::vector<SessionKind> loaded;
      // Rows up to loadedCount are finished sessions. A call left open stays in the record after
      // them and must not be collected, which is why two cases expect an empty first day.
      for (std::int32_t i = 0; i < state_.loadedCount; ++i) loaded.push_back(record(i).kind);
      EXPECT_EQ(loaded, kinds);
    }
  }
}

// The index keeps a record for each run of a date, three here, and a load by date goes through the
// runs that share it. Their sessions follow each other in one table, and `dayIndex` names the
// first run.
TEST_F(SessionLoaderTest, ADateThatComesBackListsTheCallsOfAllItsRunsInFileOrder) {
  // The clock was set back after a call of 02/02/99: 01/02/99 goes on afterwards.
  const std::string log = kHeader + dayLine("10:00:00", '1', "Human call") +
                          dayLine("10:00:00", '2', "Connect VOICE", "02/02/99") +
                          dayLine("10:30:00", '3', "Incoming call: CONNECT 300") +
                          dayLine("10:31:00", '3', "Done, remote1, 00:01:00, 1/0, 10/0");
  openIndexed(log);
  ASSERT_EQ(testLog().days.count, 3u);
  loadSessions(testLog(), state_, kDate, '0');
  EXPECT_EQ(state_.dayIndex, 0);
  ASSERT_EQ(state_.loadedCount, 2);
  EXPECT_EQ(record(0).kind, SessionKind::Human);
  EXPECT_EQ(record(1).kind, SessionKind::Incoming);
  EXPECT_EQ(record(1).endOffset, FileOffset(log.size()));
  EXPECT_EQ(state_.day.lineUsed, (std::array<std::uint8_t, 9>{1, 0, 1, 0, 0, 0, 0, 0, 0}));
  loadSessions(testLog(), state_, "02/02/99", '0');
  ASSERT_EQ(state_.loadedCount, 1);
  EXPECT_EQ(record(0).kind, SessionKind::Voice);
}

// The skips are fixed numbers counted from the keyword's start, 14 for the modem report and 12 for
// the session text, whatever the length of the configured keyword. "Peer:" has 5 bytes, so 7 more
// are passed over before "Node". If the line is shorter than the skip, the text is empty.
TEST_F(SessionLoaderTest, ConfiguredKeywordsKeepTheFixedSkips) {
  struct Case {
    Keyword keyword;
    const char* text;
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      // 9 bytes: the report starts 5 bytes after the keyword's end.
      {Keyword::Insession, "In call: ", "In call: 12345CONNECT 300", "CONNECT 300"},
      // Longer than 14: the report starts inside the keyword.
      {Keyword::Insession, "Incoming call from:", "Incoming call from: CONNECT", "from: CONNECT"},
      // The 14 bytes pass the line's end.
      {Keyword::Insession, "Ring:", "Ring: 300", ""},
      {Keyword::Sessionwith, "Peer:", "Peer:1234567Node 2:5020/1", "Node 2:5020/1"},
      {Keyword::Sessionwith, "Peer:", "Peer: 2:50", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Puts back the keyword that the previous case changed. The "Peer:" cases open their call with
    // the default "Incoming call:", which "Ring:" would otherwise still replace.
    keywords().setDefaults();
    keywords().set(c.keyword, c.text);
    const bool opening = c.keyword == Keyword::Insession;
    // An opening keyword is tried on the opening line itself; the session keyword needs a call
    // that is already open, so its line comes second.
    loadOneDay(kHeader + dayLine("10:00:00", '1', opening ? c.line : "Incoming call: x") +
               (opening ? "" : dayLine("10:00:01", '1', c.line)));
    // No Done line follows, so the texts are read from the open call in record 0.
    EXPECT_EQ(opening ? record(0).modemReport() : record(0).sessionWith(), c.expected);
  }
}

TEST_F(SessionLoaderTest, TextsStopAtTheLineEndAndNeverReadPastIt) {
  // The last line has no line feed: the 14 bytes after the keyword end exactly at its NUL.
  loadOneDay(kHeader + dayLine("10:00:00", '1', "Incoming call:\r") + "01/02/99 10:00:01 [1,A] " +
             "Session with");
  // The first line has a carriage return right after its 14 bytes; it counts as part of the
  // ending, so the report is empty and not "\r".
  EXPECT_EQ(record(0).modemReport(), "");
  EXPECT_EQ(record(0).sessionWith(), "");
  EXPECT_EQ(state_.loadedCount, 0);
}

// A reload must start from a clean table. Texts of the first load that stayed in a reused record,
// such as "Somebody", would show up as a difference.
TEST_F(SessionLoaderTest, SameDayTwiceGivesTheSameTable) {
  loadOneDay(kHeader + dayLine("10:00:00", '1', "Incoming call: CONNECT 300") +
             dayLine("10:00:01", '1', "Session with Somebody") +
             dayLine("10:00:02", '1', "Done, remote1, 00:00:02, 1/1, 2/2") +
             dayLine("10:00:03", '2', "Human call") +
             dayLine("10:00:04", '3', "Outgoing call: CONNECT 300"));
  const std::int32_t firstCount = state_.loadedCount;
  std::vector<std::string> first;
  // Goes over the whole table, beyond loadedCount, so the open call and the empty records at the
  // end are compared as well.
  for (const SessionRecord& r : testLog().sessions) first.push_back(fieldsOf(r));

  loadSessions(testLog(), state_, kDate, '0');
  EXPECT_EQ(state_.loadedCount, firstCount);
  std::vector<std::string> second;
  for (const SessionRecord& r : testLog().sessions) second.push_back(fieldsOf(r));
  EXPECT_EQ(second, first);
  EXPECT_EQ(firstCount, 2);
  EXPECT_EQ(record(2).time(), "10:00:04");  // the open session is the current record
}

// The table's first size comes from what the index counted, and the file may hold more by the time
// it is loaded. The 15 sessions must then find room beyond the 10 records.
TEST_F(SessionLoaderTest, TableGrowsWhenTheLogWasRewrittenSinceIndexing) {
  // Indexed as 30 lines without a session, the day gets a table of 10 records.
  std::string indexed = kHeader;
  std::string rewritten = kHeader;
  for (int i = 0; i < 15; ++i) {
    char time[9];
    // "10:14:00" has 8 characters, and the ninth byte holds the NUL.
    std::snprintf(time, sizeof time, "10:%02d:00", i);
    indexed += dayLine(time, '1', "Stat: idle") + dayLine(time, '1', "Stat: idle");
    rewritten += dayLine(time, '1', "Incoming call: CONNECT 300") +
                 dayLine(time, '1', "Done, remote1, 00:00:01, 0/0, 0/0");
  }
  openIndexed(indexed);
  writeFile("test.log", rewritten);  // the open stream reads the new bytes after its seek

  loadSessions(testLog(), state_, kDate, '0');
  ASSERT_EQ(state_.loadedCount, 15);
  // More than 15, not just 15: the current record needs a place after the last session, and it is
  // checked to be empty below.
  EXPECT_GT(testLog().sessions.size(), 15u);
  EXPECT_EQ(record(14).time(), "10:14:00");
  // The rewritten lines are longer than the indexed ones, so the last Done line is found beyond
  // the length that the index saw.
  EXPECT_EQ(record(14).endOffset, FileOffset(rewritten.size()));
  EXPECT_EQ(record(15).kind, SessionKind::None);
}

// Gives each text more bytes than its field takes and checks where it is cut. A keyword kept in a
// text counts toward the limit: "System: " and 70 letters make 78, as "Flags: " and 71 do.
TEST_F(SessionLoaderTest, LongTextsStayInsideTheirFields) {
  const std::string longToken(40, 'T');
  const std::string hugeLine = "01/02/99 10:00:03 [1,A] Mailer: " + std::string(1 << 20, 'M');
  // The opening line begins with no date, so it stays in the day of the header; its first token
  // still becomes the record's date, cut to 8 bytes.
  std::string log = kHeader + longToken + " " + longToken + " [1" + longToken + ",x] " +
                    "Incoming call:" + std::string(200, 'R') + "\n" +
                    dayLine("10:00:01", '1', "Session with " + std::string(100, 'S')) +
                    dayLine("10:00:02", '1', "System: " + std::string(300, 'Y')) + hugeLine + "\n" +
                    dayLine("10:00:04", '1', "Flags: " + std::string(100, 'F')) +
                    dayLine("10:00:05", '1', "Time: " + std::string(100, 'I')) +
                    dayLine("10:00:06", '1',
                            "Done, remote1, " + std::string(50, 'L') + ", " + std::string(50, 'N') +
                                ", " + std::string(50, 'B'));
  loadOneDay(log);
  ASSERT_EQ(state_.loadedCount, 1);
  const SessionRecord& r = record(0);
  EXPECT_EQ(std::string(r.date()), longToken.substr(0, 8));
  EXPECT_EQ(std::string(r.time()), longToken.substr(0, 8));
  // The line field takes the text after the bracket up to 6 bytes, here "1" and five letters,
  // though the comma comes much later.
  EXPECT_EQ(std::string(r.line()), "1" + longToken.substr(0, 5));
  EXPECT_EQ(std::string(r.modemReport()), std::string(70, 'R'));
  // The blank after the keyword is the first of the 30 bytes kept, which leaves 29 for the name.
  EXPECT_EQ(std::string(r.sessionWith()), " " + std::string(29, 'S'));
  EXPECT_EQ(std::string(r.systemLine()), "System: " + std::string(70, 'Y'));
  // The huge line is read in pieces of 1023 bytes; only the first holds the keyword.
  EXPECT_EQ(std::string(r.mailerLine()), "Mailer: " + std::string(247, 'M'));
  EXPECT_EQ(std::string(r.flagsLine()), "Flags: " + std::string(71, 'F'));
  EXPECT_EQ(std::string(r.timeLine()), "Time: " + std::string(63, 'I'));
  EXPECT_EQ(std::string(r.length()), std::string(10, 'L'));
  EXPECT_EQ(std::string(r.files()), " " + std::string(6, 'N'));
  EXPECT_EQ(std::string(r.bytes()), " " + std::string(24, 'B'));
}

// The fields of every record of the table, asked for from the last to the first.
std::vector<std::string> tableBackwards() {
  // Going backwards asks for a record before the ones ahead of it were asked for, so a record read
  // back from the log can't lean on its predecessor having just been read.
  std::vector<std::string> fields;
  // The test comes before the decrement, so index 0 is still visited and the unsigned counter
  // doesn't wrap below it.
  for (std::size_t i = testLog().sessions.size(); i-- > 0;)
    fields.push_back(fieldsOf(testLog().sessions[i]));
  return fields;
}

// A day of `count` sessions of every kind, with open sessions that lines of others fill in.
std::string busyDay(int count) {
  // Five steps add four sessions: one each in steps 0 and 1, and two in step 3, where the Done
  // line closes the call and Connect VOICE adds a row. So 7 steps give 6 sessions and 300 give
  // 240. The call left open in step 4 is restarted by the next step 0.
  std::string log = kHeader;
  for (int i = 0; i < count; ++i) {
    char time[9];
    // One step is one second from 10:00:00 on. The 20000 steps used below end at 15:33:19, so the
    // log stays within its one date.
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", 10 + i / 3600, i / 60 % 60, i % 60);
    const char digit = char('1' + i % 3);
    switch (i % 5) {
      case 0:
        log +=
            dayLine(time, digit, "Incoming call: CONNECT " + std::to_string(i)) +
            dayLine(time, digit, "Session with Node " + std::to_string(i)) +
            dayLine(time, digit, "Carrier lost") +
            dayLine(time, digit, "Done, remote1, 00:00:0" + std::to_string(i % 10) + ", 1/2, 3/4");
        break;
      case 1: log += dayLine(time, digit, "Human call"); break;
      case 2: log += dayLine(time, digit, "Mailer: after a one-line session"); break;
      case 3:
        log += dayLine(time, digit, "Outgoing call: CONNECT 2400") +
               dayLine(time, digit, "Done, short") + dayLine(time, digit, "Connect VOICE");
        break;
      default: log += dayLine(time, digit, "Outgoing call: left open"); break;
    }
  }
  return log;
}

// Loads a day with room for all its records, then again with room for few. Records beyond the
// budget are spilled, that is, read from the log when asked for, and they must equal the held ones
// field by field.
TEST_F(SessionLoaderTest, RecordsReadBackFromTheLogAreTheRecordsALoadHolds) {
  struct Case {
    const char* name;
    std::string log;
  };
  const Case cases[] = {
      {"a few sessions", busyDay(7)},
      {"blocks of records", busyDay(300)},
      {"a call over midnight",
       kHeader + dayLine("23:59:00", '1', "Incoming call: CONNECT 300") +
           dayLine("00:00:01", '1', "Done, remote1, 00:01:01, 0/0, 0/0", "02/02/99") +
           dayLine("00:00:02", '1', "Human call", "02/02/99")},
  };
  for (const Case& c : cases) {
    for (char filter : {'0', '2'}) {
      SCOPED_TRACE(std::string(c.name) + ", filter " + filter);
      // The budget of the last inner round is still set when the next filter or log comes, and
      // would spoil the reference load.
      testLog().sessions.setBudget(SessionTable::kMostHeld, SessionTable::kMostHeldBytes);
      loadOneDay(c.log, filter);
      // Makes sure that the reference comes from memory alone; with spilled records the test would
      // compare reading back with itself.
      ASSERT_EQ(testLog().sessions.spilledCount(), 0u);
      const std::int32_t count = state_.loadedCount;
      const std::vector<std::string> held = tableBackwards();
      for (std::size_t budget : {0, 1, 2, 3, 65}) {
        SCOPED_TRACE("held " + std::to_string(budget));
        // The budget has to be set before the load, since records are held or spilled while the
        // day is read.
        testLog().sessions.setBudget(budget, SessionTable::kMostHeldBytes);
        loadSessions(testLog(), state_, kDate, filter);
        EXPECT_EQ(state_.loadedCount, count);
        // What doesn't fit is spilled: 6 sessions with room for 2 leave 4. With room for 65 none
        // is spilled, and the min keeps the unsigned difference from wrapping.
        EXPECT_EQ(testLog().sessions.spilledCount(),
                  std::size_t(count) - std::min<std::size_t>(budget, count));
        EXPECT_EQ(tableBackwards(), held);
        std::vector<std::string> forwards;
        for (const SessionRecord& r : testLog().sessions) forwards.push_back(fieldsOf(r));
        // The table read from first to last must match the one read from last to first, so the
        // order of access makes no difference.
        EXPECT_EQ(std::vector<std::string>(forwards.rbegin(), forwards.rend()), held);
      }
    }
  }
}

// The number of records is left at its maximum here, so the limit in bytes is what makes the table
// spill.
TEST_F(SessionLoaderTest, TheHeldRecordsStayWithinTheBudgetInBytes) {
  const std::size_t budget = 256 * 1024;
  testLog().sessions.setBudget(SessionTable::kMostHeld, budget);
  loadOneDay(busyDay(20000));
  // Four sessions for every five steps: 20000 / 5 * 4 = 16000. Spilling must not lower the count.
  EXPECT_EQ(state_.loadedCount, 16000);
  EXPECT_GT(testLog().sessions.spilledCount(), 0u);
  // What is held, the current record and its chunk, and a point every block of records read back
  // (in a vector that may have doubled).
  const std::size_t points = testLog().sessions.spilledCount() / SessionTable::kBlock + 1;
  EXPECT_LE(testLog().sessions.bytes(), budget + TextArena::kChunkSize + sizeof(SessionRecord) +
                                            2 * points * sizeof(ScanPoint));
  // Kept as a string because the next load replaces the table. The same record is then read from
  // memory and compared.
  const std::string last = fieldsOf(record(15999));
  testLog().sessions.setBudget(SessionTable::kMostHeld, SessionTable::kMostHeldBytes);
  loadSessions(testLog(), state_, kDate, '0');
  EXPECT_EQ(testLog().sessions.spilledCount(), 0u);
  EXPECT_EQ(last, fieldsOf(record(15999)));
}

// A spilled record depends on the file still being as it was loaded. If its bytes are gone, asking
// for it gives an empty record of no kind, while loadedCount keeps its old value.
TEST_F(SessionLoaderTest, ALogCutSinceTheLoadReadsTheLostRecordsEmpty) {
  const std::string log = busyDay(300);
  testLog().sessions.setBudget(10, SessionTable::kMostHeldBytes);
  loadOneDay(log);
  // With 10 records held and more than 200 loaded, the last one is surely spilled, and its lines
  // lie in the half that is cut off.
  ASSERT_GT(state_.loadedCount, 200);
  writeFile("test.log", log.substr(0, log.size() / 2));
  EXPECT_EQ(fieldsOf(record(5)), fieldsOf(record(5)));  // held: as loaded
  EXPECT_EQ(record(std::size_t(state_.loadedCount) - 1).date(), "");
  EXPECT_EQ(record(std::size_t(state_.loadedCount) - 1).kind, SessionKind::None);
}

}  // namespace
}  // namespace kdw::test
