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
#include "log/log_line.h"
#include "log/log_messages.h"
#include "log/session_words.h"

namespace kdw {
namespace {

// A day's first line is read with the smaller limit: at most 254 characters and
// the line feed; the rest of a longer line is read as the next line.
constexpr std::size_t kFirstLineSize = 255;
constexpr std::size_t kLineSize = 1024;
// How many of the first and of the last bytes read a refresh compares to know the file again.
constexpr std::size_t kKnownBytes = 4096;

// A blank line has no date: its line end is no token.
void dropLineEnd(char (&date)[9]) {
  if (date[std::strspn(date, "\r\n")] == '\0') date[0] = '\0';
}

// Counts stop at the largest value their field holds.
void addTo(std::uint32_t& count, std::uint32_t n) {
  count = n > std::numeric_limits<std::uint32_t>::max() - count
              ? std::numeric_limits<std::uint32_t>::max()
              : count + n;
}

// Runs the indexer over the lines from `from.resumeAt`, in the state that `from` describes, to
// the end of what `reader` reads. Writes the records from there on and the terminator, keeps in
// the table's IndexEnd where a later pass can go on, and returns the number of days.
std::uint32_t indexFrom(DayTable& table, LineReader& reader, const IndexEnd& from) {
  IndexEnd& end = table.indexEnd();
  SessionWords words;
  std::uint32_t days = from.days;
  bool inDay = from.inDay;
  DayRecord* day = nullptr;
  std::uint32_t lines = 0;
  std::uint32_t sessions = 0;
  std::string_view date;
  std::uint64_t dateHead = 0;  // the date's eight bytes, compared at once with a line's first
  const auto enter = [&](DayRecord& record) {
    day = &record;
    lines = record.lineCount;
    sessions = record.sessionCount;
    date = record.date;
    if (date.size() == sizeof dateHead) std::memcpy(&dateHead, date.data(), sizeof dateHead);
  };
  // A day without a date holds no further line: an empty text, found in every line, would
  // make the rest of the log one day and hide every day after it.
  const auto holdsDate = [&](std::string_view text) {
    if (date.size() == sizeof dateHead && text.size() >= sizeof dateHead) {
      std::uint64_t head;
      std::memcpy(&head, text.data(), sizeof head);
      if (head == dateHead) return true;
    }
    return !date.empty() && text.find(date) != std::string_view::npos;
  };
  // A later pass goes on before the line at `at`, in the state before it was read.
  bool kept = false;
  const auto keep = [&](FileOffset at) {
    kept = true;
    end.resumeAt = at;
    end.inDay = inDay;
    end.days = days;
    if (!inDay) return;
    end.lastDay = *day;
    end.lastDay.lineCount = lines;
    end.lastDay.sessionCount = sessions;
  };

  if (inDay) {
    table[days - 1] = from.lastDay;
    enter(table[days - 1]);
  }
  reader.seek(from.resumeAt);
  LineView line;
  for (;;) {
    if (!inDay) {
      if (days == kMaxDays || !reader.next(kFirstLineSize, line)) break;
      // The end cut the line short: what the mailer adds lengthens it, so a later pass reads
      // it again. Nothing follows such a line.
      if (line.cutByEnd) keep(line.offset);
      DayRecord& record = table.grownTo(days);
      char first[kFirstLineSize + 1];
      std::memcpy(first, line.data, line.length);
      first[line.length] = '\0';
      copyFirstToken(record.date, first);
      dropLineEnd(record.date);
      record.offset = reader.position();
      record.lineCount = 0;
      record.sessionCount = 0;
      record.lineUsed = {};
      ++days;
      inDay = true;
      enter(record);
      continue;
    }
    if (!reader.next(kLineSize, line)) break;
    if (line.cutByEnd) keep(line.offset);
    const std::string_view text = line.text();
    if (!holdsDate(text)) {
      // The line that lacks the date ends the day and is dropped with it.
      day->lineCount = lines;
      day->sessionCount = sessions;
      inDay = false;
      continue;
    }
    if (const std::uint32_t found = words.countIn(line)) {
      addTo(sessions, found);
      if (const char digit = lineDigit(text)) day->lineUsed[std::size_t(digit - '1')] = 1;
    }
    addTo(lines, 1);
  }
  if (inDay) {
    day->lineCount = lines;
    day->sessionCount = sessions;
  }
  if (!kept) keep(reader.position());
  table.grownTo(days) = DayRecord{};
  return days;
}

// `size` bytes of the file from `at`, fewer at its end.
std::string bytesAt(int fd, FileOffset at, std::size_t size) {
  std::string bytes(size, '\0');
  const ssize_t got = size == 0 ? 0 : pread(fd, bytes.data(), size, off_t(at));
  bytes.resize(got > 0 ? std::size_t(got) : 0);
  return bytes;
}

void rememberFile(IndexEnd& end, int fd, const struct stat& file) {
  end.valid = true;
  end.device = file.st_dev;
  end.inode = file.st_ino;
  end.size = file.st_size;
  end.head = bytesAt(fd, 0, std::size_t(std::min<FileOffset>(end.size, kKnownBytes)));
  const FileOffset tailStart = std::max<FileOffset>(0, end.size - FileOffset(kKnownBytes));
  end.tail = bytesAt(fd, tailStart, std::size_t(end.size - tailStart));
  // Bytes that could not be read tell the file from no other: the next refresh reads it all.
  end.valid = end.head.size() == std::size_t(std::min<FileOffset>(end.size, kKnownBytes)) &&
              end.tail.size() == std::size_t(end.size - tailStart);
}

// Whether the open file is the one indexed and has only grown since: the same file, no
// shorter, with the first and the last bytes that were read still in their places.
bool onlyGrew(const IndexEnd& end, int fd, const struct stat& file) {
  return end.valid && file.st_dev == end.device && file.st_ino == end.inode &&
         file.st_size >= end.size && bytesAt(fd, 0, end.head.size()) == end.head &&
         bytesAt(fd, end.size - FileOffset(end.tail.size()), end.tail.size()) == end.tail;
}

std::uint32_t indexLog(bool refresh, bool quiet = false) {
  if (!quiet) logMessage("Creating index...");
  DayTable& table = dayTable();
  std::uint32_t days = 0;
  std::FILE* stream = logStream();
  struct stat file {};
  if (stream && fstat(fileno(stream), &file) == 0) {
    const int fd = fileno(stream);
    const IndexEnd from =
        refresh && onlyGrew(table.indexEnd(), fd, file) ? table.indexEnd() : IndexEnd{};
    LineReader reader(fd);
    // The size now is where this pass ends, though the mailer may write on meanwhile.
    reader.endAt(file.st_size);
    days = indexFrom(table, reader, from);
    // A pass that a read error ended is no place to go on from: the next one reads it all.
    const int error = reader.error();
    if (error != 0)
      table.indexEnd() = IndexEnd{};
    else
      rememberFile(table.indexEnd(), fd, file);
    table.indexEnd().readError = error;
    // The stream is left where the reading stopped, as a pass through it would leave it.
    fseeko(stream, reader.position(), SEEK_SET);
  } else {
    table.indexEnd() = IndexEnd{};
    table.grownTo(0) = DayRecord{};
  }
  dayCount() = days;
  if (!quiet) logMessage("Done \n\r");
  return days;
}

}  // namespace

std::uint32_t buildDayIndex() { return indexLog(false); }

std::uint32_t refreshDayIndex() { return indexLog(true); }

std::uint32_t refreshDayIndexQuietly() { return indexLog(true, true); }

int lastPassError() { return dayTable().indexEnd().readError; }

}  // namespace kdw
