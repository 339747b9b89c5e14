#include "app/session_search.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "log/day_index.h"
#include "log/log_stream.h"
#include "log/session_table.h"
#include "log/text_match.h"
#include "views/search_watch.h"

namespace kdw {
namespace {

constexpr char kNotFound[] = "Not found";
constexpr int kProgressWidth = 32;
// A local date as yyyymmdd, which orders as the dates do.
int dateKey(int year, int month, int day) { return year * 10000 + month * 100 + day; }

int dateKey(std::time_t t) {
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return dateKey(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The oldest date of the days' "dd/mm/yy" texts, each year taken as the latest one up to
// `start`'s that ends in those two digits; a text that is no date is passed over. 0 for none.
int oldestDate(std::span<const DayRecord> days, std::time_t start) {
  const int startYear = dateKey(start) / 10000;
  int oldest = 0;
  for (const DayRecord& d : days) {
    unsigned day = 0, month = 0, yy = 0;
    char end = 0;
    if (std::sscanf(d.date, "%2u/%2u/%2u%c", &day, &month, &yy, &end) != 3) continue;
    if (day < 1 || day > 31 || month < 1 || month > 12) continue;
    const int year = startYear - (startYear % 100 - int(yy) + 100) % 100;
    const int key = dateKey(year, int(month), int(day));
    if (oldest == 0 || key < oldest) oldest = key;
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
  const auto& table = sessionTable();
  const std::int32_t count =
      std::min<std::int32_t>(list_.loadedCount(), std::int32_t(table.size()));
  for (std::int32_t i = index; i >= 0 && i < count; i += back ? -1 : 1)
    if (sessionHolds(table[std::size_t(i)], match)) return i;
  return -1;
}

SessionSearch::Outcome SessionSearch::dayMayHold(std::uint32_t index, SearchWatch& watch) {
  const TextMatch match(lastText_);
  std::FILE* log = logStream();
  if (!log || dayTable()[index].sessionCount == 0) return Outcome::NotFound;
  const FileOffset from = dayTable()[index].offset;
  const FileOffset to = index + 1 < dayCount() ? dayTable()[index + 1].offset
                                               : std::numeric_limits<FileOffset>::max();
  FileTextScan scan(fileno(log), match);
  scan.start(from, to);
  for (;;) {
    const FileTextScan::Step step = scan.step();
    if (step == FileTextScan::Step::Found) return Outcome::Found;
    if (step == FileTextScan::Step::NotFound) return Outcome::NotFound;
    if (watch.stopped([] {})) return Outcome::Stopped;
  }
}

SessionSearch::Outcome SessionSearch::search(bool back) {
  // First the rest of the shown day.
  const std::int32_t under = list_.sessionUnderCursor();
  if (list_.hasSessions()) {
    const std::int32_t i = sessionFrom(under + (back ? -1 : 1), back);
    if (i >= 0) {
      list_.placeBar(i, list_.barRow() + (i - under));
      return Outcome::Found;
    }
  }

  // Then the days, through the first record of each date, as the loader finds a day.
  const std::uint32_t days =
      std::min<std::uint32_t>(dayCount(), std::uint32_t(dayTable().size() - 1));
  std::unordered_map<std::string_view, std::uint32_t> firstOfDate;
  for (std::uint32_t i = 0; i < days; ++i)
    firstOfDate.try_emplace(std::string_view(dayTable()[i].date, strnlen(dayTable()[i].date, 9)),
                            i);
  // Back as far as the log goes: to its oldest day.
  const int oldest = oldestDate({&dayTable()[0], days}, startDay_);

  SearchWatch watch;
  const auto progress = [&] {
    char line[64];
    std::snprintf(line, sizeof line, "Searching... %s  Esc stops", day_.text);
    note_.show(pane_.bottom, pane_.left + 1, kProgressWidth, line);
  };
  int steps = 0;
  Outcome outcome = Outcome::NotFound;
  for (;;) {
    if (back ? dateKey(day_.value) <= oldest : day_.value >= startDay_) break;
    day_.step(back ? -1 : 1);
    steps += back ? -1 : 1;
    if (watch.stopped(progress)) {
      outcome = Outcome::Stopped;
      break;
    }
    const auto record = firstOfDate.find(day_.text);
    if (record == firstOfDate.end()) continue;
    const Outcome may = dayMayHold(record->second, watch);
    if (may == Outcome::Stopped) {
      outcome = may;
      break;
    }
    if (may == Outcome::NotFound) continue;
    list_.load(day_.text, lineFilter(), dayTable());
    loadedOther_ = true;
    const std::int32_t i = sessionFrom(back ? list_.loadedCount() - 1 : 0, back);
    if (i >= 0) {
      list_.placeBar(i, i);
      note_.clear();
      return Outcome::Found;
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
  const Outcome outcome = search(back);
  // Not there, or stopped: the day and the bar as they were.
  if (outcome != Outcome::Found && loadedOther_) {
    list_.load(day_.text, lineFilter(), dayTable());
    list_.placeBar(under, row);
  }
  list_.drawList();
  if (outcome == Outcome::NotFound)
    note_.show(pane_.bottom, pane_.left + 1, int(sizeof kNotFound - 1), kNotFound);
}

}  // namespace kdw
