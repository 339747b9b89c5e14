#include "log/day_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "log/day_table.h"
#include "log/keyword_set.h"
#include "log/line_keywords.h"
#include "log/line_reader.h"
#include "log/log_line.h"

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

// A piece's bytes before its line end.
std::size_t pieceLength(Piece piece) {
  return piece.size == 0 ? 0 : beforeLineEnd(piece.text, piece.size);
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
  r.filesCut = r.bytesCut = false;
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

// The state machine over a date's lines, one line at a time, whoever reads them: the lines of
// a run, and after it those of a call still open (`past`). It holds the current record.
class SessionMachine {
 public:
  SessionMachine(char filter, bool gather) : filter_(filter), gather_(gather) {
    // The words in force, taken once a scan; RE and SE only where transfers are gathered.
    for (std::size_t w = 0; w < (gather_ ? kScanWordCount : kStateWords); ++w)
      words_.add(keyword(kScanWords[w]));
  }

  // A run starts afresh: a call left open at the end of the last one, days earlier in the
  // file, is not one that this run's lines could end.
  void startRun() {
    open_ = 0;
    emptyRecord(record_);
    transfers_.clear();
    stopped_ = false;
  }
  // The lines come from another place of the file than the one after the last line taken.
  void moved() { words_.forget(); }
  // Before the lines of a session: a completed record gives way to an empty one.
  void beginSession() {
    if (completed_) {
      emptyRecord(record_);
      transfers_.clear();
    }
    completed_ = false;
  }
  // Takes the line into the state machine: true when it completed a session. A past line that
  // opens a call or is a one-line session belongs to its own day: then stopped() and the line
  // is not taken.
  bool take(const LineView& line, bool past);

  // A call of the day that its closing line has not ended yet; a one-line session, and a Done
  // line with no call before it, leave none.
  bool callOpen() const {
    return open_ != 0 &&
           (record_.kind == SessionKind::Incoming || record_.kind == SessionKind::Outgoing);
  }
  bool stopped() const { return stopped_; }
  void clearStop() { stopped_ = false; }
  std::uint8_t open() const { return open_; }
  void setOpen(std::uint8_t open) { open_ = open; }
  void clearLongLines() { longLines_ = false; }
  void setCompleted() { completed_ = true; }
  bool longLines() const { return longLines_; }
  const SessionFields& record() const { return record_; }
  const std::vector<TransferText>& transfers() const { return transfers_; }

 private:
  bool takeWords(bool past);
  bool closes(const char* done);
  void opens(const char* opening, SessionKind kind, const char* end);
  bool takeField(const char* end);
  bool oneLine(const OneLineKind& one);
  void gatherTransfer();

  // The places of the words in the copy of the line.
  const char* found(Keyword k) const {
    const std::size_t w = wordIndex(k);
    return (present_ >> w) & 1 ? copy_ + at_[w] : nullptr;
  }

  LineKeywords words_;
  char filter_;
  bool gather_;
  const LineView* line_ = nullptr;  // the line being taken
  FileOffset lineEnd_ = 0;          // just after it
  std::uint8_t open_ = 0;           // a count, not a flag: only an accepted Done line resets it
  bool stopped_ = false;            // a past line met a session of another day
  bool longLines_ = false;
  bool completed_ = true;  // record_ holds a completed session: the next starts empty
  SessionFields record_;
  std::vector<TransferText> transfers_;  // of the current record
  std::size_t at_[kScanWordCount];
  std::uint32_t present_ = 0;   // the words the line holds, a bit each
  char copy_[kLineBufferSize];  // the line up to its first NUL, as every reader of it sees it
};

inline void SessionMachine::gatherTransfer() {
  const LineView& line = *line_;
  if (line.size > kReportPiece) longLines_ = true;
  if (const std::uint32_t both = (present_ >> kStateWords) & 3) {
    const std::size_t t = at_[kStateWords + (both & 1 ? 0 : 1)];
    TransferText& text = transfers_.emplace_back();
    text.size = std::uint8_t(std::min(line.length - t, TransferText::kMost));
    std::memcpy(text.text, line.data + t, text.size);
  }
}

// Inlined into the reading loops: it runs for every line of a pass.
[[gnu::always_inline]] inline bool SessionMachine::take(const LineView& line, bool past) {
  const bool passes =
      filter_ == '0' || (line.length > kLineDigitColumn && line.data[kLineDigitColumn] == filter_);
  if (!passes && !gather_) return false;
  line_ = &line;
  lineEnd_ = line.offset + FileOffset(line.size);
  present_ = words_.find(line, at_);
  const std::size_t gathered = transfers_.size();
  if (gather_) gatherTransfer();
  if (!passes || (present_ & ((1u << kStateWords) - 1)) == 0) return false;
  std::memcpy(copy_, line.data, line.length);
  copy_[line.length] = '\0';
  const bool done = takeWords(past);
  // The line that stopped the reading past is no line of this day's sessions.
  if (stopped_) transfers_.resize(gathered);
  return done;
}

// The words of a line that passes the filter, in the order the state machine tests them.
[[gnu::always_inline]] inline bool SessionMachine::takeWords(bool past) {
  const char* const end = copy_ + line_->length;
  if (const char* in = found(Keyword::Insession)) {
    if (past) return !(stopped_ = true);
    opens(in, SessionKind::Incoming, end);
    return false;
  }
  if (const char* out = found(Keyword::Outsession)) {
    if (past) return !(stopped_ = true);
    opens(out, SessionKind::Outgoing, end);
    return false;
  }
  if (open_ != 0 && takeField(end)) return false;
  // A Done line with a session open is taken by it, or ignored; only with none open may it
  // be a one-line session.
  if (const char* done = found(Keyword::Done); done && open_ != 0) return closes(done);
  for (const OneLineKind& one : kOneLineKinds) {
    if (!found(one.keyword)) continue;
    if (past) return !(stopped_ = true);
    return oneLine(one);
  }
  return false;
}

inline void SessionMachine::opens(const char* opening, SessionKind kind, const char* end) {
  record_.kind = kind;
  if (!gather_) copyAfter(record_.modemReport, opening, end, kModemReportSkip, kModemReportMax);
  takeTokens(record_, copy_);
  record_.startOffset = lineEnd_;
  record_.carrierLost = 0;
  transfers_.clear();
  ++open_;
}

// A line inside a session: the first of its words that the line holds decides.
inline bool SessionMachine::takeField(const char* end) {
  SessionFields& record = record_;
  if (const char* k = found(Keyword::Sessionwith)) {
    copyAfter(record.sessionWith, k, end, kSessionWithSkip, sizeof record.sessionWith - 1);
    return true;
  }
  if (found(Keyword::CarrierLost)) {
    record.carrierLost = 1;
    return true;
  }
  if (const char* k = found(Keyword::Mailer)) {
    if (!gather_) copyRest(record.mailerLine, k, end, kMailerLineMax);
    return true;
  }
  if (const char* k = found(Keyword::RSystem)) {
    copyRest(record.systemLine, k, end, kSystemLineMax);
    return true;
  }
  if (const char* k = found(Keyword::Flags)) {
    if (!gather_) copyRest(record.flagsLine, k, end, kFlagsLineMax);
    return true;
  }
  if (const char* k = found(Keyword::Rtime)) {
    if (!gather_) copyRest(record.timeLine, k, end, kTimeLineMax);
    return true;
  }
  return false;
}

// A Done line closes the session when its second piece is long enough; else it is no closing
// line and the session stays open.
inline bool SessionMachine::closes(const char* done) {
  // The line's first five pieces from the keyword on, in one walk over it.
  Piece pieces[5];
  const char* cursor = done;
  for (Piece& piece : pieces) piece = nextPiece(cursor, ',');
  if (pieces[1].size < kMinDoneRemote) return false;
  Piece length = pieces[2];
  if (length.size > 0) {
    ++length.text;
    --length.size;
  }
  SessionFields& record = record_;
  copyField(record.length, length, false);
  copyField(record.files, pieces[3], true);
  copyField(record.bytes, pieces[4], true);
  // A piece that fills its field exactly was kept whole; only a longer one lost its end.
  record.filesCut = pieceLength(pieces[3]) > sizeof record.files - 1;
  record.bytesCut = pieceLength(pieces[4]) > sizeof record.bytes - 1;
  record.endOffset = lineEnd_;
  open_ = 0;
  completed_ = true;
  return true;
}

inline bool SessionMachine::oneLine(const OneLineKind& one) {
  SessionFields& record = record_;
  takeTokens(record, copy_);
  const char* withEnd = one.sessionWith + std::strlen(one.sessionWith);
  const char* countsEnd = one.counts + std::strlen(one.counts);
  copyRest(record.sessionWith, one.sessionWith, withEnd, sizeof record.sessionWith - 1);
  copyRest(record.length, one.counts, countsEnd, sizeof record.length - 1);
  copyRest(record.files, one.counts, countsEnd, sizeof record.files - 1);
  copyRest(record.bytes, one.counts, countsEnd, sizeof record.bytes - 1);
  record.filesCut = record.bytesCut = false;
  record.mailerLine[0] = '\0';
  record.systemLine[0] = '\0';
  record.flagsLine[0] = '\0';
  record.timeLine[0] = '\0';
  record.modemReport[0] = '\0';
  record.kind = one.kind;
  record.startOffset = record.endOffset = lineEnd_;
  transfers_.clear();
  ++open_;
  completed_ = true;
  return true;
}

ScanPoint dayStart(const std::vector<DayRun>& runs) {
  return {runs.empty() ? 0 : runs.front().offset, 0, 0, 0};
}

}  // namespace

