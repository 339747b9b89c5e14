// The call statistics: what the sessions of a day, of a period and of the whole log add up to.
// A session is a record that loadSessions completes, counted only when it has a kind; its
// transfers are its own lines that hold the RE or SE keyword, read as the report reads them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/call_totals.h"
#include "log/day_index.h"
#include "log/day_scan.h"
#include "log/kept_totals.h"
#include "log/log_date.h"
#include "log/log_model.h"
#include "log/session_loader.h"
#include "log/session_table.h"

namespace kdw {

struct DayStats {
  std::string date;  // the day's date text
  CallTotals totals;
  std::vector<RemoteTotals> remotes;  // in the order of their first call
  int readError = 0;                  // the errno of a read that ended the count early, else 0
};

// A day's totals without its remote systems: what a pass over the whole log keeps of each day.
struct DayTotals {
  std::string date;
  CallTotals totals;
};

// --- The counting rules, each over one field or line ---

// The two numbers of a files or bytes field ("3/4": 3 received, 4 sent); nothing when the field
// does not hold exactly two numbers.
std::optional<std::array<std::uint64_t, 2>> readPair(std::string_view field);
// A length field read as hh:mm:ss, in seconds; nothing when it does not read so.
std::optional<std::uint64_t> readDuration(std::string_view field);

// What a transfer line gives: the number before "CPS" as the speed in characters a second, the
// number after it as the efficiency in per cent.
struct TransferFigures {
  std::optional<std::uint64_t> speed;
  std::optional<std::uint64_t> efficiency;
};
// `fromKeyword` is the line from its RE or SE keyword on.
TransferFigures readTransfer(std::string_view fromKeyword);

// Adds a session with its transfers to the totals; a record without a kind adds nothing.
void countSession(const SessionRecord& session, const std::vector<TransferFigures>& transfers,
                  CallTotals& totals);

// The remote address of a full session (the first word of its "Session with"), or empty.
std::string_view remoteAddress(const SessionRecord& session);

// --- Over the log ---

// The day of DayTable record `dayIndex`, with the sessions that `filter` lets through, read
// without the session table.
DayStats countDay(const LogModel& log, std::uint32_t dayIndex, char filter);

// The day whose date text is `date`, found as loadSessions finds it; a date that the DayTable
// lacks gives a day without sessions.
DayStats countDate(const LogModel& log, std::string_view date, char filter);

// Told after each day with the days counted and the days in all.
using CountProgress = std::function<void(std::uint32_t done, std::uint32_t all)>;
// Asked after each day, after the progress: true ends the count there.
using CountStop = std::function<bool()>;

struct LogStats {
  std::uint32_t firstDay = 0;         // the DayTable record counting starts at
  std::vector<DayTotals> days;        // the days counted, all lines, in file order, each once
  std::vector<RemoteTotals> remotes;  // of those days together, in the order of their first call
  std::uint32_t leftOut = 0;          // days of the form dd/mm/yy that name no calendar day
  int readError = 0;                  // the errno of a read that ended a day's count, else 0
};

// The days from record `firstDay` to the last one, all lines. Only days dated dd/mm/yy are
// counted: a day of lines of another form is no day of calls, and one whose date names no
// calendar day (31/02/99) has no place among the others; those are counted in `leftOut`. A
// count that `stop` ends holds the days counted so far.
LogStats countLog(const LogModel& log, std::uint32_t firstDay, const CountProgress& progress = {},
                  const CountStop& stop = {});

// Ranks remote systems by bytes (received and sent), the busiest first.
void rankRemotes(std::vector<RemoteTotals>& remotes);

// Counts runs of the DayTable (its records) one at a time, each alone through one scan: its own
// lines, and after them those of a call still open, up to the date's next run. A date's figures
// are those of its runs added up.
class RunCounter {
 public:
  explicit RunCounter(const LogModel& log);
  ~RunCounter();
  RunCounter(const RunCounter&) = delete;
  RunCounter& operator=(const RunCounter&) = delete;

  // The run of record `record`, all lines. `settled`: no line the mailer appends can change
  // it (its reading ended before the log's end, and it is not the last run).
  DayStats count(std::uint32_t record, bool& settled);

 private:
  const LogModel& log_;
  std::optional<DayScan> scan_;
};

// The count of every run made in the index pass, so that --stats reads the log once: hand it to
// buildDayIndex, then take the totals from it. It gives the figures countLog and countDate
// would give. While it counts it holds each run's totals and only the remote systems of the
// runs still being read; the others are merged as their reading ends.
class PassCount final : public IndexObserver {
 public:
  // Counts the runs of `days`, the table the pass writes.
  explicit PassCount(const DayTable& days);
  ~PassCount() override;
  PassCount(const PassCount&) = delete;
  PassCount& operator=(const PassCount&) = delete;

  void line(const LineView& line, std::uint32_t record, bool beginsRecord) override;
  // After the pass: each run's totals into the model's kept totals, and what the count holds
  // beside them (see statsOfTotals). Once.
  TotalsCount finish(LogModel& log);

 private:
  struct Run;
  struct Reading;
  void beginRun(std::uint32_t record);
  void take(Reading& reading, const LineView& line, bool past);
  void endReading(Reading& reading);
  void recountLongLines(const LogModel& log, std::uint32_t records);

  const DayTable& days_;
  std::vector<Run> runs_;                       // a run a record, in file order
  std::unique_ptr<Reading> active_;             // the run in progress
  std::vector<std::unique_ptr<Reading>> past_;  // runs read on past their end for an open call
  RemoteLedger ended_;                          // of the runs whose reading has ended
  std::unordered_map<std::uint64_t, std::uint32_t> firstRuns_;  // by the date's eight bytes
  bool lastLineCut_ = false;  // the line being taken is one the end cut short
};

}  // namespace kdw
