// The log's sources on the benchmarks' log of 799 days of 2000 lines (89 MB), plain and
// compressed by the distribution's tools (gzip -6, xz -6 -T1, zstd -3, bzip2 -9; made once
// beside the log in /tmp), side by side in one run:
//
//   BM_Tool/F        the format's own tool piped into wc -l (gzip -dc LOG.gz | wc -l), wall time
//   BM_Bsdcat/F      libarchive's raw filters (bsdcat) piped into wc -l, where bsdcat is installed
//   BM_Pass/F        a whole pass through the source in 64 KiB reads counting line feeds, as
//                    the line reader reads; counter rss_kib: the peak resident memory (VmHWM)
//                    of a process of its own that makes the pass
//   BM_DayRead/F     1 MiB read from the start of a day drawn at random (seed 1), after a first
//                    pass; counter points: the access points the archive keeps
//   BM_BombPass/F    a pass over 1 GiB of zeros compressed by the tool in one member (a
//                    decompression bomb, made once in /tmp), with its rss_kib and points
//
//   source_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_log.h"
#include "log/compressed_source.h"
#include "log/open_log_source.h"

namespace kdw::bench {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

struct Format {
  const char* name;
  const char* suffix;
  const char* compressor;  // writes the archive of the file it is given to its output
  const char* tool;        // writes the file an archive holds to its output
};

constexpr Format kFormats[] = {
    {"plain", "", nullptr, "cat"},  // the anchor of a pipe into wc -l
    {"gzip", ".gz", "gzip -6 -c", "gzip -dc"},
    {"xz", ".xz", "xz -6 -T1 -c", "xz -dc"},
    {"zstd", ".zst", "zstd -q -3 -c", "zstd -q -dc"},
    {"bzip2", ".bz2", "bzip2 -9 -c", "bzip2 -dc"},
};

// The archive of the benchmarks' log in `format`, made once; empty when it cannot be made.
std::string archiveOf(const Format& format) {
  const std::string log = benchLog();
  if (log.empty() || !format.compressor) return log;
  const std::string path = log + format.suffix;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  const std::string command = std::string(format.compressor) + " '" + log + "' > '" + path +
                              ".part' && mv '" + path + ".part' '" + path + "'";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

// A decompression bomb in `format`: 1 GiB of zeros in one member, made once in /tmp.
std::string bombOf(const Format& format) {
  if (!format.compressor) return {};
  const std::string path = std::string("/tmp/kdw-bench-bomb-1g") + format.suffix;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  const std::string command = std::string("head -c 1073741824 /dev/zero | ") + format.compressor +
                              " > '" + path + ".part' && mv '" + path + ".part' '" + path + "'";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

bool toolFound(const char* tool) {
  const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// One read, asked again while the source says so.
std::size_t readOnce(LogSource& source, FileOffset at, char* buffer, std::size_t n) {
  SourceRead read;
  do {
    read = source.read(at, buffer, n);
  } while (read.again);
  return read.size;
}

// A whole pass: the line feeds, as wc -l counts them.
long pass(LogSource& source, std::vector<FileOffset>* dayStarts = nullptr) {
  std::vector<char> block(kBlock);
  long lines = 0;
  FileOffset at = 0;
  std::string date, last;
  for (std::size_t got; (got = readOnce(source, at, block.data(), block.size())) > 0;) {
    if (!dayStarts) {
      lines += std::count(block.data(), block.data() + got, '\n');
      at += FileOffset(got);
      continue;
    }
    for (const char* p = block.data(); p < block.data() + got; ++p) {
      if (*p != '\n') continue;
      ++lines;
      // The date of the line after this one, where a day may start.
      const auto next = std::size_t(p - block.data()) + 1;
      if (next + 8 <= got) {
        date.assign(p + 1, 8);
        if (date != last) dayStarts->push_back(at + FileOffset(next));
        last = date;
      }
    }
    at += FileOffset(got);
  }
  return lines;
}

// The peak resident memory of this process since its exec (VmHWM): not the ru_maxrss a
// parent sees, which counts the parent's pages copied into the child before the exec.
long ownPeakKib() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// The peak resident memory of a process of its own that makes one pass over `path`: this
// program again, run with --pass-only, so that no earlier benchmark's heap weighs on it.
long passPeakKib(const std::string& path) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  const std::string command = std::string("'") + self + "' --pass-only '" + path + "'";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  long kib = -1;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
  return pclose(child) == 0 ? kib : -1;
}

void BM_Tool(benchmark::State& state, const Format& format, const char* tool) {
  const std::string path = archiveOf(format);
  if (path.empty() || !toolFound(tool)) return state.SkipWithError("no archive or no tool");
  const std::string command = std::string(tool) + " '" + path + "' | wc -l >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("the tool failed");
  }
}

void BM_Pass(benchmark::State& state, const Format& format) {
  const std::string path = archiveOf(format);
  if (path.empty()) return state.SkipWithError("no archive");
  long lines = 0;
  for (auto _ : state) {
    OpenedSource opened = openLogSource(path);
    if (!opened.source) return state.SkipWithError("cannot open");
    lines = pass(*opened.source);
  }
  state.counters["lines"] = double(lines);
  state.counters["rss_kib"] = double(passPeakKib(path));
}

void BM_BombPass(benchmark::State& state, const Format& format) {
  const std::string path = bombOf(format);
  if (path.empty()) return state.SkipWithError("no bomb");
  for (auto _ : state) {
    OpenedSource opened = openLogSource(path);
    if (!opened.source) return state.SkipWithError("cannot open");
    pass(*opened.source);
    const auto* archive = dynamic_cast<const CompressedSource*>(opened.source.get());
    state.counters["points"] = archive ? double(archive->points().size()) : 0;
  }
  state.counters["rss_kib"] = double(passPeakKib(path));
}

void BM_DayRead(benchmark::State& state, const Format& format) {
  const std::string path = archiveOf(format);
  OpenedSource opened = openLogSource(path);
  if (!opened.source) return state.SkipWithError("no archive");
  std::vector<FileOffset> days{0};
  pass(*opened.source, &days);
  std::mt19937 random(1);
  std::vector<char> block(kBlock);
  for (auto _ : state) {
    FileOffset at = days[random() % days.size()];
    for (std::size_t want = 1 << 20, got; want > 0; want -= got, at += FileOffset(got)) {
      got = readOnce(*opened.source, at, block.data(), std::min(want, block.size()));
      if (got == 0) break;
    }
  }
  const auto* archive = dynamic_cast<const CompressedSource*>(opened.source.get());
  state.counters["days"] = double(days.size());
  state.counters["points"] = archive ? double(archive->points().size()) : 0;
}

}  // namespace
}  // namespace kdw::bench

int main(int argc, char** argv) {
  using namespace kdw::bench;
  if (argc == 3 && std::string_view(argv[1]) == "--pass-only") {
    kdw::OpenedSource opened = kdw::openLogSource(argv[2]);
    if (!opened.source) return 1;
    pass(*opened.source);
    std::printf("%ld\n", ownPeakKib());
    return 0;
  }
  for (const Format& format : kFormats) {
    const std::string name = format.name;
    benchmark::RegisterBenchmark(("BM_Tool/" + name).c_str(), BM_Tool, format, format.tool)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_Bsdcat/" + name).c_str(), BM_Tool, format, "bsdcat")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_Pass/" + name).c_str(), BM_Pass, format)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_DayRead/" + name).c_str(), BM_DayRead, format)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (format.compressor) {
      benchmark::RegisterBenchmark(("BM_BombPass/" + name).c_str(), BM_BombPass, format)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
