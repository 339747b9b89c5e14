// The loader and the call statistics against the plain line-by-line code: the same records and
// the same totals, day by day and filter by filter, on random logs and with configured words.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/keyword_set.h"
#include "log/log_stream.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "support/fixture.h"
#include "support/random_log.h"
#include "support/reference_loader.h"
#include "support/scan_levels.h"
#include "support/session_text.h"

namespace kdw::test {
namespace {

class LoaderReferenceTest : public AtScanLevel<> {
 protected:
  // Every day of the log under each filter: the table's records, the scan that gathers the
  // transfers, and the day's totals, each as the reference gives them.
  void expectAsReference(const std::string& log) {
    openLog(log);
    buildDayIndex(testLog());
    // The whole log in one pass, each day restarting the scan where the last one stopped.
    // It counts each date once, with all its runs, as the list shows it.
    // The reference reads the log's lines once.
    const std::vector<ReferenceLine> lines = referenceLines("test.log");
    const LogStats all = countLog(testLog(), 0);
    // The statistics count only the days that name a calendar day.
    std::set<std::string> dates, counted;
    std::vector<const DayTotals*> ofRecord;
    std::vector<RemoteTotals> perDay;  // the remote systems of each day counted, one after another
    std::vector<bool> firstRun;
    for (std::uint32_t d = 0; d < testLog().days.count; ++d) {
      const std::string date = testLog().days[d].date;
      firstRun.push_back(dates.insert(date).second);
      const bool listed = firstRun.back() && dayNumber(date);
      ofRecord.push_back(listed && counted.size() < all.days.size() ? &all.days[counted.size()]
                                                                    : nullptr);
      if (listed) counted.insert(date);
    }
    ASSERT_EQ(all.days.size(), counted.size());
    for (std::uint32_t d = 0; d < testLog().days.count; ++d) {
      // A date is loaded from its first record, with its later runs.
      if (!firstRun[d]) continue;
      for (const char filter : {'0', '1', '3'}) {
        SCOPED_TRACE("day " + std::to_string(d) + " filter " + filter);
        const std::vector<ReferenceSession> expected =
            referenceSessions("test.log", lines, testLog().days[d].date, filter);
        std::string want, counted;
        for (const ReferenceSession& s : expected) {
          want += fieldsText(s.fields);
          // What a counting scan leaves out.
          SessionFields f = s.fields;
          f.modemReport[0] = f.mailerLine[0] = f.flagsLine[0] = f.timeLine[0] = '\0';
          counted += fieldsText(f);
        }

        SessionLoadState state;
        loadSessionsOfDay(testLog(), state, d, filter);
        std::string loaded;
        for (int i = 0; i < state.loadedCount; ++i) loaded += recordText(testLog().sessions[i]);
        EXPECT_EQ(loaded, want);

        DayScan scan(*testLog().stream.source(), testLog().days.span(d).runs, filter, true);
        std::string scanned;
        for (std::size_t i = 0; scan.next(); ++i) {
          scanned += fieldsText(scan.record());
          if (scan.longLines() || i >= expected.size()) continue;
          const ReferenceSession& r = expected[i];
          if (r.fields.kind == SessionKind::None || r.fields.endOffset <= r.fields.startOffset)
            continue;
          std::string gathered, read;
          for (const TransferText& t : scan.transfers()) gathered.append(t.view()).append(1, '\n');
          for (const std::string& t : r.transfers)
            read.append(t.substr(0, TransferText::kMost)).append(1, '\n');
          EXPECT_EQ(gathered, read) << "session " << i;
        }
        EXPECT_EQ(scanned, counted);
        const DayStats day = countDay(testLog(), d, filter);
        EXPECT_EQ(totalsText(day.totals), totalsText(referenceTotals(expected)));
        if (filter == '0' && ofRecord[d]) {
          EXPECT_EQ(ofRecord[d]->date, testLog().days[d].date);
          EXPECT_EQ(totalsText(ofRecord[d]->totals), totalsText(day.totals));
          perDay.insert(perDay.end(), day.remotes.begin(), day.remotes.end());
        }
      }
    }
    // The pass keeps the remote systems of all days together: each the sum of its days.
    EXPECT_EQ(remotesText(merged(perDay)), remotesText(merged(all.remotes)));
    expectPassCountAsCountLog();
    testLog().stream.close();
  }

