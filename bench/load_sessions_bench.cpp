// The time to load a day: loadSessions on the busiest day of a log of 799 days
// of 2000 lines, for all lines and for one modem line, beside a bare read of the
// same lines (what the state machine adds), and on a date without a record (the
// table's allocation alone).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

#include "bench_log.h"
#include "bench_model.h"
#include "log/day_index.h"
#include "log/log_messages.h"
#include "log/log_stream.h"
#include "log/session_loader.h"
#include "log/session_table.h"

namespace kdw::bench {
namespace {

void quiet(std::string_view) {}

// Opens and indexes the log once; returns the index of the day with the most
// sessions, or -1 (and skips the benchmark) when there is no log.
int busiestDay(benchmark::State& state) {
  static int busiest = -2;
  if (busiest == -2) {
    busiest = -1;
    const std::string path = benchLog();
    if (!path.empty() && kdw::bench::benchModel().stream.open(path.c_str())) {
      setLogMessageSink(quiet);
      buildDayIndex(kdw::bench::benchModel());
      setLogMessageSink(nullptr);
      for (std::uint32_t i = 0; i < kdw::bench::benchModel().days.count; ++i) {
        if (busiest < 0 || kdw::bench::benchModel().days[i].sessionCount >
                               kdw::bench::benchModel().days[busiest].sessionCount) {
          busiest = int(i);
        }
      }
    }
  }
  if (busiest < 0)
    state.SkipWithError("no benchmark log: set KDW_BENCH_LOG or build kdw2-sample-log");
  return busiest;
}

// The bytes a load reads: from the day's offset to the next record's, near enough.
double dayBytes(int day) {
  const FileOffset end = std::uint32_t(day + 1) < kdw::bench::benchModel().days.count
                             ? kdw::bench::benchModel().days[day + 1].offset
                             : kdw::bench::benchModel().days[day].offset;
  return double(end - kdw::bench::benchModel().days[day].offset);
}

void load(benchmark::State& state, char filter) {
  const int day = busiestDay(state);
  if (day < 0) return;
  const DayRecord& record = kdw::bench::benchModel().days[day];
  SessionLoadState load;
  for (auto _ : state) {
    loadSessions(kdw::bench::benchModel(), load, record.date, filter);
    benchmark::DoNotOptimize(kdw::bench::benchModel().sessions.size());
  }
  state.SetBytesProcessed(std::int64_t(dayBytes(day)) * state.iterations());
  state.counters["lines"] = record.lineCount;
  state.counters["indexed"] = record.sessionCount;
  state.counters["loaded"] = load.loadedCount;
}

void BM_LoadBusiestDay(benchmark::State& state) { load(state, '0'); }
BENCHMARK(BM_LoadBusiestDay)->Unit(benchmark::kMicrosecond);

void BM_LoadBusiestDayOneLine(benchmark::State& state) { load(state, '1'); }
BENCHMARK(BM_LoadBusiestDayOneLine)->Unit(benchmark::kMicrosecond);

// The same lines through the same stream, read and dropped.
void BM_ReadBusiestDay(benchmark::State& state) {
  const int day = busiestDay(state);
  if (day < 0) return;
  const DayRecord& record = kdw::bench::benchModel().days[day];
  char line[1024];
  for (auto _ : state) {
    fseeko(kdw::bench::benchModel().stream.get(), record.offset, SEEK_SET);
    for (std::uint32_t n = 0; n <= record.lineCount &&
                              std::fgets(line, sizeof line, kdw::bench::benchModel().stream.get());
         ++n) {
      benchmark::DoNotOptimize(line);
    }
  }
  state.SetBytesProcessed(std::int64_t(dayBytes(day)) * state.iterations());
}
BENCHMARK(BM_ReadBusiestDay)->Unit(benchmark::kMicrosecond);

void BM_LoadDayWithoutRecord(benchmark::State& state) {
  if (busiestDay(state) < 0) return;
  SessionLoadState load;
  for (auto _ : state) {
    loadSessions(kdw::bench::benchModel(), load, "99/99/99", '0');
    benchmark::DoNotOptimize(kdw::bench::benchModel().sessions.size());
  }
}
BENCHMARK(BM_LoadDayWithoutRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kdw::bench

BENCHMARK_MAIN();
