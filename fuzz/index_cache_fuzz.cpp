// Any bytes as a kept index: it is taken only when it is whole and holds together, what is
// taken is the table its bytes describe (written again, it reads back the same), and a kept
// index put beside a log is trusted only when it is that log's. The same bytes as the call
// totals' section of a true index: what is taken is written again alike, and a count over it
// never goes outside the log's runs.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../tests/support/reference_index.h"
#include "fuzz_harness.h"
#include "log/day_index.h"
#include "log/index_cache.h"
#include "log/kept_stats.h"
#include "log/kept_totals.h"

namespace kdw {
namespace {

using fuzz::require;

void checkTaken(const DayTable& table) {
  require(table.count <= kMaxDays, "at most the days a table holds");
  for (std::uint32_t d = 0; d < table.count; ++d) {
    require(std::memchr(table[d].date, '\0', sizeof table[d].date) != nullptr,
            "a date ends inside its field");
    require(d == 0 ? table[d].offset == 0 : table[d].offset > table[d - 1].offset,
            "the days follow each other from the log's start");
    require(table[d].lineCount >= 1, "a day holds its first line");
  }
  std::int64_t mtime = 0;
  DayTable again;
  require(readKeptIndex(keptIndexBytes(table, 7), again, &mtime) && mtime == 7,
          "a taken index written again is taken again");
  require(test::tableText(again, again.count) == test::tableText(table, table.count),
          "and holds the same days");
}

void checkTotalsTaken(const KeptTotals& kept) {
  require(kept.runs.size() <= kMaxDays, "at most the runs a table holds");
  require(kept.runs.empty() || !kept.runs.back().settled, "the last run is never settled");
  KeptTotals again;
  const std::string bytes = keptTotalsBytes(kept, kept.madeFor);
  require(kept.runs.empty() ||
              (readKeptTotals(bytes, again) && keptTotalsBytes(again, again.madeFor) == bytes),
          "taken totals written again are taken again alike");
}

std::string datesOf(const LogStats& stats) {
  std::string dates;
  for (const DayTotals& d : stats.days) dates += d.date + ' ';
  return dates;
}

// The bytes as the totals of a true kept index of the log: the count over them finds the log's
// days, whatever figures they hold.
void countOverTotals(LogModel& model, const std::string& cache, const std::string& name,
                     const std::string& section) {
  DayTable table;
  std::int64_t mtime = 0;
  std::ifstream in(name, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  require(readKeptIndex(kept, table, &mtime), "a true kept index is taken");
  kept = keptIndexBytes(table, mtime, section);
  require(fuzz::FuzzHarness::writeFile(
              name.c_str(), reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()),
          "the kept index can be written");
  model.stream.close();
  model.totals = KeptTotals{};
  require(model.stream.open("fuzz.log") && loadKeptIndex(model, cache),
          "a true kept index is used");
  refreshDayIndex(model);
  const TotalsCount count = countTotals(model);
  const LogStats stats = statsOfTotals(model, count);
  require(datesOf(stats) == datesOf(countLog(model, 0)), "the log's days are counted");
  if (!stats.days.empty()) dateOfTotals(model, count, stats.days.back().date);
}

}  // namespace
}  // namespace kdw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kdw;
  fuzz::FuzzHarness harness;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  DayTable table;
  if (readKeptIndex(bytes, table)) checkTaken(table);
  KeptTotals totals;
  if (readKeptTotals(bytes, totals)) checkTotalsTaken(totals);

  // The bytes as the kept index of a small log: a start takes them only when they are its
  // index, and then gives the table of a whole pass.
  const std::string log =
      "01/02/99 10:00:00 [1,ABC] Human call\r\n"
      "02/02/99 11:00:00 [2,ABC] Connect VOICE\r\n";
  require(fuzz::FuzzHarness::writeFile(
              "fuzz.log", reinterpret_cast<const std::uint8_t*>(log.data()), log.size()),
          "the log can be written");
  LogModel& model = harness.log();
  require(model.stream.open("fuzz.log"), "the log can be opened");
  struct stat st {};
  require(::stat("fuzz.log", &st) == 0, "the log is there");
  std::filesystem::create_directories("cache");
  ::chmod("cache", 0700);
  char name[96];
  std::snprintf(name, sizeof name, "cache/log-%llx-%llx.kdw2idx",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  require(fuzz::FuzzHarness::writeFile(name, data, size), "the kept index can be written");
  if (loadKeptIndex(model, "cache"))
    refreshDayIndex(model);
  else
    buildDayIndex(model);
  require(test::tableText(model.days, model.days.count) ==
              test::tableText(test::referenceDayIndex("fuzz.log")),
          "the table of a whole pass");
  keepIndex(model, "cache");
  countOverTotals(model, "cache", name, bytes);
  return 0;
}
