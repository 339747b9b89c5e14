// The indexer's block reading against a plain fgets pass with the string functions: the same
// DayTable, record by record, on random logs, on the hard cases, and with configured words.
#include <string>
#include <vector>

#include "log/day_index.h"
#include "log/keyword_set.h"
#include "log/log_stream.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/random_log.h"
#include "support/reference_index.h"
#include "support/scan_levels.h"

namespace kdw::test {
namespace {

class DayIndexReferenceTest : public AtScanLevel<> {
 protected:
  // Indexes the log both ways and compares the records, the terminator included.
  void expectAsReference(const std::string& log) {
    openLog(log);
    const std::vector<DayRecord> expected = referenceDayIndex("test.log");
    const std::uint32_t days = buildDayIndex(testLog());
    EXPECT_EQ(tableText(testLog().days, days), tableText(expected));
    testLog().stream.close();
  }
};

TEST_P(DayIndexReferenceTest, RandomLogs) {
  // Past 128 KiB, so that the reader's blocks end at random places in the lines.
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectAsReference(randomLog(seed, 1000 * (seed % 5 == 0 ? 400 : seed)));
  }
}

TEST_P(DayIndexReferenceTest, TheHardCases) {
  using namespace std::string_literals;
  const std::string day =
      logLine("01/02/99", '1', "Event") + logLine("01/02/99", '2', "Human call");
  const std::string next = logLine("02/02/99", '3', "Event") + logLine("02/02/99", '4', "Done,");
  // The first block ends at byte 131072: a log whose line there is written up to `before`
  // bytes short of it and goes on with `rest`.
  const auto upTo131072 = [&](std::size_t before, const std::string& rest) {
    const std::size_t target = 131072 - before;
    const std::string filler = "01/02/99 " + std::string(490, 'f') + "\r\n";
    std::string log = day;
    while (log.size() + filler.size() + 100 < target) log += filler;
    return log + "01/02/99 " + std::string(target - log.size() - 9, 'p') + rest;
  };
  struct Case {
    const char* name;
    std::string log;
  };
  const Case cases[] = {
      {"lines of 1023, 1024 and 1025 bytes",
       day + "01/02/99 " + std::string(1014, 'a') + "\n" + "01/02/99 " + std::string(1015, 'b') +
           "\n" + "01/02/99 Done, " + std::string(1011, 'c') + "\n" + next},
      {"a first line of 254 and 255 bytes", "01/02/99 " + std::string(245, 'a') + "\n" +
                                                "01/02/99 " + std::string(246, 'b') + " Done,\n" +
                                                day + next},
      {"NUL bytes", day + "01/02/99 Human\0 call\r\n\0"s + next + "02/02/99 \0Done,\r\n"s},
      {"CR-only ends", "01/02/99 a\r01/02/99 Done,\r" + day + next + "02/02/99 Done,\r"},
      {"no last line end", day + next + "02/02/99 Human call"},
      {"a block end inside a line", upTo131072(10, "ppp Human call\r\n" + next)},
      {"a block end inside a CR LF", upTo131072(1, "\r\n" + next)},
      {"a block end inside a session word", upTo131072(3, "Human call\r\n" + next)},
      {"a block end inside the date", upTo131072(4, "\r\n01/02/99 Connect OTHER\r\n" + next)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectAsReference(c.log);
  }
}

TEST_P(DayIndexReferenceTest, ConfiguredWords) {
  struct Words {
    const char* done;
    const char* human;
    const char* voice;
    const char* other;
  };
  const Words sets[] = {
      {"C", "Co", "Con", "Connect"},            // one word the prefix of the next
      {"", "Human call", "", "Connect OTHER"},  // empty words count on every line
      {"D", "H", "\xcf", "x"},                  // single bytes, one above 127
      {"\r\n", "9 ", "/99", "Done, 2"},         // line ends, the header, the date
  };
  for (const Words& w : sets) {
    SCOPED_TRACE(std::string(w.done) + "|" + w.human + "|" + w.voice + "|" + w.other);
    keywords().set(Keyword::Done, w.done);
    keywords().set(Keyword::Human, w.human);
    keywords().set(Keyword::Voice, w.voice);
    keywords().set(Keyword::Other, w.other);
    for (std::uint32_t seed = 40; seed < 44; ++seed) expectAsReference(randomLog(seed, 150000));
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, DayIndexReferenceTest, ::testing::ValuesIn(kScanLevels),
                         scanLevelParamName);

}  // namespace
}  // namespace kdw::test
