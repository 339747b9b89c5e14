// The index of the log by day: where each day's lines lie, how many lines and
// sessions it holds, and on which modem lines it had sessions.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "log/log_stream.h"

namespace kdw {

struct DayRecord {
  std::array<std::uint8_t, 9> lineUsed{};  // flag k-1: a session keyword on a line whose digit is k
  char date[9]{};                          // first token of the day's first line, cut to 8
  FileOffset offset = 0;                   // just after the day's first line as it was read
  std::uint32_t lineCount = 0;             // lines after the first that still held the date
  std::uint32_t sessionCount = 0;          // session keywords found in those lines
};

// The most days indexed, 179 years of them: the day count and a day's number then fit the
// 16 bits that the session list keeps, and a purge age of 65535 (-1) never applies.
inline constexpr std::uint32_t kMaxDays = 65534;

// Where the pass that filled a table stopped, so that a refresh can read on from there.
struct IndexEnd {
  bool valid = false;
  dev_t device = 0;  // the file that was read
  ino_t inode = 0;
  FileOffset size = 0;      // how much of it was read: its size when the pass began
  FileOffset resumeAt = 0;  // where the next line is read: before a last line the end cut short
  bool inDay = false;       // that line is a further line of the last day, not a day's first line
  std::uint32_t days = 0;   // the records begun before that line
  DayRecord lastDay;        // the last day's record before that line, when inDay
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

 private:
  static constexpr std::size_t kInitialRecords = 800;
  std::vector<DayRecord> records_;
  IndexEnd end_;
};

DayTable& dayTable();
// The number of days of the last indexing.
std::uint32_t& dayCount();

}  // namespace kdw
