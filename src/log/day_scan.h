// The state machine of the session loader over the lines of one date: the one reading of a
// day's sessions that the loader, the table's read-back, the statistics and the follower share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "log/day_table.h"
#include "log/line_view.h"
#include "log/log_source.h"
#include "log/session_fields.h"

namespace kdw {

// A line of a session that holds the RE or SE keyword: its first bytes from the keyword on,
// as many as the report formats of an efficiency line.
struct TransferText {
  static constexpr std::size_t kMost = 40;
  std::uint8_t size = 0;
  char text[kMost];
  std::string_view view() const { return {text, size}; }
};

// The state machine of the loader over every line of one date. A call belongs to the date of
// its opening line: at the end of a run the scan reads on only while a call of the day is open,
// up to its closing line, and stops at a line that opens a call or is a one-line session, which
// belongs to its own day.
class DayScan {
 public:
  // `transfers`: gather the RE and SE lines of each session too, of every line read whatever
  // the filter, as the statistics count them; such a scan is for counting and leaves the texts
  // the counting never reads (modem report, mailer, flags and time lines) empty.
  DayScan(LogSource& log, std::vector<DayRun> runs, const ScanPoint& from, char filter,
          bool transfers = false);
  // From the start of the day's first run.
  DayScan(LogSource& log, std::vector<DayRun> runs, char filter, bool transfers = false);
  ~DayScan();
  // Scans another day from its start, as a new scan would, with the same words, filter and
  // reader: where the day starts at the line this scan stopped at, nothing is read twice.
  void restart(std::vector<DayRun> runs);
  // Reads on to the next completed session: true with it in record(); false at the day's end,
  // with the current record in record().
  bool next();
  // 0, or the errno value of the read that ended the scan before the day's end.
  int readError() const;
  const SessionFields& record() const;
  ScanPoint point() const;
  // The RE and SE lines read after the opening line of the session next() completed, up to
  // and with its closing line, in file order.
  const std::vector<TransferText>& transfers() const;
  // Whether a line read so far was longer than the report's 254-byte pieces, which split it
  // elsewhere than the loader does: transfers() then does not read the lines as the report does.
  bool longLines() const;
  // Whether the scan ended at the end of the log with a call of the day still open, or read a
  // line that the end cut short: what the mailer appends may still change what it counted.
  bool readToEnd() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same state machine over lines that a pass over the whole log hands it, one after another:
// for a count made in the pass that indexes the log, so that the log is read once. The caller
// says where each run of the date starts and which lines lie after it.
class DayStream {
 public:
  // `transfers` as for a DayScan.
  DayStream(char filter, bool transfers);
  ~DayStream();
  DayStream(DayStream&&) noexcept;
  DayStream& operator=(DayStream&&) noexcept;

  // A run of the date begins with the next line: the machine starts afresh.
  void startRun();
  // Takes the next line, one of the run's or, `past`, one after it while a call is open: true
  // when it completed a session, in record(). After a past line of another day's session,
  // stopped(), and the line was not taken.
  bool take(const LineView& line, bool past);
  bool callOpen() const;
  bool stopped() const;
  const SessionFields& record() const;
  const std::vector<TransferText>& transfers() const;
  bool longLines() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kdw
