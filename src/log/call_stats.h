// The call statistics: what the sessions of a day, of a period and of the whole log add up to.
// A session is a record that loadSessions completes, counted only when it has a kind; its
// transfers are its own lines that hold the RE or SE keyword, read as the report reads them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The day of DayTable record `dayIndex`, with the sessions that `filter` lets through. Loads
// through the session table, and gives the table back as it found it.
DayStats countDay(std::uint32_t dayIndex, char filter);

// The day whose date text is `date`, found as loadSessions finds it; a date that the DayTable
// lacks gives a day without sessions.
DayStats countDate(std::string_view date, char filter);

// Told after each day with the days counted and the days in all.
using CountProgress = std::function<void(std::uint32_t done, std::uint32_t all)>;

struct LogStats {
  std::uint32_t firstDay = 0;  // the DayTable record counting starts at
  std::vector<DayStats> days;  // the days counted, all lines, in file order, each date once
};

// The days from record `firstDay` to the last one, all lines.
LogStats countLog(std::uint32_t firstDay, const CountProgress& progress = {});

// The remote systems of the days, merged by address, ranked by bytes (received and sent), the
// busiest first.
std::vector<RemoteTotals> rankRemotes(const std::vector<DayStats>& days);
void rankRemotes(std::vector<RemoteTotals>& remotes);

// The day number (days from 1 January 1970) of a dd/mm/yy date, years 70 to 99 being 19yy and
// 00 to 69 20yy; nothing when the text is no such date.
std::optional<std::int64_t> dayNumber(std::string_view date);
// The same date as YYYY-MM-DD, or the text unchanged when it is no date.
std::string isoDate(std::string_view date);

}  // namespace kdw
