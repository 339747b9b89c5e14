// The searches over a log of 799 days of 2000 lines, for a text that is not in it, beside the
// start-up's index pass over the same file: the raw log viewer's search from the first line
// to the end, and the main screen's from the last day back through every day.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string_view>

#include "app/app_state.h"
#include "app/config_reader.h"
#include "app/selected_day.h"
#include "app/session_search.h"
#include "bench_log.h"
#include "bench_model.h"
#include "log/day_index.h"
#include "log/log_messages.h"
#include "log/log_stream.h"
#include "screen/memory_console.h"
#include "views/pager_search.h"
#include "views/search_watch.h"
#include "views/session_list_window.h"

namespace kdw::bench {
namespace {

constexpr char kAbsent[] = "2:9999/9999 Nowhere";

void quiet(std::string_view) {}

// A fresh state on `console`, the log open and indexed; false skips the benchmark.
bool openIndexed(benchmark::State& state, MemoryConsole& console) {
  setConsole(&console);
  setDefaultSettings();
  resetSearchHooks();
  setLogMessageSink(quiet);
  const std::string path = benchLog();
  if (path.empty() || !kdw::bench::benchModel().stream.open(path.c_str())) {
    state.SkipWithError("no benchmark log: set KDW_BENCH_LOG or build kdw2-sample-log");
    return false;
  }
  buildDayIndex(kdw::bench::benchModel());
  return true;
}

FileOffset logSize() {
  fseeko(kdw::bench::benchModel().stream.get(), 0, SEEK_END);
  return ftello(kdw::bench::benchModel().stream.get());
}

void finish() {
  kdw::bench::benchModel().stream.close();
  setLogMessageSink(nullptr);
  setConsole(nullptr);
}

void BM_IndexPass(benchmark::State& state) {
  MemoryConsole console;
  if (!openIndexed(state, console)) return;
  for (auto _ : state) benchmark::DoNotOptimize(buildDayIndex(kdw::bench::benchModel()));
  state.SetBytesProcessed(logSize() * state.iterations());
  finish();
}
BENCHMARK(BM_IndexPass)->Unit(benchmark::kMillisecond);

void BM_ViewerSearchNotFound(benchmark::State& state) {
  MemoryConsole console;
  if (!openIndexed(state, console)) return;
  ViewedText text;
  text.attach(kdw::bench::benchModel().stream.get());
  const FileOffset size = logSize();
  const TextMatch match(kAbsent);
  for (auto _ : state) {
    SearchWatch watch;
    TextHit hit;
    const SearchOutcome outcome = findInText(
        text, size, 0, true, match, 1023, watch, [](FileOffset) {}, hit);
    if (outcome != SearchOutcome::NotFound) state.SkipWithError("the text was found");
  }
  state.SetBytesProcessed(size * state.iterations());
  finish();
}
BENCHMARK(BM_ViewerSearchNotFound)->Unit(benchmark::kMillisecond);

// The log's last day, as the generator ends it: 31/12/25 at noon, local time.
std::time_t lastDay() {
  std::tm t{};
  t.tm_year = 125;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

void BM_MainScreenSearchNotFound(benchmark::State& state) {
  MemoryConsole console;
  if (!openIndexed(state, console)) return;
  const std::time_t start = lastDay();
  SelectedDay day;
  day.set(start);
  const Rect pane{Column(0), Row(0), Column(79), Row(14)};
  LogModel& log = kdw::bench::benchModel();
  SessionListWindow list(pane, log.sessions,
                         [&log](SessionLoadState& s, const char* date, char filter) {
                           loadSessions(log, s, date, filter);
                         });
  list.load(day.text, '0');
  if (!list.hasSessions()) state.SkipWithError("the log's last day has no sessions");
  const char filter = '0';
  SessionSearch search(log, day, list, start, filter, pane);
  for (auto _ : state) {
    for (char c : std::string_view(kAbsent)) console.typeKey({std::uint8_t(c), 0});
    console.typeKeys({"Enter"});
    search.key('/');
    search.afterKey();
  }
  if (std::string_view(day.text) != "31/12/25") state.SkipWithError("the day moved");
  state.SetBytesProcessed(logSize() * state.iterations());
  finish();
}
BENCHMARK(BM_MainScreenSearchNotFound)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kdw::bench

BENCHMARK_MAIN();