// The pull form: the machine over the lines a reader reads, run after run of the date.
struct DayScan::State {
  State(LogSource& log, std::vector<DayRun> days, char filter, bool transfers)
      : reader(log), runs(std::move(days)), machine(filter, transfers) {}

  void begin(const ScanPoint& from) {
    moveTo(from.position);
    run = from.run;
    lineNumber = from.lineNumber;
    machine.setOpen(from.open);
    machine.clearStop();
    machine.clearLongLines();
    machine.setCompleted();
    toEnd = false;
  }

  // Where the next line starts.
  FileOffset nextOffset() const { return pending ? line.offset : reader.position(); }
  // A day that goes on where the last one stopped reading goes on from the line already read.
  void moveTo(FileOffset at) {
    if (at == nextOffset()) return;
    reader.seek(at);
    machine.moved();
    pending = false;
  }

  // Reads the next line of the day into `line`: the lines of each run, and after a run those
  // of an open call, up to the next run. False at the day's end or the file's.
  bool nextLine();
  // Takes the line into the machine: true when it completed a session.
  bool take() {
    const bool past = lineNumber >= runs[run].lines;
    ++lineNumber;
    if (line.cutByEnd) toEnd = true;
    const bool done = machine.take(line, past);
    if (machine.stopped()) pending = true;
    return done;
  }

