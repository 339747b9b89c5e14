// The indexer: one pass over the log that cuts it into days, on one thread or in chunks on
// several, and the refresh that reads on from where the last pass stopped.
#include "log/day_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/joined_source.h"
#include "log/line_reader.h"
#include "log/log_date.h"
#include "log/log_line.h"
#include "log/log_messages.h"
#include "log/log_source.h"
#include "log/pass_threads.h"
#include "log/plain_file_source.h"
#include "log/session_words.h"

namespace kdw {
namespace {

constexpr std::size_t kLineSize = 1024;
// How many of the first and of the last bytes read a refresh compares to know the file again.
constexpr std::size_t kKnownBytes = 4096;

// Counts stop at the largest value their field holds.
void addTo(std::uint32_t& count, std::uint32_t n) {
  count = n > std::numeric_limits<std::uint32_t>::max() - count
              ? std::numeric_limits<std::uint32_t>::max()
              : count + n;
}

// The indexer's state between two lines: the day in progress and how to tell a line of another.
// `Table` is the model's DayTable, or the records of one chunk of a pass on threads.
template <class Table>
class DayCutter {
 public:
  DayCutter(Table& table, const IndexEnd& from)
      : table_(table), days_(from.days), continues_(from.continues) {
    if (days_ > 0) {
      table_[days_ - 1] = from.lastDay;
      enter(table_[days_ - 1]);
    }
  }

  std::uint32_t days() const { return days_; }
  // The last line taken had no line feed: the next one is its rest.
  bool continues() const { return continues_; }

  // Takes one line into the index; false when it would begin a day the table has no room for.
  // Inlined into both passes: the call alone cost the one-thread pass some 5 %.
  [[gnu::always_inline]] bool take(const LineView& line, SessionWords& words) {
    const std::string_view text = line.text();
    if (startsDay(text)) {
      if (days_ == kMaxDays) return false;
      begin(text, line.offset);
    }
    if (const std::uint32_t found = words.countIn(line)) {
      addTo(day_->sessionCount, found);
      if (const char digit = lineDigit(text)) day_->lineUsed[std::size_t(digit - '1')] = 1;
    }
    addTo(day_->lineCount, 1);
    // The rest of a line longer than a read is no line of its own, whatever it begins with.
    continues_ = line.size == 0 || line.data[line.size - 1] != '\n';
    return true;
  }

  // The state before the line at `at`, from which a later pass goes on.
  void keep(IndexEnd& end, FileOffset at) const {
    end.resumeAt = at;
    end.days = days_;
    end.continues = continues_;
    end.lastDay = days_ > 0 ? *day_ : DayRecord{};
  }

 private:
  // The log's first line begins a day whatever it holds; a later one only when it carries a
  // date other than the day's. A line without a date belongs to the day in progress.
  bool startsDay(std::string_view text) const {
    if (days_ == 0) return true;
    if (continues_) return false;
    if (dateHead_ && text.size() >= sizeof dateHead_) {
      std::uint64_t head;
      std::memcpy(&head, text.data(), sizeof head);
      if (head == dateHead_) return false;
    }
    const std::string_view date = lineDate(text);
    return !date.empty() && date != std::string_view(day_->date);
  }

  void begin(std::string_view text, FileOffset at) {
    DayRecord& record = table_.grownTo(days_++);
    record = DayRecord{};
    const std::string_view date = lineDate(text);
    if (!date.empty()) {
      std::memcpy(record.date, date.data(), date.size());
    } else {
      // A first line of another format: its first token names the day, as it always has; a
      // line of blanks or only a line end names none.
      std::size_t size = 0;
      std::string first(text);
      const char* token = firstToken(first.c_str(), size);
      std::string_view name(token, std::min<std::size_t>(size, sizeof record.date - 1));
      if (name.find_first_not_of("\r\n") == std::string_view::npos) name = {};
      // An empty view may have no bytes to point at.
      if (!name.empty()) std::memcpy(record.date, name.data(), name.size());
    }
    record.offset = at;
    enter(record);
  }

