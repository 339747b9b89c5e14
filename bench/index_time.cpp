// kdw2-index-time: one timed pass over a log, for bench/index_vs_grep.sh.
//
//   kdw2-index-time read|lines|index|stats LOG [ROUNDS [THREADS [CHUNK]]]
//
// "read" reads every line through the log stream with fgets of 1024 bytes, as
// the indexer once did, and does nothing else; "lines" reads them through the
// line reader the indexer uses; "index" runs buildDayIndex; "stats" counts the call
// statistics of every day (countLog), over an index built once before the rounds. THREADS caps
// the threads of the index pass (1: the pass on one thread; by default one a usable core, as
// kdw2 runs it), CHUNK the bytes a thread takes at a time (0, the default: chosen from the
// log). Prints the best and the median wall time of ROUNDS passes (1 by default) and the peak
// resident memory of the process.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "bench_model.h"
#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/line_reader.h"
#include "log/log_messages.h"
#include "log/log_stream.h"

namespace {

void quiet(std::string_view) {}

// Every line through the same stream and buffer the indexer uses; returns the line count.
long bareRead() {
  std::FILE* stream = kdw::bench::benchModel().stream.get();
  char line[1024];
  long lines = 0;
  std::fseek(stream, 0, SEEK_SET);
  while (std::fgets(line, sizeof line, stream)) ++lines;
  return lines;
}

// Every line through the line reader, as the indexer reads them; returns the line count.
long readerPass() {
  kdw::LineReader reader(fileno(kdw::bench::benchModel().stream.get()));
  kdw::LineView line;
  long lines = 0;
  reader.seek(0);
  while (reader.next(1024, line)) ++lines;
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc >= 3 ? argv[1] : "";
  if (mode != "read" && mode != "lines" && mode != "index" && mode != "stats") {
    std::fputs("Usage: kdw2-index-time read|lines|index|stats LOG [ROUNDS [THREADS [CHUNK]]]\n",
               stderr);
    return 2;
  }
  const bool index = mode == "index";
  const bool stats = mode == "stats";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  if (argc > 4) {
    kdw::PassThreads threads;
    threads.threads = unsigned(std::max(1, std::atoi(argv[4])));
    if (argc > 5) threads.chunkBytes = std::max(0LL, std::atoll(argv[5]));
    kdw::setPassThreads(threads);
  }
  if (!kdw::bench::benchModel().stream.open(argv[2])) {
    std::fprintf(stderr, "kdw2-index-time: cannot open \"%s\"\n", argv[2]);
    return 1;
  }
  kdw::setLogMessageSink(quiet);
  if (stats) buildDayIndex(kdw::bench::benchModel());
  std::vector<double> seconds;
  long result = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    if (stats) {
      const kdw::LogStats counted = countLog(kdw::bench::benchModel(), 0);
      result = 0;
      for (const kdw::DayTotals& day : counted.days) result += long(day.totals.sessions());
    } else {
      result = index             ? long(buildDayIndex(kdw::bench::benchModel()))
               : mode == "lines" ? readerPass()
                                 : bareRead();
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s: %ld %s, best %.3f s, median %.3f s, peak RSS %ld KiB\n", argv[1], result,
              index   ? "days"
              : stats ? "sessions"
                      : "lines",
              seconds.front(), seconds[seconds.size() / 2], usage.ru_maxrss);
  if (index) {
    unsigned long lines = 0, sessions = 0;
    for (std::uint32_t i = 0; i < std::uint32_t(result); ++i) {
      lines += kdw::bench::benchModel().days[i].lineCount;
      sessions += kdw::bench::benchModel().days[i].sessionCount;
    }
    std::printf("index: %lu counted lines, %lu sessions\n", lines, sessions);
  }
  kdw::bench::benchModel().stream.close();
  return 0;
}