  LineReader reader;
  std::vector<DayRun> runs;
  SessionMachine machine;
  LineView line;         // the line read last
  bool pending = false;  // `line` was read but belongs to another day: it is not taken
  std::uint32_t run = 0;
  std::uint32_t lineNumber = 0;  // of the next line among its run's lines
  bool toEnd = false;            // the reading met the end of the log before the day's end
};

inline bool DayScan::State::nextLine() {
  while (run < runs.size()) {
    if (lineNumber >= runs[run].lines) {
      const bool nextRunReached = run + 1 < runs.size() && nextOffset() >= runs[run + 1].offset;
      if (machine.stopped() || !machine.callOpen() || nextRunReached) {
        if (run + 1 == runs.size()) return false;
        ++run;
        lineNumber = 0;
        machine.startRun();
        moveTo(runs[run].offset);
        continue;
      }
    }
    if (!pending && !reader.next(kLineBufferSize, line)) {
      toEnd = true;
      return false;
    }
    pending = false;
    return true;
  }
  return false;
}

DayScan::DayScan(LogSource& log, std::vector<DayRun> runs, const ScanPoint& from, char filter,
                 bool transfers)
    : state_(std::make_unique<State>(log, std::move(runs), filter, transfers)) {
  state_->begin(from);
}

DayScan::DayScan(LogSource& log, std::vector<DayRun> runs, char filter, bool transfers)
    : state_(std::make_unique<State>(log, std::move(runs), filter, transfers)) {
  state_->begin(dayStart(state_->runs));
}

DayScan::~DayScan() = default;

void DayScan::restart(std::vector<DayRun> runs) {
  state_->runs = std::move(runs);
  state_->begin(dayStart(state_->runs));
}

const SessionFields& DayScan::record() const { return state_->machine.record(); }

const std::vector<TransferText>& DayScan::transfers() const { return state_->machine.transfers(); }

bool DayScan::longLines() const { return state_->machine.longLines(); }

int DayScan::readError() const { return state_->reader.error(); }

bool DayScan::readToEnd() const { return state_->toEnd; }

ScanPoint DayScan::point() const {
  return {state_->reader.position(), state_->run, state_->lineNumber, state_->machine.open()};
}

bool DayScan::next() {
  State& s = *state_;
  s.machine.beginSession();
  while (s.nextLine())
    if (s.take()) return true;
  return false;
}

// The push form: the same machine over lines that a pass over the whole log hands it.
struct DayStream::State {
  State(char filter, bool transfers) : machine(filter, transfers) {}
  SessionMachine machine;
  FileOffset next = -1;  // where the line after the last one taken starts
};

DayStream::DayStream(char filter, bool transfers)
    : state_(std::make_unique<State>(filter, transfers)) {}

DayStream::~DayStream() = default;
DayStream::DayStream(DayStream&&) noexcept = default;
DayStream& DayStream::operator=(DayStream&&) noexcept = default;

void DayStream::startRun() {
  state_->machine.startRun();
  state_->machine.clearLongLines();
}

bool DayStream::take(const LineView& line, bool past) {
  State& s = *state_;
  if (line.offset != s.next) s.machine.moved();
  s.next = line.offset + FileOffset(line.size);
  s.machine.beginSession();
  return s.machine.take(line, past);
}

bool DayStream::callOpen() const { return state_->machine.callOpen(); }

bool DayStream::stopped() const { return state_->machine.stopped(); }

const SessionFields& DayStream::record() const { return state_->machine.record(); }

const std::vector<TransferText>& DayStream::transfers() const {
  return state_->machine.transfers();
}

bool DayStream::longLines() const { return state_->machine.longLines(); }

}  // namespace kdw
