// The pager on lines far longer than a screen: PgUp from the end of a page of
// one 8 MB line (the walk back over every byte of it) beside a bare read of
// those bytes, and a viewer paged with a fixed key script over one 100 MB
// line, on the in-memory console.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/config_reader.h"
#include "bench_model.h"
#include "log/log_stream.h"
#include "screen/memory_console.h"
#include "views/log_view.h"
#include "views/search_watch.h"

namespace kdw::bench {
namespace {

// A file of one line of `megabytes` MB of 'x' and a CR LF, made once in /tmp.
std::string longLineFile(int megabytes) {
  const std::string path = "/tmp/kdw-bench-line-" + std::to_string(megabytes) + "M.txt";
  const long long size = megabytes * 1024LL * 1024LL + 2;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size == size) return path;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return {};
  const std::string chunk(1024 * 1024, 'x');
  for (int i = 0; i < megabytes; ++i) std::fwrite(chunk.data(), 1, chunk.size(), out);
  std::fputs("\r\n", out);
  return std::fclose(out) == 0 ? path : std::string();
}

// A fresh process state on `console`, and the long-line file open as the log,
// through the log stream's own 128-byte buffer as every viewer of the log reads.
std::FILE* openAsLog(benchmark::State& state, MemoryConsole& console, int megabytes) {
  setConsole(&console);
  setDefaultSettings();
  resetSearchHooks();
  const std::string path = longLineFile(megabytes);
  if (path.empty() || !kdw::bench::benchModel().stream.open(path.c_str())) {
    state.SkipWithError("cannot make the long-line file in /tmp");
    return nullptr;
  }
  return kdw::bench::benchModel().stream.get();
}

// Reaches the walk back that PgUp runs.
class Walker : public LogView {
 public:
  void walkBack(std::FILE* f, FileOffset from, std::uint16_t lines) {
    text.attach(f);
    fseeko(f, from, SEEK_SET);
    backLines(lines);
  }
};

void BM_PageUpFromTheEndOfOne8MbLine(benchmark::State& state) {
  MemoryConsole console;
  std::FILE* f = openAsLog(state, console, 8);
  if (!f) return;
  fseeko(f, 0, SEEK_END);
  const FileOffset end = ftello(f);
  Walker pager;
  for (auto _ : state) {
    pager.walkBack(f, end, 40);
    benchmark::DoNotOptimize(ftello(f));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * end);
  kdw::bench::benchModel().stream.close();
  setConsole(nullptr);
}
BENCHMARK(BM_PageUpFromTheEndOfOne8MbLine)->Unit(benchmark::kMillisecond);

// The anchor: a bare read of the same 8 MB in 64 KiB blocks, which the walk back
// must come near.
void BM_BareReadOfOne8MbLine(benchmark::State& state) {
  const std::string path = longLineFile(8);
  const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("cannot make the long-line file in /tmp");
    return;
  }
  std::vector<char> block(64 * 1024);
  std::int64_t total = 0;
  for (auto _ : state) {
    for (off_t at = 0;; at += off_t(block.size())) {
      const ssize_t got = pread(fd, block.data(), block.size(), at);
      if (got <= 0) break;
      total += got;
    }
  }
  state.SetBytesProcessed(total);
  close(fd);
}
BENCHMARK(BM_BareReadOfOne8MbLine)->Unit(benchmark::kMillisecond);

// Opens at the start, pages and steps down, jumps to the end, PgUp back over
// the whole line, then Up, Home and Esc: one iteration is the whole script.
void BM_PagingAViewerOverOne100MbLine(benchmark::State& state) {
  MemoryConsole console;
  std::FILE* f = openAsLog(state, console, 100);
  if (!f) return;
  LogView pager;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 10; ++i) console.typeKeys({"PgDn", "Down"});
    console.typeKeys({"C-PgDn", "PgUp", "Up", "Home", "Esc"});
    state.ResumeTiming();
    pager.view(0, f);
  }
  kdw::bench::benchModel().stream.close();
  setConsole(nullptr);
}
BENCHMARK(BM_PagingAViewerOverOne100MbLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kdw::bench

BENCHMARK_MAIN();
