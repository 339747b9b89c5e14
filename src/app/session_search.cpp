#include "app/session_search.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>

#include "log/day_index.h"
#include "log/log_date.h"
#include "log/log_source.h"
#include "log/log_stream.h"
#include "log/session_table.h"
#include "log/text_match.h"
#include "views/search_watch.h"

namespace kdw {
namespace {

constexpr char kNotFound[] = "Not found";
constexpr int kProgressWidth = 32;

// The day number of the local date of `t`.
std::optional<std::int64_t> localDayNumber(std::time_t t) {
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  return dayNumberOf({local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)});
}

// The oldest calendar day among the days' dates; a text that is no date is passed over.
std::optional<std::int64_t> oldestDay(const DayTable& table) {
  std::optional<std::int64_t> oldest;
  for (std::uint32_t i = 0; i < table.count && i < table.size(); ++i) {
    const auto n = dayNumber(table[i].date);
    if (n && (!oldest || *n < *oldest)) oldest = n;
  }
  return oldest;
}

bool sessionHolds(const SessionRecord& r, const TextMatch& match) {
  return match.foundIn(r.sessionWith()) || match.foundIn(r.systemLine()) ||
         match.foundIn(r.mailerLine());
}

}  // namespace

bool SessionSearch::key(int key) {
  // '/' looks back through the days, '?' forward toward the start day, as n and N go on.
  if (key == '/' || key == '?') {
    std::string typed;
    const char lead = char(key);
    if (!readSearchText(pane_.bottom, pane_.left + 1, pane_.right - pane_.left - 1, lead, typed))
      return true;
    if (!typed.empty()) lastText_ = typed;
    if (!lastText_.empty()) run(key == '/');
    return true;
  }
  if (key == 'n' || key == 'N') {
    if (!lastText_.empty()) run(key == 'n');
    return true;
  }
  return false;
}

std::int32_t SessionSearch::sessionFrom(std::int32_t index, bool back) const {
  const TextMatch match(lastText_);
  const SessionTable& table = log_.sessions;
  const std::int32_t count =
      std::min<std::int32_t>(list_.loadedCount(), std::int32_t(table.size()));
  for (std::int32_t i = index; i >= 0 && i < count; i += back ? -1 : 1)
    if (sessionHolds(table[std::size_t(i)], match)) return i;
  return -1;
}

SearchOutcome SessionSearch::dayMayHold(std::uint32_t index, SearchWatch& watch) {
  const TextMatch match(lastText_);
  const DayTable& table = log_.days;
  LogSource* source = log_.stream.source();
  if (!source || table.span(index).sessionCount == 0) return SearchOutcome::NotFound;
  // Each run of the date and the run after it, which holds the rest of a call over midnight.
  for (std::uint32_t run = index; run < table.count;) {
    const FileOffset from = table[run].offset;
    const FileOffset to =
        run + 2 < table.count ? table[run + 2].offset : std::numeric_limits<FileOffset>::max();
    FileTextScan scan(*source, match);
    scan.start(from, to);
    for (;;) {
      const FileTextScan::Step step = scan.step();
      if (step == FileTextScan::Step::Found) return SearchOutcome::Found;
      if (step == FileTextScan::Step::NotFound) break;
      if (watch.stopped([] {})) return SearchOutcome::Stopped;
    }
    if (table[run].nextRun <= run) break;
    run = table[run].nextRun;
  }
  return SearchOutcome::NotFound;
}

SearchOutcome SessionSearch::search(bool back) {
  // First the rest of the shown day.
  const std::int32_t under = list_.sessionUnderCursor();
  if (list_.hasSessions()) {
    const std::int32_t i = sessionFrom(under + (back ? -1 : 1), back);
    if (i >= 0) {
      list_.placeBar(i, list_.barRow() + (i - under));
      return SearchOutcome::Found;
    }
  }

  // Then the days, as the loader finds them. Back as far as the log goes: to its oldest day.
  const DayTable& table = log_.days;
  const std::optional<std::int64_t> oldest = oldestDay(table);

  SearchWatch watch;
  const auto progress = [&] {
    char line[64];
    std::snprintf(line, sizeof line, "Searching... %s  Esc stops", day_.text);
    note_.show(pane_.bottom, pane_.left + 1, kProgressWidth, line);
  };
  int steps = 0;
  SearchOutcome outcome = SearchOutcome::NotFound;
  for (;;) {
    if (back ? !oldest || localDayNumber(day_.value) <= oldest : day_.value >= startDay_) break;
    day_.step(back ? -1 : 1);
    steps += back ? -1 : 1;
    if (watch.stopped(progress)) {
      outcome = SearchOutcome::Stopped;
      break;
    }
    const std::uint32_t record = table.find(day_.text);
    if (record == table.count) continue;
    const SearchOutcome may = dayMayHold(record, watch);
    if (may == SearchOutcome::Stopped) {
      outcome = may;
      break;
    }
    if (may == SearchOutcome::NotFound) continue;
    list_.load(day_.text, filter_);
    loadedOther_ = true;
    const std::int32_t i = sessionFrom(back ? list_.loadedCount() - 1 : 0, back);
    if (i >= 0) {
      list_.placeBar(i, i);
      note_.clear();
      return SearchOutcome::Found;
    }
  }
  note_.clear();
  day_.step(-steps);
  return outcome;
}

void SessionSearch::run(bool back) {
  const std::int32_t under = list_.sessionUnderCursor();
  const std::int32_t row = list_.barRow();
  loadedOther_ = false;
  const SearchOutcome outcome = search(back);
  // Not there, or stopped: the day and the bar as they were.
  if (outcome != SearchOutcome::Found && loadedOther_) {
    list_.load(day_.text, filter_);
    list_.placeBar(under, row);
  }
  list_.drawList();
  if (outcome == SearchOutcome::NotFound)
    note_.show(pane_.bottom, pane_.left + 1, int(sizeof kNotFound - 1), kNotFound);
}

}  // namespace kdw
