// The indexer: one sequential pass over the log that cuts it into days, and the refresh that
// reads on from where the last pass stopped.
#include "log/day_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "log/line_reader.h"
#include "log/log_date.h"
#include "log/log_line.h"
#include "log/log_messages.h"
#include "log/log_source.h"
#include "log/pass_check.h"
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
class DayCutter {
 public:
  DayCutter(DayTable& table, const IndexEnd& from)
      : table_(table), days_(from.days), continues_(from.continues) {
    if (days_ > 0) {
      table_[days_ - 1] = from.lastDay;
      enter(table_[days_ - 1]);
    }
  }

  std::uint32_t days() const { return days_; }

  // Takes one line into the index; false when it would begin a day the table has no room for.
  bool take(const LineView& line, SessionWords& words) {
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

  DayTable& table_;
  std::uint32_t days_;
  bool continues_;
  DayRecord* day_ = nullptr;
  std::uint64_t dateHead_ = 0;  // the day's date as eight bytes, compared at once with a line's
};

// Runs the indexer over the lines from `from.resumeAt`, in the state that `from` describes, to
// the end of what `reader` reads. Writes the records from there on and the terminator, keeps in
// the table's IndexEnd where a later pass can go on, and returns the number of days.
template <class Observe>
std::uint32_t indexFrom(DayTable& table, LineReader& reader, const IndexEnd& from,
                        Observe observe) {
  IndexEnd& end = table.indexEnd();
  SessionWords words;
  DayCutter cutter(table, from);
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
  const std::uint32_t days = cutter.days();
  table.grownTo(days) = DayRecord{};
  table.count = days;
  table.linkRuns();
  return days;
}

// `size` bytes of the log from `at`, fewer at its end or where a read fails.
std::string bytesAt(LogSource& source, FileOffset at, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const SourceRead read = source.read(at + FileOffset(got), bytes.data() + got, size - got);
    if (read.again) {
      checkPass();
      continue;
    }
    if (read.size == 0) break;
    got += read.size;
  }
  bytes.resize(got);
  return bytes;
}

void rememberFile(IndexEnd& end, LogSource& source, const FileIdentity& file, FileOffset size) {
  end.valid = true;
  end.device = file.device;
  end.inode = file.inode;
  end.fileSize = file.size;
  end.size = size;
  end.head = bytesAt(source, 0, std::size_t(std::min<FileOffset>(end.size, kKnownBytes)));
  const FileOffset tailStart = std::max<FileOffset>(0, end.size - FileOffset(kKnownBytes));
  end.tail = bytesAt(source, tailStart, std::size_t(end.size - tailStart));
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
         source.size().bytes >= end.size && bytesAt(source, 0, end.head.size()) == end.head &&
         bytesAt(source, end.size - FileOffset(end.tail.size()), end.tail.size()) == end.tail;
}

std::uint32_t indexLog(LogModel& log, bool refresh, bool quiet = false,
                       IndexObserver* observer = nullptr) {
  if (!quiet) logMessage("Creating index...");
  DayTable& table = log.days;
  std::uint32_t days = 0;
  if (LogSource* source = log.stream.source()) {
    const FileIdentity file = source->identity();
    const SourceSize size = source->size();
    // An archive is read again from its start: only a plain file grows at its end.
    const IndexEnd from = refresh && !log.stream.compressed() && onlyGrew(table.indexEnd(), *source)
                              ? table.indexEnd()
                              : IndexEnd{};
    LineReader reader(*source);
    // The size now is where this pass ends, though the mailer may write on meanwhile. An
    // archive's size is known only once it was read to its end.
    if (size.complete) reader.endAt(size.bytes);
    // Without an observer the loop is the plain pass: the test is made once, outside it.
    if (observer)
      days = indexFrom(table, reader, from,
                       [observer](const LineView& line, std::uint32_t record, bool begins) {
                         observer->line(line, record, begins);
                       });
    else
      days = indexFrom(table, reader, from, [](const LineView&, std::uint32_t, bool) {});
    // A pass that a read error ended is no place to go on from: the next one reads it all.
    const int error = reader.error();
    if (error != 0)
      table.indexEnd() = IndexEnd{};
    else
      rememberFile(table.indexEnd(), *source, file,
                   size.complete ? size.bytes : source->size().bytes);
    table.indexEnd().readError = error;
    // The stream is left where the reading stopped, as a pass through it would leave it.
    if (std::FILE* stream = log.stream.get()) fseeko(stream, reader.position(), SEEK_SET);
  } else {
    table.indexEnd() = IndexEnd{};
    table.grownTo(0) = DayRecord{};
    table.count = 0;
  }
  if (!quiet) logMessage("Done \n\r");
  return days;
}

}  // namespace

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
