#include "log/day_table.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace kdw {
namespace {

std::string_view dateOf(const DayRecord& record) { return {record.date, strnlen(record.date, 9)}; }

// A date of at most eight bytes as one number, to find it by.
std::optional<std::uint64_t> dateKey(std::string_view date) {
  if (date.size() > sizeof(std::uint64_t)) return std::nullopt;
  std::uint64_t key = 0;
  std::memcpy(&key, date.data(), date.size());
  return key;
}

}  // namespace

std::uint32_t DayTable::find(std::string_view date) const {
  // The count is never above the table's last record, but a stray value must not make the
  // search read past it.
  const std::uint32_t days = std::min<std::uint32_t>(count, std::uint32_t(records_.size() - 1));
  const auto key = dateKey(date);
  const auto found = key ? firstRuns_.find(*key) : firstRuns_.end();
  if (found == firstRuns_.end() || found->second >= days) return days;
  return found->second;
}

DaySpan DayTable::span(std::uint32_t first) const {
  DaySpan span;
  const std::uint32_t days = std::min<std::uint32_t>(count, std::uint32_t(records_.size() - 1));
  for (std::uint32_t i = first; i < days;) {
    const DayRecord& run = records_[i];
    span.runs.push_back({run.offset, run.lineCount});
    for (std::size_t l = 0; l < span.lineUsed.size(); ++l) span.lineUsed[l] |= run.lineUsed[l];
    span.lineCount += run.lineCount;
    span.sessionCount += run.sessionCount;
    // The chain only ever points on, so that a stray link cannot loop.
    if (run.nextRun <= i) break;
    i = run.nextRun;
  }
  return span;
}

std::uint32_t DayTable::firstOfLastDates(std::uint32_t dates) const {
  const std::uint32_t days = std::min<std::uint32_t>(count, std::uint32_t(records_.size() - 1));
  std::unordered_set<std::string_view> seen;
  for (std::uint32_t i = days; i > 0; --i) {
    // Record i - 1 would bring one date too many: the kept part starts after it.
    if (seen.insert(dateOf(records_[i - 1])).second && seen.size() > dates) return i;
  }
  return 0;
}

void DayTable::linkRuns() {
  std::unordered_map<std::uint64_t, std::uint32_t> last;
  firstRuns_.clear();
  const std::uint32_t days = std::min<std::uint32_t>(count, std::uint32_t(records_.size() - 1));
  for (std::uint32_t i = 0; i < days; ++i) {
    DayRecord& record = records_[i];
    record.nextRun = 0;
    const std::uint64_t key = *dateKey(dateOf(record));
    const auto [at, added] = last.try_emplace(key, i);
    record.laterRun = !added;
    if (added) {
      firstRuns_.emplace(key, i);
    } else {
      records_[at->second].nextRun = i;
      at->second = i;
    }
  }
}

}  // namespace kdw
