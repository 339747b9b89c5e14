/*
 * Counts a log's calls run by run and answers from figures already kept in the model wherever they
 * can still be used. countTotals must come first: it refreshes log.totals in place and returns the
 * remote systems of the unsettled runs, which the model does not hold. statsOfTotals and
 * dateOfTotals then join these two halves, so both need the result of the count that last touched
 * the model. Runs are addressed by their DayTable record number throughout.
 */
#include "log/kept_stats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "log/log_date.h"

namespace kdw {
namespace {

std::string_view dateOf(const DayRecord& record) {
  return {record.date, strnlen(record.date, sizeof record.date)};
}

// The remote systems that `count` holds for run `record`, or nothing.
const std::vector<RemoteTotals>* openRemotes(const TotalsCount& count, std::uint32_t record) {
  // The binary search relies on `open` rising by record, which holds because countTotals appends
  // while walking the records upwards.
  const auto at =
      std::lower_bound(count.open.begin(), count.open.end(), record,
                       [](const auto& open, std::uint32_t r) { return open.first < r; });
  return at != count.open.end() && at->first == record ? &at->second : nullptr;
}

}  // namespace

TotalsCount countTotals(LogModel& log, const CountProgress& progress, const CountStop& stop) {
  KeptTotals& kept = log.totals;
  const DayTable& days = log.days;
  const std::uint32_t records = days.count;
  LogSource* source = log.stream.source();
  // More kept runs than records cannot belong to this table, so that also drops everything.
  if (!source || kept.runs.size() > records || !totalsHold(kept, days.indexEnd(), *source))
    kept = KeptTotals{};
  // Moving the end forward before counting is sound even if the count stops early: runs not
  // reached stay unsettled and are taken up next time.
  kept.madeFor = days.indexEnd();
  kept.runs.resize(records);
  std::vector<std::uint32_t> toCount;
  for (std::uint32_t r = 0; r < records; ++r)
    if (!kept.runs[r].settled) toCount.push_back(r);
  TotalsCount count;
  RunCounter counter(log);
  for (std::size_t i = 0; i < toCount.size(); ++i) {
    const std::uint32_t r = toCount[i];
    RunTotals& run = kept.runs[r];
    const std::string_view date = dateOf(days[r]);
    if (!readLogDate(date)) {
      // A day of another form, or of no calendar day, has nothing to count.
      run = RunTotals{{}, r + 1 < records};
    } else {
      // Only unsettled runs get here, so each run enters the kept ledger at most once; a second
      // add would double its figures.
      DayStats day = counter.count(r, run.settled);
      if (count.readError == 0) count.readError = day.readError;
      run.totals = day.totals;
      if (run.settled)
        kept.remotes.add(day.remotes, days.find(date), r);
      else
        count.open.emplace_back(r, std::move(day.remotes));
    }
    if (progress) progress(std::uint32_t(i + 1), std::uint32_t(toCount.size()));
    // Asked only after a run's totals and remote systems are both stored, so a stop never leaves a
    // run half recorded.
    if (stop && stop()) {
      count.stopped = true;
      break;
    }
  }
  return count;
}

LogStats statsOfTotals(const LogModel& log, const TotalsCount& count) {
  LogStats stats;
  const DayTable& days = log.days;
  const KeptTotals& kept = log.totals;
  const std::uint32_t records =
      std::min<std::uint32_t>(days.count, std::uint32_t(kept.runs.size()));
  // Each date once, where it first stands, with the totals of all its runs.
  constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> dayOf(records, kNone);
  stats.days.reserve(records);
  for (std::uint32_t r = 0; r < records; ++r) {
    const std::string_view date = dateOf(days[r]);
    // With one date at records 2 and 5, record 5 finds first = 2 and shares the day entry made for
    // record 2, so both runs add to one day.
    const std::uint32_t first = days[r].laterRun ? days.find(date) : r;
    if (first < r) {
      dayOf[r] = dayOf[first];
    } else if (readLogDate(date)) {
      dayOf[r] = stats.days.size();
      stats.days.push_back({std::string(date), {}});
    } else if (isLogDate(date)) {
      ++stats.leftOut;
    }
    if (dayOf[r] != kNone) stats.days[dayOf[r]].totals.add(kept.runs[r].totals);
  }
  // Works on a copy, since adding the open runs to the kept ledger would count them again at the
  // next call.
  RemoteLedger remotes = kept.remotes;
  for (const auto& [record, list] : count.open)
    if (record < records) remotes.add(list, days.find(dateOf(days[record])), record);
  stats.remotes = remotes.list();
  stats.readError = count.readError;
  return stats;
}

DayStats dateOfTotals(const LogModel& log, const TotalsCount& count, std::string_view date) {
  const DayTable& days = log.days;
  const std::uint32_t first = days.find(date);
  if (first >= days.count || first >= log.totals.runs.size()) return countDate(log, date, '0');
  DayStats day;
  day.date = date;
  RemoteLedger remotes;
  for (std::uint32_t r = first;;) {
    const std::vector<RemoteTotals>* open = openRemotes(count, r);
    // A settled run's remote systems are kept only together with the other runs'.
    if (!open) return countDay(log, first, '0');
    day.totals.add(log.totals.runs[r].totals);
    remotes.add(*open, first, r);
    const std::uint32_t next = days[r].nextRun;
    // A link that does not lead forward ends the walk, so the loop cannot circle.
    if (next <= r || next >= days.count || next >= log.totals.runs.size()) break;
    r = next;
  }
  day.remotes = remotes.list();
  return day;
}

}  // namespace kdw