  // The count made in the index pass gives what the count over the built index gives, from
  // the first day and from one in the middle, and each date as countDate gives it.
  void expectPassCountAsCountLog() {
    LogModel again;
    ASSERT_TRUE(again.stream.open("test.log"));
    PassCount count(again.days);
    buildDayIndex(again, &count);
    ASSERT_EQ(again.days.count, testLog().days.count);
    for (const std::uint32_t first : {0u, testLog().days.count / 2}) {
      SCOPED_TRACE("from record " + std::to_string(first));
      const LogStats plain = countLog(testLog(), first);
      const LogStats inPass = count.finish(again, first);
      std::string want, got;
      for (const DayTotals& d : plain.days) want += d.date + " " + totalsText(d.totals) + "\n";
      for (const DayTotals& d : inPass.days) got += d.date + " " + totalsText(d.totals) + "\n";
      EXPECT_EQ(got, want);
      EXPECT_EQ(inPass.leftOut, plain.leftOut);
      EXPECT_EQ(remotesText(merged(inPass.remotes)), remotesText(merged(plain.remotes)));
      for (const DayTotals& d : plain.days) {
        const DayStats one = count.dateStats(again, d.date, first);
        EXPECT_EQ(totalsText(one.totals), totalsText(d.totals)) << d.date;
      }
    }
  }

  // Remote systems summed by address, in the order of their addresses.
  static std::vector<RemoteTotals> merged(const std::vector<RemoteTotals>& remotes) {
    std::map<std::string, RemoteTotals> by;
    for (const RemoteTotals& r : remotes) {
      auto [at, added] = by.try_emplace(r.address, r);
      if (added) continue;
      RemoteTotals& m = at->second;
      m.name = r.name;
      m.lastDate = r.lastDate;
      m.calls += r.calls;
      m.bytesReceived += r.bytesReceived;
      m.bytesSent += r.bytesSent;
      m.onlineSeconds += r.onlineSeconds;
      m.carrierLost += r.carrierLost;
    }
    std::vector<RemoteTotals> out;
    for (auto& [address, r] : by) out.push_back(r);
    return out;
  }
};

TEST_P(LoaderReferenceTest, RandomLogs) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectAsReference(randomLog(seed, 1000 * (seed % 6 == 0 ? 300 : seed + 20)));
  }
}

TEST_P(LoaderReferenceTest, ConfiguredWords) {
  // One byte, empty, a shared first byte, and a word inside others.
  keywords().set(Keyword::Done, "D");
  keywords().set(Keyword::SE, "");
  keywords().set(Keyword::RE, "S");
  keywords().set(Keyword::Mailer, "Session");
  keywords().set(Keyword::CarrierLost, "call");
  keywords().set(Keyword::Human, "Connect");
  for (std::uint32_t seed = 31; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectAsReference(randomLog(seed, 1000 * (seed - 10)));
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, LoaderReferenceTest, ::testing::ValuesIn(kScanLevels),
                         scanLevelParamName);

TEST(TransferReference, FiguresAsStrtolReadsThem) {
  std::vector<std::string> lines = {
      "RE a 12 CPS +7",
      "RE a 12 CPS -0",
      "RE a 12 CPS \t\v\f9",
      "RE a CPS 99999999999999999999",
      "RE a CPS -",
      "RE a CPS 0x1f",
      "SE 1 CPS 2 CPS 3",
      "RE a 5 CPS\r 9",
      "RE a 7 CPS 8\n 9",
      std::string("RE a 3 CPS 4\0 5", 16),
      "RE a 5 CPS",
      std::string("RE a 5 CPS\0", 11),
      "RE " + std::string(32, 'x') + " 5 CPS 9",
  };
  // Random texts of the bytes that matter to the reading.
  std::uint32_t state = 7;
  const std::string_view bytes("CPS 0123456789+-\t\r\n\0", 20);
  for (int i = 0; i < 3000; ++i) {
    std::string line = "RE ";
    const std::size_t size = 4 + (state >> 8) % 44;
    for (std::size_t j = 0; j < size; ++j) {
      state = state * 1103515245u + 12345u;
      line += bytes[(state >> 16) % bytes.size()];
    }
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    const TransferFigures got = readTransfer(line);
    const TransferFigures want = referenceTransfer(line);
    EXPECT_EQ(got.speed, want.speed) << line;
    EXPECT_EQ(got.efficiency, want.efficiency) << line;
  }
}

}  // namespace
}  // namespace kdw::test
