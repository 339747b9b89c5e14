// The index of the log by day: where each day's lines lie, how many lines and
// sessions it holds, and on which modem lines it had sessions.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/log_stream.h"

namespace kdw {

// One run of a day's lines: from a line that carries the date up to the next line that
// carries another one. A date has several runs only where it comes back later in the file (a
// clock set back); each run is a record, and the runs of a date are chained in file order.
struct DayRecord {
  std::array<std::uint8_t, 9> lineUsed{};  // flag k-1: a session keyword on a line whose digit is k
  char date[9]{};                          // the date of the run's first line
  FileOffset offset = 0;                   // where the run's first line starts
  std::uint32_t lineCount = 0;             // the run's lines, its first one included
  std::uint32_t sessionCount = 0;          // session keywords found in those lines
  std::uint32_t nextRun = 0;               // the record of the date's next run; 0 for none
  bool laterRun = false;                   // an earlier record holds the same date
};

// The lines of one run, as a scan over a day reads them.
struct DayRun {
  FileOffset offset = 0;
  std::uint32_t lines = 0;
};

// Every line of one date: its runs in file order, and what the records say of them together.
struct DaySpan {
  std::vector<DayRun> runs;
  std::array<std::uint8_t, 9> lineUsed{};
  std::uint64_t lineCount = 0;
  std::uint64_t sessionCount = 0;
};

// The most days indexed, 179 years of them: the day count and a day's number then fit the
// 16 bits that the session list keeps, and a purge age of 65535 (-1) never applies.
inline constexpr std::uint32_t kMaxDays = 65534;

// Where the pass that filled a table stopped, so that a refresh can read on from there.
struct IndexEnd {
  bool valid = false;
  dev_t device = 0;  // the file that was read (of several, the newest)
  ino_t inode = 0;
  FileOffset size = 0;      // how much of the log was read: its size when the pass began
  FileOffset fileSize = 0;  // the file's size on disk then (of several files, the newest one's)
  FileOffset resumeAt = 0;  // where the next line is read: before a last line the end cut short
  std::uint32_t days = 0;   // the records begun before that line
  DayRecord lastDay;        // the last record as it stood before that line, when days > 0
  bool continues = false;   // the line before it had no line feed: that line's rest comes next
  std::string head;         // the first and the last bytes that were read, by which a file
  std::string tail;         // rewritten since is told from one that only grew
  int readError = 0;        // the errno of a read that ended the pass early, else 0
};

// The records of the days in file order and the terminator after them. It grows with the log;
// a log of 799 days or fewer finds it as large as it always was.
class DayTable {
 public:
  DayTable() : records_(kInitialRecords) {}

  DayRecord& operator[](std::size_t i) { return records_[i]; }
  const DayRecord& operator[](std::size_t i) const { return records_[i]; }
  std::size_t size() const { return records_.size(); }
  // Record i to read, or a clear record, as the terminator reads, when the table has none.
  const DayRecord& record(std::size_t i) const {
    static const DayRecord kClear;
    return i < records_.size() ? records_[i] : kClear;
  }
  auto begin() { return records_.begin(); }
  auto end() { return records_.end(); }

  // Record i, the table first grown to hold it (i at most kMaxDays).
  DayRecord& grownTo(std::size_t i) {
    if (i >= records_.size()) records_.resize(i + 1);
    return records_[i];
  }

  IndexEnd& indexEnd() { return end_; }
  const IndexEnd& indexEnd() const { return end_; }

  // The days of the last indexing; record `count` is the terminator.
  std::uint32_t count = 0;

  // The record of the first run of `date`, or the terminator's number when no day has it; as
  // the last pass (or linkRuns) left the table.
  std::uint32_t find(std::string_view date) const;
  // The lines of the date of record `first` from that record on, through the chain of its runs.
  DaySpan span(std::uint32_t first) const;
  // The first record of the last `dates` dates of the log: the records from it on hold that
  // many dates, however many runs each has. 0 when the log holds no more dates than that.
  std::uint32_t firstOfLastDates(std::uint32_t dates) const;
  // Chains the runs of each date, after a pass has written the records.
  void linkRuns();

 private:
  static constexpr std::size_t kInitialRecords = 800;
  std::vector<DayRecord> records_;
  IndexEnd end_;
  std::unordered_map<std::uint64_t, std::uint32_t> firstRuns_;  // by the date's eight bytes
};

}  // namespace kdw
