// The session loader: a small state machine over the lines of one indexed day
// that fills the SessionTable, one record a completed session.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "log/day_index.h"
#include "log/keyword_set.h"
#include "log/line_keywords.h"
#include "log/line_reader.h"
#include "log/log_line.h"
#include "log/session_table.h"

namespace kdw {
namespace {

constexpr std::size_t kLineBufferSize = 1024;
// Where the taken text starts after the keyword's first byte: the lengths of the
// default texts, kept whatever text is configured.
constexpr std::size_t kModemReportSkip = 14;
constexpr std::size_t kSessionWithSkip = 12;
constexpr std::size_t kModemReportMax = 70;
constexpr std::size_t kMailerLineMax = 255;
constexpr std::size_t kSystemLineMax = 78;
constexpr std::size_t kFlagsLineMax = 78;
constexpr std::size_t kTimeLineMax = 69;
// A Done line whose second piece is shorter than this is no closing line.
constexpr std::size_t kMinDoneRemote = 7;

// A piece of a line: where it starts and how many bytes it has.
struct Piece {
  const char* text = nullptr;
  std::size_t size = 0;
};

// How many of the `size` bytes at `text` come before its first line feed or carriage return.
// The bytes lie within one line, and a line feed ends a line, so only its last byte may be one.
std::size_t beforeLineEnd(const char* text, std::size_t size) {
  if (size > 0 && text[size - 1] == '\n') --size;
  if (const void* cr = std::memchr(text, '\r', size))
    size = std::size_t(static_cast<const char*>(cr) - text);
  return size;
}

// The next piece delimited by `delim`, as strtok finds it (runs of delimiters
// collapse, leading ones are skipped) but without writing into the line.
Piece nextPiece(const char*& cursor, char delim) {
  while (*cursor == delim) ++cursor;
  if (*cursor == '\0') return {};
  const char* start = cursor;
  while (*cursor != '\0' && *cursor != delim) ++cursor;
  return {start, std::size_t(cursor - start)};
}

// Copies at most `max` bytes into the field, never more than it holds; `cutLineEnd`
// stops at the first line feed or carriage return as well.
template <std::size_t N>
void copyField(char (&field)[N], const char* text, std::size_t size, std::size_t max,
               bool cutLineEnd) {
  static_assert(N > 0);
  if (size > max) size = max;
  if (size > N - 1) size = N - 1;
  if (!text) size = 0;
  if (cutLineEnd && size > 0) size = beforeLineEnd(text, size);
  if (size > 0) std::memcpy(field, text, size);
  field[size] = '\0';
}

template <std::size_t N>
void copyField(char (&field)[N], Piece piece, bool cutLineEnd) {
  copyField(field, piece.text, piece.size, N - 1, cutLineEnd);
}

// The text from `from` to `end` (its NUL), at most `max` bytes, without its line end.
template <std::size_t N>
void copyRest(char (&field)[N], const char* from, const char* end, std::size_t max) {
  copyField(field, from, std::min(max, std::size_t(end - from)), max, true);
}

// The text starting `skip` bytes after `keyword`; empty when that passes the line's `end`.
template <std::size_t N>
void copyAfter(char (&field)[N], const char* keyword, const char* end, std::size_t skip,
               std::size_t max) {
  if (std::size_t(end - keyword) < skip) {
    field[0] = '\0';
    return;
  }
  copyRest(field, keyword + skip, end, max);
}

// date, time and line of an opening or one-line session line.
void takeTokens(SessionFields& record, const char* line) {
  const char* cursor = line;
  copyField(record.date, nextPiece(cursor, ' '), false);
  copyField(record.time, nextPiece(cursor, ' '), false);
  const Piece field = nextPiece(cursor, ' ');
  if (field.size < 2) {
    record.line[0] = '\0';
    return;
  }
  // The field without its first byte, up to its first comma; the field ends at a blank
  // or at the line's end, so a bounded copy is made before the comma is looked for.
  char rest[kLineBufferSize];
  std::memcpy(rest, field.text + 1, field.size - 1);
  rest[field.size - 1] = '\0';
  const char* restCursor = rest;
  copyField(record.line, nextPiece(restCursor, ','), false);
}

// Makes the record read as an empty one: every text is read up to its NUL, so the bytes after
// the first are left as they were rather than cleared a whole record at a time.
void emptyRecord(SessionFields& r) {
  r.carrierLost = 0;
  r.endOffset = r.startOffset = 0;
  r.kind = SessionKind::None;
  for (char* text : {r.sessionWith, r.length, r.modemReport, r.files, r.bytes, r.time, r.date,
                     r.mailerLine, r.systemLine, r.flagsLine, r.timeLine, r.line})
    text[0] = '\0';
}

struct OneLineKind {
  Keyword keyword;
  SessionKind kind;
  const char* sessionWith;
  const char* counts;  // length, files and bytes alike
};

constexpr OneLineKind kOneLineKinds[] = {
    {Keyword::Human, SessionKind::Human, " Human call", " ???"},
    {Keyword::Voice, SessionKind::Voice, " Voice", " "},
    {Keyword::Other, SessionKind::Other, " Other connection", " "},
};

// The words the scan looks for in a line, in the order of the indexes of their places.
constexpr Keyword kScanWords[] = {
    Keyword::Insession, Keyword::Outsession, Keyword::Sessionwith, Keyword::CarrierLost,
    Keyword::Mailer,    Keyword::RSystem,    Keyword::Flags,       Keyword::Rtime,
    Keyword::Done,      Keyword::Human,      Keyword::Voice,       Keyword::Other,
    Keyword::RE,        Keyword::SE,
};
constexpr std::size_t kScanWordCount = std::size(kScanWords);
// The words that move the state machine: a line with none of them leaves it as it was.
constexpr std::size_t kStateWords = 12;
// The report reads a session's lines 254 bytes at a time.
constexpr std::size_t kReportPiece = 254;

constexpr std::size_t wordIndex(Keyword k) {
  std::size_t w = 0;
  while (w < kScanWordCount && kScanWords[w] != k) ++w;
  return w;
}

}  // namespace

struct DayScan::State {
  State(int fd, char filter, bool transfers) : reader(fd), filter(filter), gather(transfers) {
    // The words in force, taken once a scan; RE and SE only where transfers are gathered.
    for (std::size_t w = 0; w < (gather ? kScanWordCount : kStateWords); ++w)
      words.add(keyword(kScanWords[w]));
  }

