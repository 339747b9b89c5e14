// Configured words that are hard on a fast search: words sharing a first byte, one word the
// prefix of another, false starts just before a word, an empty word, bytes above 127. The
// indexer and the loader must find them exactly as a plain substring search does.
#include <cstring>
#include <string>

#include "log/day_index.h"
#include "log/keyword_set.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/scan_levels.h"

namespace kdw::test {
namespace {

constexpr const char* kDate = "01/02/99";

// Every session word a substring search finds in `line`, counted once each.
std::uint32_t plainCount(const std::string& line) {
  std::uint32_t n = 0;
  for (Keyword k : {Keyword::Done, Keyword::Human, Keyword::Voice, Keyword::Other}) {
    n += std::strstr(line.c_str(), keyword(k)) != nullptr;
  }
  return n;
}

class KeywordSearchTest : public KdwTest {};
// The indexer's word search at each level of the scans.
class KeywordSearchAtLevelTest : public AtScanLevel<> {};

TEST_P(KeywordSearchAtLevelTest, TheIndexerCountsTheConfiguredWordsAsASubstringSearchDoes) {
  struct Case {
    const char* done;
    const char* human;
    const char* voice;
    const char* other;
    const char* message;
    std::uint32_t sessions;
  };
  const Case cases[] = {
      {"CC", "C", "CCC", "Cx", "a CCC b", 3},  // three words at one place
      {"CC", "C", "CCC", "Cx", "C", 1},        // the prefix alone
      {"Done,", "Human call", "Connect VOICE", "Connect OTHER", "DoDone, HHuman call", 2},
      {"Done,", "Human call", "Connect VOICE", "Connect OTHER", "ConConnect OTHERConnect", 1},
      {"Done,", "Human call", "Connect VOICE", "Connect OTHER", "Done Human Connect", 0},
      {"", "Human call", "Connect VOICE", "Connect OTHER", "nothing here", 1},  // empty: always
      {"", "", "", "", "x", 4},
      {"\xcf\xf0\xe8", "Human call", "Connect VOICE", "Connect OTHER", "\xcf\xf0\xe8\xe2", 1},
      {"01/02", "Human call", "Connect VOICE", "Connect OTHER", "no word", 1},  // in the date
      {"ABC]", "[3,", "Connect VOICE", "Connect OTHER", "x", 2},                // in the header
      {"Done,", "Human call", "Connect VOICE", "Connect OTHER", "Done", 0},     // cut at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.done) + "|" + c.human + "|" + c.voice + "|" + c.other + "|" +
                 c.message);
    keywords().set(Keyword::Done, c.done);
    keywords().set(Keyword::Human, c.human);
    keywords().set(Keyword::Voice, c.voice);
    keywords().set(Keyword::Other, c.other);
    const std::string line = logLine(kDate, '3', c.message);
    ASSERT_EQ(plainCount(line), c.sessions);  // the table states what strstr finds
    openLog(line);
    ASSERT_EQ(buildDayIndex(testLog()), 1u);
    EXPECT_EQ(testLog().days[0].lineCount, 1u);
    EXPECT_EQ(testLog().days[0].sessionCount, c.sessions);
    EXPECT_EQ(testLog().days[0].lineUsed[2], c.sessions > 0 ? 1 : 0);
  }
}

TEST_F(KeywordSearchTest, ALineWithItsDateAfterByteZeroStaysInTheDayInProgress) {
  openLog(logLine(kDate, '1', "Event") + "x" + logLine("02/02/99", '2', "Human call") + "later " +
          "02/02/99 Done,\r\n" + "02/02/99 the next day\r\n");
  ASSERT_EQ(buildDayIndex(testLog()), 2u);
  EXPECT_EQ(testLog().days[0].lineCount, 3u);
  EXPECT_EQ(testLog().days[0].sessionCount, 2u);
  EXPECT_STREQ(testLog().days[1].date, "02/02/99");
}

TEST_F(KeywordSearchTest, TheLoaderTakesAnEmptyKeywordAsFoundAtTheLineStart) {
  // strstr finds an empty keyword at the line's first byte: every line opens a session, and
  // the modem report is taken from 14 bytes into the line.
  keywords().set(Keyword::Insession, "");
  openLog(logLine(kDate, '1', "Event") + logLine(kDate, '2', "anything at all"));
  buildDayIndex(testLog());
  SessionLoadState state;
  loadSessions(testLog(), state, kDate, '0');
  EXPECT_EQ(state.loadedCount, 0);  // opened, never closed
  const SessionRecord& current = testLog().sessions.at(0);
  EXPECT_EQ(current.kind, SessionKind::Incoming);
  EXPECT_EQ(current.modemReport(), ":12 [2,ABC] anything at all");
  EXPECT_EQ(current.line(), "2");
}

INSTANTIATE_TEST_SUITE_P(Scan, KeywordSearchAtLevelTest, ::testing::ValuesIn(kScanLevels),
                         scanLevelParamName);

}  // namespace
}  // namespace kdw::test
