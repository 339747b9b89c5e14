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
#include <vector>

#include "log/day_index.h"
#include "log/log_date.h"
#include "log/log_model.h"
#include "log/session_loader.h"
#include "log/session_table.h"

namespace kdw {

struct CallTotals {
  std::array<std::uint64_t, 5> byKind{};  // Incoming, Outgoing, Human, Voice, Other
  std::array<std::uint64_t, 9> byLine{};  // modem lines 1 to 9
  std::uint64_t carrierLost = 0;
  std::uint64_t filesReceived = 0;
  std::uint64_t filesSent = 0;
  std::uint64_t bytesReceived = 0;
  std::uint64_t bytesSent = 0;
  std::uint64_t onlineSeconds = 0;
  std::uint64_t transfers = 0;
  std::uint64_t speedSum = 0;  // over the transfers whose line gives a speed
  std::uint64_t speeds = 0;
  std::uint64_t bestSpeed = 0;
  std::uint64_t efficiencySum = 0;  // over the transfers whose line gives an efficiency
  std::uint64_t efficiencies = 0;

  std::uint64_t sessions() const;
  // Bytes received and sent together, at most the largest number.
  std::uint64_t bytes() const;
  std::uint64_t kind(SessionKind k) const { return byKind[std::size_t(k) - 1]; }
  // Integer means, 0 where nothing was read.
  std::uint64_t meanSpeed() const { return speeds ? speedSum / speeds : 0; }
  std::uint64_t meanEfficiency() const { return efficiencies ? efficiencySum / efficiencies : 0; }
  void add(const CallTotals& other);
};

// One remote system's calls: the full sessions whose "Session with" names its address.
struct RemoteTotals {
  std::string address;
  std::string name;  // as last seen
  std::uint64_t calls = 0;
  std::uint64_t bytesReceived = 0;
  std::uint64_t bytesSent = 0;
  std::uint64_t onlineSeconds = 0;
  std::uint64_t carrierLost = 0;
  std::string lastDate;  // of the last call
};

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

// The count of every day made in the index pass, so that --stats reads the log once: hand it
// to buildDayIndex, then take the days counted from it. It gives the figures countLog and
// countDate would give.
class PassCount final : public IndexObserver {
 public:
  // Counts the runs of `days`, the table the pass writes.
  explicit PassCount(const DayTable& days);
  ~PassCount() override;
  PassCount(const PassCount&) = delete;
  PassCount& operator=(const PassCount&) = delete;

  void line(const LineView& line, std::uint32_t record, bool beginsRecord) override;
  // After the pass: the days from record `firstDay` on, as countLog counts them.
  LogStats finish(const LogModel& log, std::uint32_t firstDay);
  // The day `date` with its remote systems, from its runs from record `firstDay` on.
  DayStats dateStats(const LogModel& log, std::string_view date, std::uint32_t firstDay) const;

 private:
  struct Run;
  struct Reading;
  void beginRun(std::uint32_t record);
  void take(Reading& reading, const LineView& line, bool past);
  void endReading(Reading& reading);
  void recountLongLines(const LogModel& log, LogStats& stats, const std::vector<bool>& recount,
                        const std::vector<std::vector<std::size_t>>& runsOf);

  const DayTable& days_;
  std::vector<Run> runs_;                       // each run of the log, in file order
  std::unique_ptr<Reading> active_;             // the run in progress
  std::vector<std::unique_ptr<Reading>> past_;  // runs read on past their end for an open call
};

}  // namespace kdw
