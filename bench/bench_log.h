// The log a benchmark reads: the file named by KDW_BENCH_LOG, or one that the
// sample-log generator writes into /tmp once and later runs reuse.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kdw::bench {

// Days and lines a day of the generated log: the largest index the table holds.
inline constexpr int kBenchDays = 799;
inline constexpr int kBenchLinesPerDay = 2000;

// The log's path, or an empty string when it can be neither found nor made.
inline std::string benchLog() {
  if (const char* named = std::getenv("KDW_BENCH_LOG"); named && *named) return named;
  const std::string path = "/tmp/kdw-bench-" + std::to_string(kBenchDays) + "x" +
                           std::to_string(kBenchLinesPerDay) + ".log";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  // A fixed end date and seed, so that every run measures the same bytes.
  // Written aside and renamed, so that a run broken off leaves no half log to be reused.
  const std::string partial = path + ".part";
  const std::string command = std::string("'") + KDW_SAMPLE_LOG_GENERATOR + "' --days " +
                              std::to_string(kBenchDays) + " --lines " +
                              std::to_string(kBenchLinesPerDay) + " --end 31/12/25 --seed 1 '" +
                              partial + "'";
  if (std::system(command.c_str()) != 0 || std::rename(partial.c_str(), path.c_str()) != 0) {
    return {};
  }
  return path;
}

}  // namespace kdw::bench
