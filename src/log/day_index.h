// The indexer: one pass over the log that cuts it into days (the model's DayTable).
#pragma once

#include <cstdint>

#include "log/line_view.h"
#include "log/log_model.h"

namespace kdw {

// What sees every line of an index pass, with the record it belongs to, so that a count can be
// made in the same read of the log.
class IndexObserver {
 public:
  virtual ~IndexObserver() = default;
  // `beginsRecord`: the line is the first of record `record`, a new run of a date.
  virtual void line(const LineView& line, std::uint32_t record, bool beginsRecord) = 0;
};

// Reads the whole log from its start, rebuilds the table from record 0 with its count,
// prints "Creating index..." and "Done \n\r", and returns the number of days. Moves the log
// stream to where the reading stopped. `observer`, when given, sees each line indexed.
std::uint32_t buildDayIndex(LogModel& log, IndexObserver* observer = nullptr);

// The index brought up to date, for F9 and for following the log: when the open log has only
// grown since the last pass, only what it gained is read; when it was rewritten, truncated or
// is another file, the whole of it, as buildDayIndex does. Gives the same table as a whole
// pass either way, prints the same two messages, and returns the number of days.
std::uint32_t refreshDayIndex(LogModel& log);
// As refreshDayIndex, without the two messages: the log taken in while it is followed.
std::uint32_t refreshDayIndexQuietly(LogModel& log);
// Whether the open log is the file the index last read and has only grown since, so that a
// refresh reads only what it gained.
bool logOnlyGrewSinceIndexed(const LogModel& log);

// How a pass is spread over threads. A pass over a stretch of the log of at least `leastBytes`
// on a machine of several usable cores reads it in chunks on threads and joins their days at
// the chunk edges; it gives the same table as a pass on one thread, which a shorter stretch,
// one core or a pass with an observer keeps. A test forces either path.
struct PassThreads {
  FileOffset leastBytes = FileOffset(32) << 20;
  unsigned threads = 0;       // at most this many; 0 for one a usable core, up to kMostThreads
  FileOffset chunkBytes = 0;  // the stretch a thread takes at a time; 0 to choose it from the pass
  static constexpr unsigned kMostThreads = 16;
};
// Sets how passes use threads and returns the setting it replaces.
PassThreads setPassThreads(const PassThreads& threads);
// The threads a pass over `bytes` of the log runs on under the setting in force: 1 for the pass
// on one thread.
unsigned passThreadsFor(FileOffset bytes);

// 0 when the last pass read the log to its end; else the errno value of the read that ended it,
// and the table holds only the days before that read.
int lastPassError(const LogModel& log);

}  // namespace kdw