  void enter(DayRecord& record) {
    day_ = &record;
    dateHead_ = 0;
    if (isLogDate(record.date)) std::memcpy(&dateHead_, record.date, sizeof dateHead_);
  }

  Table& table_;
  std::uint32_t days_;
  bool continues_;
  DayRecord* day_ = nullptr;
  std::uint64_t dateHead_ = 0;  // the day's date as eight bytes, compared at once with a line's
};

// The terminator after the last record, the count, and the runs of each date chained.
void finishTable(DayTable& table, std::uint32_t days) {
  table.grownTo(days) = DayRecord{};
  table.count = days;
  table.linkRuns();
}

// Runs the indexer over the lines from `from.resumeAt`, in the state that `from` describes, to
// the end of what `reader` reads. Writes the records from there on and the terminator, keeps in
// the table's IndexEnd where a later pass can go on, and returns the number of days.
template <class Observe>
std::uint32_t indexFrom(DayTable& table, LineReader& reader, const IndexEnd& from,
                        Observe observe) {
  IndexEnd& end = table.indexEnd();
  SessionWords words;
  DayCutter<DayTable> cutter(table, from);
  bool kept = false;
  reader.seek(from.resumeAt);
  LineView line;
  while (reader.next(kLineSize, line)) {
    // The end cut the line short: what the mailer adds lengthens it, so a later pass reads it
    // again, in the state before it. Nothing follows such a line.
    if (line.cutByEnd) {
      cutter.keep(end, line.offset);
      kept = true;
    }
    const std::uint32_t before = cutter.days();
    if (!cutter.take(line, words)) {
      // The table is full: the rest of the log is not indexed, now or by a later pass.
      cutter.keep(end, line.offset);
      kept = true;
      break;
    }
    observe(line, cutter.days() - 1, cutter.days() != before);
  }
  if (!kept) cutter.keep(end, reader.position());
  finishTable(table, cutter.days());
  return cutter.days();
}

// ---- The pass on threads ----

// The least stretch a thread takes at a time, so that finding a chunk's first line costs little
// beside reading it.
constexpr FileOffset kLeastChunk = FileOffset(1) << 20;
constexpr FileOffset kMostChunks = 65536;

PassThreads gPassThreads;

// The records that one chunk of a pass on threads begins. Record 0 stands for the day in
// progress where the chunk begins, which the chunk cannot know: it gathers the lines before
// the chunk's first date, and that date begins record 1, which may turn out to be that day too.
struct ChunkDays {
  std::vector<DayRecord> records;
  DayRecord& operator[](std::size_t i) { return records[i]; }
  DayRecord& grownTo(std::size_t i) {
    if (i >= records.size()) records.resize(i + 1);
    return records[i];
  }
};

// What one chunk of a pass on threads read.
struct ChunkCut {
  ChunkDays days;           // its records, for every chunk but the first (that one fills the table)
  std::uint32_t count = 0;  // records in `days`, or in the table (from its first) for the first
  FileOffset start = 0;     // its first line
  FileOffset stopAt = 0;    // where its lines end: the next chunk's first line when `reachedEnd`
  bool reachedEnd = false;
  bool continues = false;   // the last line taken had no line feed
  int error = 0;            // the errno of a read that ended it
  FileOffset position = 0;  // where its reader stopped
};

// How a pass ended: its days, a read error, where its reading stopped.
struct PassEnd {
  std::uint32_t days = 0;
  int error = 0;
  FileOffset position = 0;
};

// Takes the lines from the reader's position into `table`, in the state `from`, up to the first
// line at `end` or after that follows a line feed (the rest of a longer line stays with its
// start). Stops before a line the pass on one thread would keep its place at: one that the log's
// end cut short, or one that begins a day with no room; the pass goes on from there on one thread.
template <class Table>
void cutChunk(Table& table, LineReader& reader, const IndexEnd& from, FileOffset end,
              ChunkCut& cut) {
  SessionWords words;
  DayCutter<Table> cutter(table, from);
  cut.start = reader.position();
  bool stoppedBefore = false;
  LineView line;
  while (!(cut.reachedEnd = !cutter.continues() && reader.position() >= end) &&
         reader.next(kLineSize, line)) {
    // A line that a read error cut short is taken, as on one thread: the pass ends with it.
    if ((line.cutByEnd && reader.error() == 0) || !cutter.take(line, words)) {
      stoppedBefore = true;
      break;
    }
  }
  cut.stopAt = stoppedBefore ? line.offset : reader.position();
  cut.count = cutter.days();
  cut.continues = cutter.continues();
  // An error past the end is the next chunk's to meet.
  cut.error = cut.reachedEnd ? 0 : reader.error();
  cut.position = reader.position();
}

// A chunk after the first, from its nominal start: its lines begin after the first line feed at
// `start - 1` or later; the bytes before belong to the chunk before.
void cutLaterChunk(LineReader& reader, FileOffset start, FileOffset end, ChunkCut& cut) {
  reader.seek(start - 1);
  LineView line;
  bool found = false;
  while (!found && reader.next(kLineSize, line)) found = line.data[line.size - 1] == '\n';
  if (!found) {
    // No line begins in the rest of the log: the chunk before reads to its end.
    cut.start = cut.stopAt = cut.position = reader.position();
    cut.error = reader.error();
    return;
  }
  IndexEnd unknownDay;
  unknownDay.days = 1;
  cut.days.grownTo(0) = DayRecord{};
  cutChunk(cut.days, reader, unknownDay, end, cut);
}

void addRecord(DayRecord& into, const DayRecord& more) {
  addTo(into.lineCount, more.lineCount);
  addTo(into.sessionCount, more.sessionCount);
  for (std::size_t l = 0; l < into.lineUsed.size(); ++l) into.lineUsed[l] |= more.lineUsed[l];
}

// Joins a later chunk's records to the table's `days`, by the day rule: its record 0 holds
// lines of the day in progress, and its record 1 is that day again when it has that day's date.
// False when a record finds no room; `stopAt` is then its first line.
bool joinChunk(DayTable& table, std::uint32_t& days, const ChunkCut& cut, FileOffset& stopAt) {
  const std::vector<DayRecord>& records = cut.days.records;
  std::uint32_t next = 1;
  addRecord(table[days - 1], records[0]);
  if (cut.count > 1 &&
      std::string_view(records[1].date) == std::string_view(table[days - 1].date)) {
    addRecord(table[days - 1], records[1]);
    next = 2;
  }
  for (; next < cut.count; ++next) {
    if (days == kMaxDays) {
      stopAt = records[next].offset;
      return false;
    }
    table.grownTo(days++) = records[next];
  }
  return true;
}

// The table finished where a read error ended the pass.
PassEnd failedAt(DayTable& table, std::uint32_t days, int error, FileOffset position) {
  finishTable(table, days);
  return {days, error, position};
}

// The chunks joined in file order. The table then stands as the pass on one thread leaves it
// where the chunks stopped, and that pass reads on from there: nothing at all when they reached
// the log's end, else the last line or the lines they could not take. A chunk's first line is
// found from the same bytes as the end of the chunk before, so it begins where that one stopped.
PassEnd joinChunks(DayTable& table, LogSource& source, const IndexEnd& from, FileOffset size,
                   const std::vector<ChunkCut>& cuts) {
  std::uint32_t days = cuts[0].count;
  FileOffset stopAt = cuts[0].stopAt;
  bool continues = cuts[0].continues;
  const ChunkCut* last = &cuts[0];
  for (std::size_t c = 1; c < cuts.size() && last && last->reachedEnd && days > 0; ++c) {
    const ChunkCut& cut = cuts[c];
    if (cut.count == 0) {
      // A read error before its first line ends the pass after the chunk before. Without one,
      // the log changed under the pass: what follows is read on one thread.
      if (cut.error != 0) return failedAt(table, days, cut.error, stopAt);
      break;
    }
    last = joinChunk(table, days, cut, stopAt) ? &cut : nullptr;
    if (!last) break;
    stopAt = cut.stopAt;
    continues = cut.continues;
  }
  if (last && last->error != 0) return failedAt(table, days, last->error, last->position);
  IndexEnd at = from;
  at.resumeAt = stopAt;
  at.days = days;
  at.continues = continues;
  at.lastDay = days > 0 ? table[days - 1] : DayRecord{};
  LineReader reader(source);
  reader.endAt(size);
  days = indexFrom(table, reader, at, [](const LineView&, std::uint32_t, bool) {});
  return {days, reader.error(), reader.position()};
}

// A source of the log's bytes for one more thread of a pass, read beside the others.
using ThreadSource = std::function<std::unique_ptr<LogSource>()>;

FileOffset chunkBytesFor(FileOffset bytes, unsigned threads) {
  // However small a test sets them, the chunks' records stay few.
  if (gPassThreads.chunkBytes > 0)
    return std::max(gPassThreads.chunkBytes, bytes / kMostChunks + 1);
  // A few chunks a thread, so that a thread held up leaves its share to the others.
  return std::max(kLeastChunk, bytes / (FileOffset(threads) * 4) + 1);
}

// The pass from `from` to `size` in chunks on `threads` threads: the first chunk into the table
// in the state `from`, each later one into records of its own, joined in file order after.
PassEnd indexOnThreads(DayTable& table, LogSource& source, const ThreadSource& sourceFor,
                       const IndexEnd& from, FileOffset size, unsigned threads) {
  const FileOffset bytes = size - from.resumeAt;
  const FileOffset chunkBytes = chunkBytesFor(bytes, threads);
  const std::size_t chunks = std::size_t((bytes + chunkBytes - 1) / chunkBytes);
  std::vector<ChunkCut> cuts(chunks);
  // One reader a thread, made here, so that their blocks come from the caller's heap.
  std::vector<std::unique_ptr<LogSource>> sources;
  std::vector<LineReader> readers;
  readers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    sources.push_back(sourceFor());
    readers.emplace_back(*sources.back()).endAt(size);
  }
  runChunks(chunks, threads, [&](std::size_t chunk, unsigned worker) {
    LineReader& reader = readers[worker];
    const FileOffset start = from.resumeAt + FileOffset(chunk) * chunkBytes;
    const FileOffset end = chunk + 1 == chunks ? size : start + chunkBytes;
    if (chunk == 0) {
      reader.seek(start);
      cutChunk(table, reader, from, end, cuts[0]);
    } else {
      cutLaterChunk(reader, start, end, cuts[chunk]);
    }
  });
  return joinChunks(table, source, from, size, cuts);
}

// One pass from `from` to `size`, on threads where the setting and the stretch call for it; an
// observer sees the lines in file order, so its pass keeps to one thread.
// `sourceFor`: what each thread reads, for a log of plain files; else empty. `size`: where the
// pass ends, when the log's length is known.
PassEnd runPass(DayTable& table, LogSource& source, const ThreadSource& sourceFor,
                const IndexEnd& from, std::optional<FileOffset> size, IndexObserver* observer) {
  // Only plain files are read on threads, each with reads of its own: an archive has one decoder.
  if (!observer && sourceFor && size) {
    if (const unsigned threads = passThreadsFor(*size - from.resumeAt); threads > 1)
      return indexOnThreads(table, source, sourceFor, from, *size, threads);
  }
  LineReader reader(source);
  if (size) reader.endAt(*size);
  std::uint32_t days;
  // Without an observer the loop is the plain pass: the test is made once, outside it.
  if (observer)
    days = indexFrom(table, reader, from,
                     [observer](const LineView& line, std::uint32_t record, bool begins) {
                       observer->line(line, record, begins);
                     });
  else
    days = indexFrom(table, reader, from, [](const LineView&, std::uint32_t, bool) {});
  return {days, reader.error(), reader.position()};
}

void rememberFile(IndexEnd& end, LogSource& source, const FileIdentity& file, FileOffset size) {
  end.valid = true;
  end.device = file.device;
  end.inode = file.inode;
  end.fileSize = file.size;
  end.size = size;
  end.head = bytesOf(source, 0, std::size_t(std::min<FileOffset>(end.size, kKnownBytes)));
  const FileOffset tailStart = std::max<FileOffset>(0, end.size - FileOffset(kKnownBytes));
  end.tail = bytesOf(source, tailStart, std::size_t(end.size - tailStart));
  // Bytes that could not be read tell the file from no other: the next refresh reads it all.
  end.valid = end.head.size() == std::size_t(std::min<FileOffset>(end.size, kKnownBytes)) &&
              end.tail.size() == std::size_t(end.size - tailStart);
}

// Whether the open log is the one indexed and has only grown since: the same file (of several,
// the newest), no shorter, with the first and the last bytes that were read still in their
// places.
bool onlyGrew(const IndexEnd& end, LogSource& source) {
  const FileIdentity file = source.identity();
  return end.valid && file.device == end.device && file.inode == end.inode &&
         source.size().bytes >= end.size && bytesOf(source, 0, end.head.size()) == end.head &&
         bytesOf(source, end.size - FileOffset(end.tail.size()), end.tail.size()) == end.tail;
}

std::uint32_t indexLog(LogModel& log, bool refresh, bool quiet = false,
                       IndexObserver* observer = nullptr) {
  if (!quiet) logMessage("Creating index...");
  DayTable& table = log.days;
  std::uint32_t days = 0;
  if (LogSource* source = log.stream.source()) {
    // A history of plain files is read on threads as one plain file is, once its joins are
    // fixed: every thread must see the same offsets.
    auto* joined = dynamic_cast<JoinedSource*>(source);
    ThreadSource sourceFor;
    if (const int fd = log.stream.fd(); fd >= 0) {
      sourceFor = [fd] {
        return std::make_unique<PlainFileSource>(fd, std::string(),
                                                 PlainFileSource::Descriptor::Borrowed);
      };
    } else if (joined && joined->fixJoins()) {
      sourceFor = [joined] { return joined->twin(); };
    }
    const FileIdentity file = source->identity();
    const SourceSize size = source->size();
    // An archive is read again from its start: only a plain file grows at its end.
    const IndexEnd from = refresh && !log.stream.compressed() && onlyGrew(table.indexEnd(), *source)
                              ? table.indexEnd()
                              : IndexEnd{};
    // The size now is where this pass ends, though the mailer may write on meanwhile. An
    // archive's size is known only once it was read to its end.
    const PassEnd pass =
        runPass(table, *source, sourceFor, from,
                size.complete ? std::optional<FileOffset>(size.bytes) : std::nullopt, observer);
    days = pass.days;
    // A pass that a read error ended is no place to go on from: the next one reads it all.
    if (pass.error != 0)
      table.indexEnd() = IndexEnd{};
    else
      rememberFile(table.indexEnd(), *source, file,
                   size.complete ? size.bytes : source->size().bytes);
    table.indexEnd().readError = pass.error;
    // The stream is left where the reading stopped, as a pass through it would leave it.
    if (std::FILE* stream = log.stream.get()) fseeko(stream, pass.position, SEEK_SET);
  } else {
    table.indexEnd() = IndexEnd{};
    table.grownTo(0) = DayRecord{};
    table.count = 0;
  }
  if (!quiet) logMessage("Done \n\r");
  return days;
}

}  // namespace

PassThreads setPassThreads(const PassThreads& threads) {
  const PassThreads previous = gPassThreads;
  gPassThreads = threads;
  return previous;
}

unsigned passThreadsFor(FileOffset bytes) {
  if (bytes <= 0 || bytes < gPassThreads.leastBytes) return 1;
  const unsigned threads = gPassThreads.threads != 0
                               ? gPassThreads.threads
                               : std::min(usableCores(), PassThreads::kMostThreads);
  return std::max(threads, 1u);
}

std::uint32_t buildDayIndex(LogModel& log, IndexObserver* observer) {
  return indexLog(log, false, false, observer);
}

std::uint32_t refreshDayIndex(LogModel& log) { return indexLog(log, true); }

std::uint32_t refreshDayIndexQuietly(LogModel& log) { return indexLog(log, true, true); }

bool logOnlyGrewSinceIndexed(const LogModel& log) {
  LogSource* source = log.stream.source();
  return source && onlyGrew(log.days.indexEnd(), *source);
}

int lastPassError(const LogModel& log) { return log.days.indexEnd().readError; }

}  // namespace kdw
