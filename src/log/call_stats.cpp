#include "log/call_stats.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "log/day_table.h"
#include "log/keyword_set.h"
#include "log/line_reader.h"
#include "log/log_stream.h"

namespace kdw {
namespace {

// The report reads a session's lines 254 bytes at a time and formats 40 bytes of an efficiency
// line from its keyword on, with one blank after them.
constexpr std::size_t kReportLineSize = 255;
constexpr std::size_t kEfficiencyText = TransferText::kMost;

std::uint64_t sum(std::uint64_t a, std::uint64_t b) { return saturatingSum(a, b); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal digits at the front of `text`, taken off it; nothing when there are none or the
// number is too large.
std::optional<std::uint64_t> takeNumber(std::string_view& text) {
  std::size_t n = 0;
  std::uint64_t value = 0;
  for (; n < text.size() && isDigit(text[n]); ++n) {
    // Overflow told by the multiply and the add themselves, not by a division a digit.
    if (__builtin_mul_overflow(value, 10u, &value) ||
        __builtin_add_overflow(value, std::uint64_t(text[n] - '0'), &value))
      return std::nullopt;
  }
  if (n == 0) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

// The number after "CPS" as strtol reads it in base 10 (blanks, a sign, digits, the largest long
// where it overflows), when that reads a number that is not negative.
std::optional<std::uint64_t> readEfficiency(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  constexpr auto kMost = std::uint64_t(std::numeric_limits<long>::max());
  std::uint64_t value = 0;
  const std::size_t digits = i;
  for (; i < text.size() && isDigit(text[i]); ++i)
    value = value > kMost / 10 ? kMost + 1
                               : std::min(kMost + 1, value * 10 + std::uint64_t(text[i] - '0'));
  if (i == digits || (negative && value != 0)) return std::nullopt;
  return std::min(kMost, value);
}

// Bit 7 of each byte of the result set where that byte of x is zero.
constexpr std::uint64_t zeroBytes(std::uint64_t x) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The index of the first line feed, carriage return or NUL among the (at most 40) bytes of
// `text`, or its size; eight bytes at a time.
std::size_t lineEndIn(std::string_view text) {
  if constexpr (std::endian::native != std::endian::little) {
    const std::size_t at = text.find_first_of(std::string_view("\n\r\0", 3));
    return at == std::string_view::npos ? text.size() : at;
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  unsigned char bytes[kEfficiencyText];
  std::memset(bytes, 0xff, sizeof bytes);  // no byte sought
  std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
  for (std::size_t i = 0; i < text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, bytes + i, 8);
    const std::uint64_t ends =
        zeroBytes(x) | zeroBytes(x ^ ('\n' * kOnes)) | zeroBytes(x ^ ('\r' * kOnes));
    if (ends != 0) return std::min(text.size(), i + std::size_t(std::countr_zero(ends)) / 8);
  }
  return text.size();
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A record of the scan read as the table's records are: each text up to its NUL.
struct ScannedSession {
  const SessionFields& fields;
  SessionKind kind;
  std::uint8_t carrierLost;
  bool filesCut;
  bool bytesCut;

  explicit ScannedSession(const SessionFields& f)
      : fields(f),
        kind(f.kind),
        carrierLost(f.carrierLost),
        filesCut(f.filesCut),
        bytesCut(f.bytesCut) {}
  std::string_view sessionWith() const { return fieldText(fields.sessionWith); }
  std::string_view length() const { return fieldText(fields.length); }
  std::string_view files() const { return fieldText(fields.files); }
  std::string_view bytes() const { return fieldText(fields.bytes); }
  std::string_view date() const { return fieldText(fields.date); }
  std::string_view systemLine() const { return fieldText(fields.systemLine); }
  std::string_view line() const { return fieldText(fields.line); }
};

template <class Session>
std::string_view addressOf(const Session& session) {
  if (session.kind != SessionKind::Incoming && session.kind != SessionKind::Outgoing) return {};
  const std::string_view with = trimmed(session.sessionWith());
  return with.substr(0, with.find(' '));
}

// The system's name as the session gives it: its "System:" line without the keyword, else what
// follows the address in its "Session with".
template <class Session>
std::string_view remoteName(const Session& session) {
  std::string_view system = session.systemLine();
  const std::string_view word = keyword(Keyword::RSystem);
  if (system.substr(0, word.size()) == word) system.remove_prefix(word.size());
  system = trimmed(system);
  if (!system.empty()) return system;
  std::string_view with = trimmed(session.sessionWith());
  with.remove_prefix(std::min(with.size(), with.find(' ')));
  return trimmed(with);
}

// Where each remote system of a day stands in its list, by address: a busy day has thousands.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
using RemoteIndex = std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>>;

// What one session adds to its remote system's figures.
struct OwnFigures {
  std::uint64_t bytesReceived = 0;
  std::uint64_t bytesSent = 0;
  std::uint64_t onlineSeconds = 0;
  std::uint64_t carrierLost = 0;
};

// Where a remote system stands in `into`, listed first when it is not there yet.
RemoteTotals& remoteOf(std::vector<RemoteTotals>& into, RemoteIndex& at, std::string_view address) {
  auto found = at.find(address);
  if (found == at.end()) {
    found = at.emplace(std::string(address), into.size()).first;
    into.push_back(RemoteTotals{});
    into.back().address = address;
  }
  return into[found->second];
}

// The one place where a remote system's figures add up: a call's, or a day's of several calls.
void addFigures(RemoteTotals& r, std::uint64_t calls, const OwnFigures& own) {
  r.calls = sum(r.calls, calls);
  r.bytesReceived = sum(r.bytesReceived, own.bytesReceived);
  r.bytesSent = sum(r.bytesSent, own.bytesSent);
  r.onlineSeconds = sum(r.onlineSeconds, own.onlineSeconds);
  r.carrierLost = sum(r.carrierLost, own.carrierLost);
}

// Adds `from` to the same remote system in `into`; its name and last date are the later day's.
void mergeRemote(std::vector<RemoteTotals>& into, RemoteIndex& at, const RemoteTotals& from) {
  RemoteTotals& r = remoteOf(into, at, from.address);
  r.name = from.name;
  r.lastDate = from.lastDate;
  addFigures(r, from.calls,
             {from.bytesReceived, from.bytesSent, from.onlineSeconds, from.carrierLost});
}

// The session's share of a remote system's figures; its name and date are the latest call's.
template <class Session>
void countRemote(const Session& session, const OwnFigures& own, std::vector<RemoteTotals>& remotes,
                 RemoteIndex& at) {
  const std::string_view address = addressOf(session);
  if (address.empty()) return;
  RemoteTotals& r = remoteOf(remotes, at, address);
  r.name.assign(remoteName(session));
  r.lastDate.assign(session.date());
  addFigures(r, 1, own);
}

struct TransferLine {
  FileOffset offset;
  TransferFigures figures;
};

// The RE and SE lines from the first session's start to the last one's end, read in the
// report's pieces: each piece that a session starts inside is read again from that start.
std::vector<TransferLine> transferLines(LogSource& log, const std::vector<FileOffset>& byStart,
                                        FileOffset end) {
  std::vector<TransferLine> found;
  if (byStart.empty()) return found;
  const std::string_view re = keyword(Keyword::RE);
  const std::string_view se = keyword(Keyword::SE);
  LineReader reader(log);
  reader.seek(byStart.front());
  std::size_t next = 1;  // the next session to start
  LineView piece;
  while (reader.position() < end && reader.next(kReportLineSize, piece)) {
    const FileOffset after = piece.offset + FileOffset(piece.size);
    while (next < byStart.size() && byStart[next] <= piece.offset) ++next;
    if (next < byStart.size() && byStart[next] < after) {
      reader.seek(byStart[next++]);
      continue;
    }
    const std::string_view text = piece.text();
    std::size_t at = text.find(re);
    if (at == std::string_view::npos) at = text.find(se);
    if (at != std::string_view::npos)
      found.push_back({piece.offset, readTransfer(text.substr(at))});
  }
  return found;
}

// Adds the session to `totals` and gives what it adds of its own: the sums saturate, so adding
// each session straight into a day's totals gives what adding its own totals would.
template <class Session>
OwnFigures countSessionOf(const Session& session, const std::vector<TransferFigures>& transfers,
                          CallTotals& totals) {
  OwnFigures own;
  if (session.kind == SessionKind::None) return own;
  std::uint64_t& kind = totals.byKind[std::size_t(session.kind) - 1];
  kind = sum(kind, 1);
  const char digit = session.line().empty() ? '\0' : session.line()[0];
  if (digit >= '1' && digit <= '9') {
    std::uint64_t& line = totals.byLine[std::size_t(digit - '1')];
    line = sum(line, 1);
  }
  if (session.carrierLost) {
    totals.carrierLost = sum(totals.carrierLost, 1);
    own.carrierLost = 1;
  }
  // A piece cut to its field would read as other numbers: it adds nothing.
  if (const auto pair = readPair(session.files()); pair && !session.filesCut) {
    totals.filesReceived = sum(totals.filesReceived, (*pair)[0]);
    totals.filesSent = sum(totals.filesSent, (*pair)[1]);
  }
  if (const auto pair = readPair(session.bytes()); pair && !session.bytesCut) {
    own.bytesReceived = (*pair)[0];
    own.bytesSent = (*pair)[1];
    totals.bytesReceived = sum(totals.bytesReceived, own.bytesReceived);
    totals.bytesSent = sum(totals.bytesSent, own.bytesSent);
  }
  if (const auto seconds = readDuration(session.length())) {
    own.onlineSeconds = *seconds;
    totals.onlineSeconds = sum(totals.onlineSeconds, *seconds);
  }
  for (const TransferFigures& t : transfers) {
    totals.transfers = sum(totals.transfers, 1);
    if (t.speed) {
      totals.speedSum = sum(totals.speedSum, *t.speed);
      totals.speeds = sum(totals.speeds, 1);
      totals.bestSpeed = std::max(totals.bestSpeed, *t.speed);
    }
    if (t.efficiency) {
      totals.efficiencySum = sum(totals.efficiencySum, *t.efficiency);
      totals.efficiencies = sum(totals.efficiencies, 1);
    }
  }
  return own;
}

// Counts one completed record with the RE and SE lines the scan gathered for it.
void countGathered(const SessionFields& s, const std::vector<TransferText>& transfers,
                   CallTotals& totals, std::vector<RemoteTotals>& into, RemoteIndex& remotes,
                   std::vector<TransferFigures>& own) {
  own.clear();
  if (s.kind != SessionKind::None && s.endOffset > s.startOffset)
    for (const TransferText& t : transfers) own.push_back(readTransfer(t.view()));
  const ScannedSession session(s);
  countRemote(session, countSessionOf(session, own, totals), into, remotes);
}

// Counts the sessions of a day's scan into `day`, with their starts and the end of the last.
// The transfers are those the scan gathered, or, given `lines`, those found among them; false
// when the scan's transfers were not read as the report reads them.
bool countScan(DayScan& scan, const std::vector<TransferLine>* lines, DayStats& day,
               std::vector<FileOffset>& byStart, FileOffset& end) {
  std::vector<TransferFigures> own;
  RemoteIndex remotes;
  while (scan.next()) {
    const SessionFields& s = scan.record();
    own.clear();
    if (s.kind != SessionKind::None && s.endOffset > s.startOffset) {
      byStart.push_back(s.startOffset);
      end = std::max(end, s.endOffset);
      if (!lines) {
        for (const TransferText& t : scan.transfers()) own.push_back(readTransfer(t.view()));
      } else {
        const auto first =
            std::lower_bound(lines->begin(), lines->end(), s.startOffset,
                             [](const TransferLine& t, FileOffset at) { return t.offset < at; });
        for (auto t = first; t != lines->end() && t->offset < s.endOffset; ++t)
          own.push_back(t->figures);
      }
    }
    const ScannedSession session(s);
    countRemote(session, countSessionOf(session, own, day.totals), day.remotes, remotes);
  }
  day.readError = scan.readError();
  return lines || !scan.longLines();
}

}  // namespace

std::optional<std::array<std::uint64_t, 2>> readPair(std::string_view field) {
  std::string_view rest = trimmed(field);
  const auto first = takeNumber(rest);
  if (!first || rest.empty() || rest.front() != '/') return std::nullopt;
  rest.remove_prefix(1);
  const auto second = takeNumber(rest);
  if (!second || !rest.empty()) return std::nullopt;
  return std::array<std::uint64_t, 2>{*first, *second};
}

std::optional<std::uint64_t> readDuration(std::string_view field) {
  std::string_view rest = trimmed(field);
  const auto hours = takeNumber(rest);
  std::uint64_t parts[2];
  for (std::uint64_t& part : parts) {
    if (rest.size() < 3 || rest[0] != ':' || !isDigit(rest[1]) || !isDigit(rest[2]))
      return std::nullopt;
    part = std::uint64_t(rest[1] - '0') * 10 + std::uint64_t(rest[2] - '0');
    if (part > 59) return std::nullopt;
    rest.remove_prefix(3);
  }
  if (!hours || !rest.empty() || *hours > std::numeric_limits<std::uint64_t>::max() / 3600 - 1)
    return std::nullopt;
  return *hours * 3600 + parts[0] * 60 + parts[1];
}

TransferFigures readTransfer(std::string_view fromKeyword) {
  // The report's text: the first 40 bytes up to the line's end, padded with blanks, so that a
  // "CPS" that ends them is followed by a blank; a NUL ends the text without that padding.
  std::string_view text = fromKeyword.substr(0, kEfficiencyText);
  const std::size_t cut = lineEndIn(text);
  const bool padded = cut == text.size() || text[cut] != '\0';
  text = text.substr(0, cut);
  std::size_t at = text.find("CPS ");
  if (at == std::string_view::npos && padded && text.ends_with("CPS")) at = text.size() - 3;
  TransferFigures figures;
  if (at == std::string_view::npos) return figures;
  figures.efficiency = readEfficiency(text.substr(at + 3));
  std::size_t p = at;
  while (p > 0 && text[p - 1] == ' ') --p;
  std::size_t digits = p;
  while (digits > 0 && isDigit(text[digits - 1])) --digits;
  std::string_view number = text.substr(digits, p - digits);
  if (!number.empty()) figures.speed = takeNumber(number);
  return figures;
}

void countSession(const SessionRecord& session, const std::vector<TransferFigures>& transfers,
                  CallTotals& totals) {
  countSessionOf(session, transfers, totals);
}

std::string_view remoteAddress(const SessionRecord& session) { return addressOf(session); }

namespace {

// The runs `runs` of the date of record `dayIndex` through `scan`: made for the first day a
// pass counts, and moved on to each next one, so that a pass over days that follow each other
// reads every line once. `toEnd`, when given, tells whether the reading met the log's end.
DayStats countRunsThrough(const LogModel& log, std::optional<DayScan>& scan, std::uint32_t dayIndex,
                          std::vector<DayRun> runs, char filter, bool* toEnd = nullptr) {
  DayStats day;
  const DayTable& table = log.days;
  LogSource* source = log.stream.source();
  // As the loader takes the day: never past the table's last record.
  const std::uint32_t days = std::min<std::uint32_t>(table.count, std::uint32_t(table.size() - 1));
  if (dayIndex >= days || !source) return day;
  day.date = table[dayIndex].date;
  if (scan)
    scan->restart(runs);
  else
    scan.emplace(*source, runs, filter, true);
  std::vector<FileOffset> byStart;
  FileOffset end = 0;
  const bool asReported = countScan(*scan, nullptr, day, byStart, end);
  if (toEnd) *toEnd = scan->readToEnd();
  if (asReported) return day;
  // A day with lines longer than the report's pieces: its transfers as the report reads them.
  std::sort(byStart.begin(), byStart.end());
  const std::vector<TransferLine> lines = transferLines(*source, byStart, end);
  DayStats again;
  again.date = day.date;
  byStart.clear();
  DayScan plain(*source, std::move(runs), filter);
  countScan(plain, &lines, again, byStart, end);
  return again;
}

DayStats countDayThrough(const LogModel& log, std::optional<DayScan>& scan, std::uint32_t dayIndex,
                         char filter) {
  if (dayIndex >= log.days.count) return countRunsThrough(log, scan, dayIndex, {}, filter);
  return countRunsThrough(log, scan, dayIndex, log.days.span(dayIndex).runs, filter);
}

}  // namespace

RunCounter::RunCounter(const LogModel& log) : log_(log) {}
RunCounter::~RunCounter() = default;

DayStats RunCounter::count(std::uint32_t record, bool& settled) {
  settled = false;
  const DayTable& table = log_.days;
  if (record >= table.count) return {};
  const DayRecord& run = table[record];
  std::vector<DayRun> runs{{run.offset, run.lineCount}};
  // A call still open at the run's end is read on only up to the date's next run: a run of no
  // lines there ends the reading.
  if (run.nextRun > record && run.nextRun < table.count)
    runs.push_back({table[run.nextRun].offset, 0});
  bool toEnd = true;
  DayStats day = countRunsThrough(log_, scan_, record, std::move(runs), '0', &toEnd);
  settled = !toEnd && day.readError == 0 && record + 1 < table.count;
  return day;
}

DayStats countDay(const LogModel& log, std::uint32_t dayIndex, char filter) {
  std::optional<DayScan> scan;
  return countDayThrough(log, scan, dayIndex, filter);
}

DayStats countDate(const LogModel& log, std::string_view date, char filter) {
  const std::uint32_t found = log.days.find(date);
  if (found < log.days.count) return countDay(log, found, filter);
  DayStats none;
  none.date = date;
  return none;
}

LogStats countLog(const LogModel& log, std::uint32_t firstDay, const CountProgress& progress,
                  const CountStop& stop) {
  LogStats stats;
  const std::uint32_t days = log.days.count;
  stats.firstDay = std::min(firstDay, days);
  stats.days.reserve(days - stats.firstDay);
  std::optional<DayScan> scan;
  RemoteIndex remotes;
  // A date that comes back later in the log is counted once, with its runs from where it first
  // stands among the days counted.
  std::unordered_set<std::string_view> counted;
  for (std::uint32_t i = stats.firstDay; i < days; ++i) {
    const DayRecord& record = log.days[i];
    const std::string_view date(record.date, strnlen(record.date, 9));
    const bool once = (!record.laterRun && record.nextRun == 0) || counted.insert(date).second;
    if (once && isLogDate(date)) {
      if (readLogDate(date)) {
        DayStats day = countDayThrough(log, scan, i, '0');
        if (stats.readError == 0) stats.readError = day.readError;
        for (const RemoteTotals& r : day.remotes) mergeRemote(stats.remotes, remotes, r);
        stats.days.push_back({std::move(day.date), day.totals});
      } else {
        ++stats.leftOut;
      }
    }
    if (progress) progress(i - stats.firstDay + 1, days - stats.firstDay);
    if (stop && stop()) break;
  }
  return stats;
}

void rankRemotes(std::vector<RemoteTotals>& remotes) {
  std::stable_sort(remotes.begin(), remotes.end(),
                   [](const RemoteTotals& a, const RemoteTotals& b) {
                     const std::uint64_t x = sum(a.bytesReceived, a.bytesSent);
                     const std::uint64_t y = sum(b.bytesReceived, b.bytesSent);
                     return x != y ? x > y : a.address < b.address;
                   });
}

// --- The count made in the index pass ---

namespace {

// A run's date as the key of the date's first run: its eight bytes, the NUL after a shorter
// text included.
std::uint64_t dateKey(const DayRecord& record) {
  std::uint64_t key = 0;
  std::memcpy(&key, record.date, sizeof key);
  return key;
}

bool countedRun(const DayRecord& record) {
  return readLogDate(std::string_view(record.date, strnlen(record.date, sizeof record.date)))
      .has_value();
}

}  // namespace

struct PassCount::Run {
  CallTotals totals;
  std::vector<RemoteTotals> remotes;  // held only while the run may still change
  std::uint32_t dateFirst = 0;        // the record of its date's first run
  bool longLines = false;             // its transfers were not read as the report reads them
  bool open = true;                   // its reading went on to the end of the pass
};

// A run of a date being read: its own lines, and after them those of a call still open.
struct PassCount::Reading {
  std::uint32_t run;
  DayStream stream{'0', true};
  RemoteIndex remotes;
  std::vector<TransferFigures> own;
};

PassCount::PassCount(const DayTable& days) : days_(days) {}
PassCount::~PassCount() = default;

void PassCount::line(const LineView& line, std::uint32_t record, bool beginsRecord) {
  lastLineCut_ = line.cutByEnd;
  if (beginsRecord) beginRun(record);
  // A past reading ends at a session of another day, or once its call has ended.
  for (std::size_t p = 0; p < past_.size();) {
    take(*past_[p], line, true);
    if (past_[p]->stream.stopped() || !past_[p]->stream.callOpen()) {
      endReading(*past_[p]);
      past_.erase(past_.begin() + std::ptrdiff_t(p));
    } else {
      ++p;
    }
  }
  if (active_) take(*active_, line, false);
}

void PassCount::beginRun(std::uint32_t record) {
  if (active_) {
    if (active_->stream.callOpen())
      past_.push_back(std::move(active_));
    else
      endReading(*active_);
  }
  // Reading past a run ends where the date's next run begins: those lines are that run's.
  const std::string_view date = days_[record].date;
  for (std::size_t p = 0; p < past_.size();) {
    if (std::string_view(days_[past_[p]->run].date) == date) {
      endReading(*past_[p]);
      past_.erase(past_.begin() + std::ptrdiff_t(p));
    } else {
      ++p;
    }
  }
  if (runs_.size() <= record) runs_.resize(record + 1);
  runs_[record].dateFirst = firstRuns_.try_emplace(dateKey(days_[record]), record).first->second;
  active_ = std::make_unique<Reading>();
  active_->run = record;
  active_->stream.startRun();
}

void PassCount::take(Reading& reading, const LineView& line, bool past) {
  Run& run = runs_[reading.run];
  if (reading.stream.take(line, past))
    countGathered(reading.stream.record(), reading.stream.transfers(), run.totals, run.remotes,
                  reading.remotes, reading.own);
}

void PassCount::endReading(Reading& reading) {
  Run& run = runs_[reading.run];
  if (reading.stream.longLines()) run.longLines = true;
  // A reading that a line cut short by the end stopped might read on once the line is whole.
  if (lastLineCut_) return;
  run.open = false;
  // Its remote systems join the others now, so that only the open runs hold theirs; a run with
  // long lines is counted again.
  if (!run.longLines && countedRun(days_[reading.run]))
    ended_.add(run.remotes, run.dateFirst, reading.run);
  run.remotes = std::vector<RemoteTotals>();  // with its storage, which `= {}` would keep
}

TotalsCount PassCount::finish(LogModel& log) {
  // The readings still going were cut off by the end of the pass: their runs stay open.
  if (active_ && active_->stream.longLines()) runs_[active_->run].longLines = true;
  for (const auto& p : past_)
    if (p->stream.longLines()) runs_[p->run].longLines = true;
  active_.reset();
  past_.clear();
  const std::uint32_t records =
      std::min<std::uint32_t>(log.days.count, std::uint32_t(runs_.size()));
  recountLongLines(log, records);
  KeptTotals& kept = log.totals;
  kept = KeptTotals{};
  kept.madeFor = log.days.indexEnd();
  kept.runs.resize(log.days.count);
  TotalsCount count;
  for (std::uint32_t r = 0; r < records; ++r) {
    RunTotals& to = kept.runs[r];
    const bool last = r + 1 == log.days.count;
    // A day of another form, or of no calendar day, has nothing to count.
    if (!countedRun(log.days[r])) {
      to.settled = !last;
      continue;
    }
    Run& run = runs_[r];
    to.totals = run.totals;
    to.settled = !run.open && !last;
    if (!to.settled) count.open.emplace_back(r, std::move(run.remotes));
  }
  kept.remotes = std::move(ended_);
  ended_ = RemoteLedger{};
  runs_.clear();
  return count;
}

// A run with lines longer than the report's pieces is counted again as the report reads it: the
// one part of the log that is read twice, and only where such lines are.
void PassCount::recountLongLines(const LogModel& log, std::uint32_t records) {
  RunCounter again(log);
  for (std::uint32_t r = 0; r < records; ++r) {
    Run& run = runs_[r];
    if (!run.longLines || !countedRun(log.days[r])) continue;
    bool settled = false;
    DayStats day = again.count(r, settled);
    run.totals = day.totals;
    if (run.open)
      run.remotes = std::move(day.remotes);
    else
      ended_.add(day.remotes, run.dateFirst, r);
  }
}

}  // namespace kdw
