// The loader and the call statistics against the plain line-by-line code: the same records and
// the same totals, day by day and filter by filter, on random logs and with configured words.
#include <string>
#include <vector>

#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/keyword_set.h"
#include "log/log_stream.h"
#include "log/session_table.h"
#include "support/fixture.h"
#include "support/random_log.h"
#include "support/reference_loader.h"

namespace kdw::test {
namespace {

std::string fieldsText(const SessionFields& f) {
  std::string s = std::to_string(f.carrierLost) + ' ' + std::to_string(f.startOffset) + ' ' +
                  std::to_string(f.endOffset) + ' ' + std::to_string(int(f.kind));
  for (std::string_view t :
       {fieldText(f.sessionWith), fieldText(f.length), fieldText(f.modemReport), fieldText(f.files),
        fieldText(f.bytes), fieldText(f.time), fieldText(f.date), fieldText(f.mailerLine),
        fieldText(f.systemLine), fieldText(f.flagsLine), fieldText(f.timeLine), fieldText(f.line)})
    s.append(1, '|').append(t);
  return s + '\n';
}

std::string recordText(const SessionRecord& r) {
  std::string s = std::to_string(r.carrierLost) + ' ' + std::to_string(r.startOffset) + ' ' +
                  std::to_string(r.endOffset) + ' ' + std::to_string(int(r.kind));
  for (std::size_t t = 0; t < kSessionTextCount; ++t)
    s.append(1, '|').append(r.text(SessionText(t)));
  return s + '\n';
}

std::string totalsText(const CallTotals& t) {
  std::string s;
  for (std::uint64_t n : t.byKind) s += std::to_string(n) + ' ';
  for (std::uint64_t n : t.byLine) s += std::to_string(n) + ' ';
  for (std::uint64_t n :
       {t.carrierLost, t.filesReceived, t.filesSent, t.bytesReceived, t.bytesSent, t.onlineSeconds,
        t.transfers, t.speedSum, t.speeds, t.bestSpeed, t.efficiencySum, t.efficiencies})
    s += std::to_string(n) + ' ';
  return s;
}

class LoaderReferenceTest : public KdwTest {
 protected:
  // Every day of the log under each filter: the table's records, the scan that gathers the
  // transfers, and the day's totals, each as the reference gives them.
  void expectAsReference(const std::string& log) {
    openLog(log);
    dayCount() = buildDayIndex();
    for (std::uint32_t d = 0; d < dayCount(); ++d) {
      for (const char filter : {'0', '1', '3'}) {
        SCOPED_TRACE("day " + std::to_string(d) + " filter " + filter);
        const std::vector<ReferenceSession> expected = referenceSessions("test.log", d, filter);
        std::string want, counted;
        for (const ReferenceSession& s : expected) {
          want += fieldsText(s.fields);
          // What a counting scan leaves out.
          SessionFields f = s.fields;
          f.modemReport[0] = f.mailerLine[0] = f.flagsLine[0] = f.timeLine[0] = '\0';
          counted += fieldsText(f);
        }

        SessionLoadState state;
        loadSessionsOfDay(state, d, filter);
        std::string loaded;
        for (int i = 0; i < state.loadedCount; ++i) loaded += recordText(sessionTable()[i]);
        EXPECT_EQ(loaded, want);

        DayScan scan(fileno(logStream()), ScanPoint{dayTable()[d].offset, 0, 0},
                     dayTable()[d].lineCount, filter, true);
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
        EXPECT_EQ(totalsText(countDay(d, filter).totals), totalsText(referenceTotals(expected)));
      }
    }
    closeLogStream();
  }
};

TEST_F(LoaderReferenceTest, RandomLogs) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectAsReference(randomLog(seed, 1000 * (seed % 6 == 0 ? 300 : seed + 20)));
  }
}

TEST_F(LoaderReferenceTest, ConfiguredWords) {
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

}  // namespace
}  // namespace kdw::test
