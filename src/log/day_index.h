// The index of the log by day: where each day's lines lie, how many lines and
// sessions it holds, and on which modem lines it had sessions.
#pragma once

#include <array>
#include <cstdint>

#include "log/log_stream.h"

namespace kdw {

struct DayRecord {
  std::array<std::uint8_t, 9> lineUsed{};  // flag k-1: a session keyword on a line whose digit is k
  char date[9]{};                          // first token of the day's first line, cut to 8
  FileOffset offset = 0;                   // just after the day's first line as it was read
  std::uint32_t lineCount = 0;             // lines after the first that still held the date
  std::uint32_t sessionCount = 0;          // session keywords found in those lines
};

inline constexpr std::size_t kDayTableSize = 800;
inline constexpr std::uint32_t kMaxDays = kDayTableSize - 1;  // the last record is the terminator

using DayTable = std::array<DayRecord, kDayTableSize>;

DayTable& dayTable();
// The number of days of the last indexing, as the callers stored it.
std::uint32_t& dayCount();

// Reads the whole log stream from its start, rebuilds the table from record 0,
// prints "Creating index..." and "Done \n\r", and returns the number of days.
std::uint32_t buildDayIndex();

}  // namespace kdw
