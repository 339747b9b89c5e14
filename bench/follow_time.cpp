// kdw2-follow-time: what following a log costs, on a copy of a large log.
//
//   kdw2-follow-time f9 LOG [ROUNDS]           F9 after one call was appended, beside a whole pass
//   kdw2-follow-time idle LOG [SECONDS]        follow mode on a log that nobody writes
//   kdw2-follow-time appends LOG [SECONDS] [RATE]   follow mode while a writer appends RATE
//                                              calls a second (100 by default)
//
// LOG is copied into a directory of its own in $TMPDIR first and the copy grows; LOG itself is
// never written. The calls carry the date of the log's last day, so that they extend it. "idle" and
// "appends" wait as the main screen's key wait does (on the follower's descriptor and time) and, on
// every change, take it in and load the last day's sessions, as the list's reload does; they print
// the wake-ups and take-ins a second and the main thread's processor time.
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/log_follower.h"
#include "bench_model.h"
#include "log/day_index.h"
#include "log/log_messages.h"
#include "log/log_stream.h"
#include "log/session_loader.h"
#include "log/session_table.h"

namespace {

using Clock = std::chrono::steady_clock;

void quiet(std::string_view) {}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One incoming call of five lines on `date`.
std::string oneCall(const std::string& date, int n) {
  std::string text;
  for (const char* message :
       {"Incoming call: CONNECT 33600/V34", "Session with 2:5020/9 Bench", "System: Bench BBS",
        "Mailer: Orvex 1.0", "Done, 2:5020/9, 00:01:10, 2/1, 1234/56"}) {
    char line[160];
    std::snprintf(line, sizeof line, "%s 23:%02d:%02d [1,ABC] %s\r\n", date.c_str(), n / 60 % 60,
                  n % 60, message);
    text += line;
  }
  return text;
}

void append(const std::string& path, const std::string& bytes) {
  std::FILE* mailer = std::fopen(path.c_str(), "ab");
  if (!mailer) return;
  std::fwrite(bytes.data(), 1, bytes.size(), mailer);
  std::fclose(mailer);
}

double threadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int f9(const std::string& copy, int rounds) {
  const std::string date =
      kdw::bench::benchModel().days[kdw::bench::benchModel().days.count - 1].date;
  std::vector<double> whole, appended, withReload;
  kdw::SessionLoadState loaded;
  for (int r = 0; r < 3; ++r) {
    const auto start = Clock::now();
    buildDayIndex(kdw::bench::benchModel());
    whole.push_back(secondsSince(start));
  }
  for (int r = 0; r < rounds; ++r) {
    append(copy, oneCall(date, r));
    const auto start = Clock::now();
    kdw::refreshDayIndex(kdw::bench::benchModel());
    appended.push_back(secondsSince(start));
    // F9 as the user sees it: the shown day's sessions loaded again too.
    loadSessions(kdw::bench::benchModel(), loaded, date.c_str(), '0');
    withReload.push_back(secondsSince(start));
  }
  std::sort(whole.begin(), whole.end());
  std::sort(appended.begin(), appended.end());
  std::sort(withReload.begin(), withReload.end());
  std::printf("whole pass: best %.1f ms, median %.1f ms\n", whole.front() * 1e3,
              whole[whole.size() / 2] * 1e3);
  std::printf(
      "F9 after one call appended (%d rounds): best %.3f ms, median %.3f ms, worst %.3f ms\n",
      rounds, appended.front() * 1e3, appended[appended.size() / 2] * 1e3, appended.back() * 1e3);
  std::printf("the same with the last day's sessions loaded again: best %.3f ms, median %.3f ms\n",
              withReload.front() * 1e3, withReload[withReload.size() / 2] * 1e3);
  std::printf("days %u, last day %s with %d sessions listed\n", kdw::bench::benchModel().days.count,
              date.c_str(), loaded.loadedCount);
  return 0;
}

int follow(const std::string& copy, double seconds, int rate) {
  const std::string date =
      kdw::bench::benchModel().days[kdw::bench::benchModel().days.count - 1].date;
  kdw::LogFollower follower(kdw::bench::benchModel());
  follower.start();
  std::atomic<bool> writing = rate > 0;
  std::atomic<long> calls = 0;
  std::thread writer([&] {
    for (int n = 0; writing; ++n) {
      append(copy, oneCall(date, n));
      ++calls;
      std::this_thread::sleep_for(std::chrono::microseconds(1000000 / std::max(rate, 1)));
    }
  });
  long wakes = 0, takeIns = 0;
  kdw::SessionLoadState loaded;
  const double cpuBefore = threadCpuSeconds();
  const auto start = Clock::now();
  for (double left = seconds; left > 0; left = seconds - secondsSince(start)) {
    const kdw::KeyWake wake = follower.wake();
    int limit = int(left * 1000) + 1;
    if (wake.timeoutMs >= 0) limit = std::min(limit, wake.timeoutMs);
    pollfd descriptor{wake.fd, POLLIN, 0};
    const int ready = poll(&descriptor, wake.fd < 0 ? 0 : 1, limit);
    // The end of the measured time is no wake-up.
    if (ready == 0 && wake.timeoutMs < 0) continue;
    ++wakes;
    if (follower.takeIn() == kdw::LogFollower::Change::None) continue;
    ++takeIns;
    loadSessions(kdw::bench::benchModel(), loaded, date.c_str(), '0');
  }
  const double elapsed = secondsSince(start);
  const double cpu = threadCpuSeconds() - cpuBefore;
  writing = false;
  writer.join();
  std::printf(
      "%s (%.1f calls/s written), %.1f s: %.1f wake-ups/s, %.1f take-ins/s, main thread %.1f ms of "
      "CPU a second "
      "(%.2f%% of a core), %d sessions on the last day\n",
      rate > 0 ? (std::to_string(rate) + " appends/s").c_str() : "idle", double(calls) / elapsed,
      elapsed, double(wakes) / elapsed, double(takeIns) / elapsed, cpu / elapsed * 1e3,
      cpu / elapsed * 100, loaded.loadedCount);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc >= 3 ? argv[1] : "";
  if (mode != "f9" && mode != "idle" && mode != "appends") {
    std::fputs("Usage: kdw2-follow-time f9|idle|appends LOG [ROUNDS|SECONDS] [RATE]\n", stderr);
    return 2;
  }
  // A directory of its own, as a mailer's log has: other files' events would wake the watch.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kdw-follow-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("kdw2-follow-time: mkdtemp");
    return 1;
  }
  const std::filesystem::path directory = pattern;
  const std::filesystem::path copy = directory / "orvex.log";
  std::error_code error;
  std::filesystem::copy_file(argv[2], copy, error);
  if (error || !kdw::bench::benchModel().stream.open(copy.c_str())) {
    std::fprintf(stderr, "kdw2-follow-time: cannot copy \"%s\" to %s\n", argv[2], copy.c_str());
    std::filesystem::remove_all(directory, error);
    return 1;
  }
  kdw::setLogMessageSink(quiet);
  buildDayIndex(kdw::bench::benchModel());
  int status = 1;
  if (kdw::bench::benchModel().days.count == 0) {
    std::fputs("kdw2-follow-time: the log holds no day\n", stderr);
  } else if (mode == "f9") {
    status = f9(copy, argc > 3 ? std::max(1, std::atoi(argv[3])) : 200);
  } else {
    const double seconds = argc > 3 ? std::max(0.5, std::atof(argv[3])) : 5;
    status = follow(copy, seconds, mode == "idle" ? 0 : argc > 4 ? std::atoi(argv[4]) : 100);
  }
  kdw::bench::benchModel().stream.close();
  std::filesystem::remove_all(directory, error);
  return status;
}
