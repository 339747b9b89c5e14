/*
 * Builds each message whole, control bytes in paths made visible, and flushes standard output
 * first so that earlier output stays ahead of it.
 */
#include "app/open_failure.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/printable_text.h"

namespace kdw {

namespace {

void report(const std::string& path, const char* reason) {
  const std::string line = "kdw2: " + printable(path) + ": " + reason + "\n";
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
}

}  // namespace

void reportOpenFailure(const std::string& path, int error) {
  struct stat st {};
  // stat may overwrite errno, but `error` already holds the open's reason.
  const bool special =
      ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  report(path, special ? "Not a regular file" : std::strerror(error));
}

void reportReadFailure(const std::string& path, int error) { report(path, std::strerror(error)); }

void reportDamage(const std::string& damage) {
  std::string lines;
  for (std::size_t at = 0; at < damage.size();) {
    // Without a further line end, npos is cut to the size: "a\nb" ends at 1, then 3, and `at` = 4
    // stops the loop.
    const std::size_t end = std::min(damage.find('\n', at), damage.size());
    lines += "kdw2: " + printable(damage.substr(at, end - at)) + "\n";
    at = end + 1;
  }
  std::fflush(stdout);
  std::fputs(lines.c_str(), stderr);
}

}  // namespace kdw