  void begin(const ScanPoint& from, std::uint32_t last) {
    // A day that starts where the last one stopped reading goes on from the line already read.
    const bool follows =
        pending ? from.position == line.offset : from.position == reader.position();
    if (!follows) {
      reader.seek(from.position);
      words.forget();
      pending = false;
    }
    lineNumber = from.lineNumber;
    lastLine = last;
    open = from.open;
    longLines = false;
    completed = true;
  }

  LineReader reader;
  LineKeywords words;
  LineView line;         // the line read last
  bool pending = false;  // `line` was read but ended the day before it was taken
  std::uint32_t lineNumber = 0;
  std::uint32_t lastLine = 0;
  std::uint8_t open = 0;  // a count, not a flag: only an accepted Done line resets it
  char filter;
  bool gather;
  bool longLines = false;
  bool completed = false;  // record holds a completed session: the next starts empty
  SessionFields record;
  std::vector<TransferText> transfers;  // of the current record
};

DayScan::DayScan(int fd, const ScanPoint& from, std::uint32_t lastLine, char filter, bool transfers)
    : state_(std::make_unique<State>(fd, filter, transfers)) {
  state_->begin(from, lastLine);
}

DayScan::~DayScan() = default;

void DayScan::restart(const ScanPoint& from, std::uint32_t lastLine) {
  state_->begin(from, lastLine);
}

const SessionFields& DayScan::record() const { return state_->record; }

const std::vector<TransferText>& DayScan::transfers() const { return state_->transfers; }

bool DayScan::longLines() const { return state_->longLines; }

int DayScan::readError() const { return state_->reader.error(); }

ScanPoint DayScan::point() const {
  return {state_->reader.position(), state_->lineNumber, state_->open};
}

bool DayScan::next() {
  State& s = *state_;
  if (s.completed) {
    emptyRecord(s.record);
    s.transfers.clear();
  }
  s.completed = false;
  SessionFields& record = s.record;
  std::uint8_t& open = s.open;
  char line[kLineBufferSize];
  LineView& read = s.line;
  std::size_t at[kScanWordCount];
  std::uint32_t present = 0;  // the words the line holds, a bit each
  // The places of the words, as pointers into the copy of the line.
  const auto found = [&](Keyword k) -> const char* {
    const std::size_t w = wordIndex(k);
    return (present >> w) & 1 ? line + at[w] : nullptr;
  };
  // The line number moves on after every line read, the one that completes a session too.
  for (; std::exchange(s.pending, false) || s.reader.next(kLineBufferSize, read); ++s.lineNumber) {
    if (s.lineNumber > s.lastLine && open != 1) {
      s.pending = true;
      break;
    }
    const bool passes = s.filter == '0' ||
                        (read.length > kLineDigitColumn && read.data[kLineDigitColumn] == s.filter);
    if (!passes && !s.gather) continue;
    present = s.words.find(read, at);
    if (s.gather) {
      if (read.size > kReportPiece) s.longLines = true;
      if (const std::uint32_t both = (present >> kStateWords) & 3) {
        const std::size_t t = at[kStateWords + (both & 1 ? 0 : 1)];
        TransferText& text = s.transfers.emplace_back();
        text.size = std::uint8_t(std::min(read.length - t, TransferText::kMost));
        std::memcpy(text.text, read.data + t, text.size);
      }
    }
    if (!passes || (present & ((1u << kStateWords) - 1)) == 0) continue;
    // Up to the first NUL, as every reader of the line sees it; the fields are taken from a
    // copy that ends there.
    std::memcpy(line, read.data, read.length);
    line[read.length] = '\0';
    const char* const end = line + read.length;
    const char* opening = found(Keyword::Insession);
    const SessionKind openingKind = opening ? SessionKind::Incoming : SessionKind::Outgoing;
    if (!opening) opening = found(Keyword::Outsession);
    if (opening) {
      record.kind = openingKind;
      if (!s.gather) copyAfter(record.modemReport, opening, end, kModemReportSkip, kModemReportMax);
      takeTokens(record, line);
      record.startOffset = s.reader.position();
      record.carrierLost = 0;
      s.transfers.clear();
      ++open;
      continue;
    }

    if (open != 0) {
      if (const char* k = found(Keyword::Sessionwith)) {
        copyAfter(record.sessionWith, k, end, kSessionWithSkip, sizeof record.sessionWith - 1);
        continue;
      }
      if (found(Keyword::CarrierLost)) {
        record.carrierLost = 1;
        continue;
      }
      if (const char* k = found(Keyword::Mailer)) {
        if (!s.gather) copyRest(record.mailerLine, k, end, kMailerLineMax);
        continue;
      }
      if (const char* k = found(Keyword::RSystem)) {
        copyRest(record.systemLine, k, end, kSystemLineMax);
        continue;
      }
      if (const char* k = found(Keyword::Flags)) {
        if (!s.gather) copyRest(record.flagsLine, k, end, kFlagsLineMax);
        continue;
      }
      if (const char* k = found(Keyword::Rtime)) {
        if (!s.gather) copyRest(record.timeLine, k, end, kTimeLineMax);
        continue;
      }
    }

    const char* done = found(Keyword::Done);
    if (done && open != 0) {
      // The line's first five pieces from the keyword on, in one walk over it.
      Piece pieces[5];
      const char* cursor = done;
      for (Piece& piece : pieces) piece = nextPiece(cursor, ',');
      if (pieces[1].size < kMinDoneRemote) continue;  // not a closing line: the session stays open
      Piece length = pieces[2];
      if (length.size > 0) {
        ++length.text;
        --length.size;
      }
      copyField(record.length, length, false);
      copyField(record.files, pieces[3], true);
      copyField(record.bytes, pieces[4], true);
      record.endOffset = s.reader.position();
      open = 0;
      ++s.lineNumber;
      s.completed = true;
      return true;
    }

    for (const OneLineKind& one : kOneLineKinds) {
      if (!found(one.keyword)) continue;
      takeTokens(record, line);
      const char* withEnd = one.sessionWith + std::strlen(one.sessionWith);
      const char* countsEnd = one.counts + std::strlen(one.counts);
      copyRest(record.sessionWith, one.sessionWith, withEnd, sizeof record.sessionWith - 1);
      copyRest(record.length, one.counts, countsEnd, sizeof record.length - 1);
      copyRest(record.files, one.counts, countsEnd, sizeof record.files - 1);
      copyRest(record.bytes, one.counts, countsEnd, sizeof record.bytes - 1);
      record.mailerLine[0] = '\0';
      record.systemLine[0] = '\0';
      record.flagsLine[0] = '\0';
      record.timeLine[0] = '\0';
      record.modemReport[0] = '\0';
      record.kind = one.kind;
      record.startOffset = record.endOffset = s.reader.position();
      s.transfers.clear();
      ++open;
      ++s.lineNumber;
      s.completed = true;
      return true;
    }
  }
  return false;
}

void loadSessions(SessionLoadState& state, const char* date, char filter) {
  state.loadedCount = 0;

  // dayCount is never above the table's last record, but a stray value must not
  // make the search read past it.
  const std::uint32_t days =
      std::min<std::uint32_t>(dayCount(), std::uint32_t(dayTable().size() - 1));
  std::uint32_t found = days;
  for (std::uint32_t i = 0; i < days; ++i) {
    if (std::strcmp(dayTable()[i].date, date) == 0) {
      found = i;
      break;
    }
  }
  loadSessionsOfDay(state, found, filter);
}

void loadSessionsOfDay(SessionLoadState& state, std::uint32_t found, char filter) {
  state.loadedCount = 0;
  state.readError = 0;
  const std::uint32_t days =
      std::min<std::uint32_t>(dayCount(), std::uint32_t(dayTable().size() - 1));
  if (found > days) found = days;
  state.dayIndex = std::uint16_t(found);

  const DayRecord& day = dayTable()[found];
  SessionTable& table = sessionTable();
  table.beginLoad(std::size_t(day.sessionCount) + 10, day.lineCount, filter);
  std::FILE* log = found == days ? nullptr : logStream();
  if (!log) {
    table.endLoad(SessionFields{});
    return;
  }

  DayScan scan(fileno(log), ScanPoint{day.offset, 0, 0}, day.lineCount, filter);
  ScanPoint before = scan.point();
  while (scan.next()) {
    table.addCompleted(scan.record(), before);
    before = scan.point();
    ++state.loadedCount;
  }
  table.endLoad(scan.record());
  state.readError = scan.readError();
  // The stream is left where the reading stopped, as a load through it would leave it.
  fseeko(log, scan.point().position, SEEK_SET);
}

}  // namespace kdw
