// Old and rotated logs: a day's load and a session report on the benchmarks' log (799 days of
// 2000 lines, 89 MB) read three ways, side by side in one run:
//
//   plain     the log itself
//   gzip      LOG.gz (`gzip -6`), one archive
//   rotated   LOG.rotated/: the log cut at line boundaries into five files as logrotate's
//             compress and delaycompress leave them (orvex.log, orvex.log.1 and orvex.log.2.gz
//             to orvex.log.4.gz), opened as one history
//
// bench/history.sh makes the archive and the rotated files beside the log it names in
// KDW_BENCH_LOG; where one is missing, its cases are skipped.
//
//   BM_LoadDay/LOG/DAY/FROM     loadSessionsOfDay(DAY), all lines
//   BM_Report/LOG/DAY/FROM      writeSessionReport of the longest incoming or outgoing call of
//                               DAY, with DAY loaded (as Enter on the list writes it)
//
// DAY: the day in the middle of the index (record count / 2) or the last one. FROM: where the
// log was last read before each timed call, untimed: "near", just past the day (the start of
// the next day, or the log's last block for the last day: where Left from the next day, or the
// index pass, leaves a decoder); "far", the third block of the file that holds the day, so
// that an archive's decoder must enter it again at an access point.
//
//   history_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_log.h"
#include "log/day_index.h"
#include "log/joined_source.h"
#include "log/log_messages.h"
#include "log/log_model.h"
#include "log/log_source.h"
#include "log/session_loader.h"
#include "views/report_view.h"

namespace kdw::bench {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

void quiet(std::string_view) {}

// The files of one way of reading the log; empty when they are not there.
std::vector<std::string> filesOf(const std::string& kind) {
  const std::string log = benchLog();
  if (log.empty()) return {};
  struct stat st {};
  if (kind == "plain") return {log};
  if (kind == "gzip") {
    const std::string archive = log + ".gz";
    return stat(archive.c_str(), &st) == 0 ? std::vector<std::string>{archive}
                                           : std::vector<std::string>{};
  }
  const std::string folder = log + ".rotated";
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::string_view(entry->d_name).starts_with("orvex.log"))
        files.push_back(folder + "/" + entry->d_name);
    }
    closedir(dir);
  }
  // Named in an order that is not the date order, as a shell's glob would name them.
  std::sort(files.begin(), files.end());
  return files.size() == 5 ? files : std::vector<std::string>{};
}

// The model of one way of reading the log, opened and indexed once; nullptr without its files.
LogModel* modelOf(const std::string& kind) {
  static std::map<std::string, std::unique_ptr<LogModel>> models;
  auto [place, fresh] = models.try_emplace(kind);
  if (fresh) {
    const std::vector<std::string> files = filesOf(kind);
    auto model = std::make_unique<LogModel>();
    if (!files.empty() && model->stream.open(files)) {
      setLogMessageSink(quiet);
      buildDayIndex(*model);
      setLogMessageSink(nullptr);
      if (model->days.count > 1) place->second = std::move(model);
    }
  }
  return place->second.get();
}

// 64 KiB read at `at`, asked again while the source says so: the decoder is left there.
void readAt(LogSource& source, FileOffset at) {
  std::vector<char> block(kBlock);
  SourceRead got;
  do {
    got = source.read(at, block.data(), block.size());
  } while (got.again);
}

struct Case {
  LogModel* log = nullptr;
  std::uint32_t day = 0;
  FileOffset from = 0;  // where the log is read before each timed call
};

Case caseOf(benchmark::State& state, const std::string& kind, bool last, bool far) {
  Case c;
  c.log = modelOf(kind);
  if (!c.log) {
    state.SkipWithError("no log files: run bench/history.sh, which makes them");
    return c;
  }
  const DayTable& days = c.log->days;
  const std::uint32_t middle = days.count / 2;
  c.day = last ? days.count - 1 : middle;
  if (far) {
    // Each file of a history has a decoder of its own: a read in another file leaves the
    // day's decoder where it was.
    const auto* joined = dynamic_cast<const JoinedSource*>(c.log->stream.source());
    // Two blocks in: an archive answers a read of its first 4 KiB from the bytes it keeps of
    // them, without moving its decoder.
    c.from = 2 * FileOffset(kBlock) +
             (joined ? joined->partStart(joined->partAt(days[c.day].offset)).value_or(0) : 0);
  } else if (last) {
    c.from = std::max<FileOffset>(0, c.log->stream.source()->size().bytes - FileOffset(kBlock));
  } else {
    c.from = days[c.day + 1].offset;
  }
  return c;
}

using Clock = std::chrono::steady_clock;

void BM_LoadDay(benchmark::State& state, std::string kind, bool last, bool far) {
  const Case c = caseOf(state, kind, last, far);
  if (!c.log) return;
  SessionLoadState load;
  for (auto _ : state) {
    readAt(*c.log->stream.source(), c.from);
    const auto start = Clock::now();
    loadSessionsOfDay(*c.log, load, c.day, '0');
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (load.readError != 0) state.SkipWithError("the load ended on a read error");
  state.counters["sessions"] = load.loadedCount;
  state.counters["lines"] = double(load.day.lineCount);
}

void BM_Report(benchmark::State& state, std::string kind, bool last, bool far) {
  const Case c = caseOf(state, kind, last, far);
  if (!c.log) return;
  SessionLoadState load;
  loadSessionsOfDay(*c.log, load, c.day, '0');
  // The call whose lines span the most bytes: the report that reads the most.
  std::size_t longest = 0;
  FileOffset span = -1;
  for (std::size_t i = 0; i < std::size_t(load.loadedCount); ++i) {
    const SessionRecord& record = c.log->sessions[i];
    if (record.kind != SessionKind::Incoming && record.kind != SessionKind::Outgoing) continue;
    if (record.endOffset - record.startOffset > span) {
      span = record.endOffset - record.startOffset;
      longest = i;
    }
  }
  if (span < 0) return state.SkipWithError("the day holds no call to report");
  std::FILE* out = std::fopen("/dev/null", "w");
  if (!out) return state.SkipWithError("cannot open /dev/null");
  for (auto _ : state) {
    readAt(*c.log->stream.source(), c.from);
    const auto start = Clock::now();
    writeSessionReport(out, c.log->stream, c.log->sessions[longest]);
    std::fflush(out);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::fclose(out);
  state.counters["session_bytes"] = double(span);
}

}  // namespace
}  // namespace kdw::bench

int main(int argc, char** argv) {
  using namespace kdw::bench;
  for (const char* kind : {"plain", "gzip", "rotated"}) {
    for (const bool last : {false, true}) {
      for (const bool far : {false, true}) {
        const std::string name =
            std::string(kind) + (last ? "/last" : "/middle") + (far ? "/far" : "/near");
        benchmark::RegisterBenchmark(("BM_LoadDay/" + name).c_str(), BM_LoadDay, kind, last, far)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("BM_Report/" + name).c_str(), BM_Report, kind, last, far)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
