// Start-up indexing of a log of 799 days of 2000 lines, beside a bare read of
// every line through the same stream: what the keyword search adds to the read.
// bench/index_vs_grep.sh sets both beside grep -c -F of the same five words.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

#include "bench_log.h"
#include "bench_model.h"
#include "log/day_index.h"
#include "log/log_messages.h"
#include "log/log_stream.h"

namespace kdw::bench {
namespace {

void quiet(std::string_view) {}

// Opens the log as start-up does (its buffer included); false skips the benchmark.
bool openBenchLog(benchmark::State& state) {
  const std::string path = benchLog();
  if (path.empty() || !kdw::bench::benchModel().stream.open(path.c_str())) {
    state.SkipWithError("no benchmark log: set KDW_BENCH_LOG or build kdw2-sample-log");
    return false;
  }
  setLogMessageSink(quiet);
  return true;
}

std::int64_t fileSize() {
  std::fseek(kdw::bench::benchModel().stream.get(), 0, SEEK_END);
  return std::int64_t(ftello(kdw::bench::benchModel().stream.get()));
}

void BM_BareRead(benchmark::State& state) {
  if (!openBenchLog(state)) return;
  char line[1024];
  std::int64_t lines = 0;
  for (auto _ : state) {
    std::fseek(kdw::bench::benchModel().stream.get(), 0, SEEK_SET);
    while (std::fgets(line, sizeof line, kdw::bench::benchModel().stream.get())) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(fileSize() * state.iterations());
  state.counters["lines"] = double(lines) / double(state.iterations());
  kdw::bench::benchModel().stream.close();
}
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);

void BM_BuildDayIndex(benchmark::State& state) {
  if (!openBenchLog(state)) return;
  std::uint32_t days = 0;
  for (auto _ : state) {
    days = buildDayIndex(kdw::bench::benchModel());
    benchmark::DoNotOptimize(days);
  }
  state.SetBytesProcessed(fileSize() * state.iterations());
  state.counters["days"] = days;
  kdw::bench::benchModel().stream.close();
  setLogMessageSink(nullptr);
}
BENCHMARK(BM_BuildDayIndex)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kdw::bench

BENCHMARK_MAIN();
