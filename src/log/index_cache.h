// The kept index: a log's DayTable and where its last pass stopped, kept in a file of its own
// under $XDG_CACHE_HOME/kdw2 (else ~/.cache/kdw2), named from the log file's device and inode,
// so that the next start reads only what the mailer appended since. A kept index is trusted
// only when it is whole (its checksum), of this version, and still the log's: the same file, no
// shorter, its first and last bytes in place, and each day's date where the index says its
// first line stands. Anything else, and any failure to read or write one, leaves the full pass
// to do the work, without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "log/log_model.h"
#include "log/log_source.h"

namespace kdw {

// Where the kept indexes live, or nothing when they are off: KDW2_CACHE=off, or no folder to
// keep them in (neither XDG_CACHE_HOME nor HOME set).
std::optional<std::string> indexCacheFolder();

// How many kept files the folder holds at most (indexes and archives' access points): the most
// recently used.
inline constexpr std::size_t kKeptIndexes = 32;

// Puts into `log.days` the index kept in `folder` for the log the model has open, when there
// is one to trust: true then, and a refresh reads only what was appended; the call totals kept
// with it go into `log.totals` (none when they do not hold together). The model is left as it
// was otherwise.
bool loadKeptIndex(LogModel& log, const std::string& folder);

// Keeps the index of the model's open log in `folder`, with the model's call totals where they
// are the same file's, written under a temporary name and renamed, mode 0600; after a pass that
// read the log to its end. Removes the least recently
// used beyond kKeptIndexes. Does nothing when it cannot.
void keepIndex(const LogModel& log, const std::string& folder);

// The bytes of a kept index of `days`, with the log's time of last write (`mtimeNs`, in
// nanoseconds; 0 when it is not known) and the section of the call totals (keptTotalsBytes),
// and the table they describe: what a test or the fuzz target reads and writes without a file.
std::string keptIndexBytes(const DayTable& days, std::int64_t mtimeNs,
                           std::string_view totals = {});
// Reads `bytes` into `days` (records, count and IndexEnd) when they are a whole kept index of
// this version that holds together, and its totals' section into `totals`; the checks against
// the log itself are loadKeptIndex's.
bool readKeptIndex(std::string_view bytes, DayTable& days, std::int64_t* mtimeNs = nullptr,
                   std::string* totals = nullptr);

// Whether each day of `days` that begins in [from, to) of `source` begins where the table says:
// at a line's start, with its date. The bytes before `from` are not read.
bool datesInPlace(const DayTable& days, LogSource& source, FileOffset from, FileOffset to);

}  // namespace kdw
