// The call totals kept with the index: each run's totals (a DayTable record's), marked settled
// once nothing the mailer appends can change them, and the remote systems of the settled runs
// together. A count then reads only the runs that are not settled, and the kept index carries
// them to the next start. They describe the log as one pass left it (`madeFor`), and are
// trusted only while the log has only grown since.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "log/call_totals.h"
#include "log/day_table.h"
#include "log/log_source.h"

namespace kdw {

struct RunTotals {
  CallTotals totals;
  // Counted for good: the run's reading ended before the end of the log, and it is not the
  // last run, whose lines the mailer may still lengthen.
  bool settled = false;
};

// The remote systems of many runs together: each figure summed, the name and last date those of
// the latest call in the order the statistics take the days (each date where it first stands,
// its runs in file order), whatever order the runs are added in.
class RemoteLedger {
 public:
  struct Entry {
    RemoteTotals remote;
    std::uint64_t namedBy = 0;  // the run that gave the name: its date's first record, then its own
  };

  // Adds the remote systems of run `record`, whose date first stands at record `dateFirst`.
  void add(const std::vector<RemoteTotals>& remotes, std::uint32_t dateFirst, std::uint32_t record);
  // False, and nothing added, when the address is there already.
  bool addEntry(Entry entry);
  const std::vector<Entry>& entries() const { return entries_; }
  // The remote systems in the order they were first added.
  std::vector<RemoteTotals> list() const;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> at_;  // by address
};

struct KeptTotals {
  IndexEnd madeFor;             // the pass after which the runs were counted; not valid: none
  std::vector<RunTotals> runs;  // a run a DayTable record, as the table then stood
  RemoteLedger remotes;         // of the settled runs together
};

// What a count of the runs gives beside the kept totals: the remote systems of each run that is
// not settled, by record in file order, which no kept figure holds.
struct TotalsCount {
  std::vector<std::pair<std::uint32_t, std::vector<RemoteTotals>>> open;
  int readError = 0;     // the errno of a read that ended a run's count, else 0
  bool stopped = false;  // the count was ended before all runs were read
};

// Whether `kept` still describes the log that `source` reads, of which `now` is the last pass:
// the same file, no shorter, and the first and last bytes read for the totals still in place.
bool totalsHold(const KeptTotals& kept, const IndexEnd& now, LogSource& source);

// The totals as bytes of the kept index's own section; empty when they are not of the file
// whose index `index` ends (so that a kept index never carries another log's totals).
std::string keptTotalsBytes(const KeptTotals& kept, const IndexEnd& index);
// Reads a section into `kept` when it is one of this version that holds together.
bool readKeptTotals(std::string_view bytes, KeptTotals& kept);

}  // namespace kdw
