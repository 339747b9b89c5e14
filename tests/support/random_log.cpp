#include "support/random_log.h"

#include <cstdio>
#include <random>
#include <string_view>

#include "support/log_lines.h"

namespace kdw::test {
namespace {

constexpr std::string_view kMessages[] = {
    "Event started",
    "Incoming call: CONNECT 33600",
    "Outgoing call: CONNECT 9600",
    "Session with 2:5020/1 Node",
    "Done, 2:5020/1, 00:01:02, 1/2, 100/200",
    "Human call",
    "Connect VOICE",
    "Connect OTHER",
    "Connect VOICE and Human call and Done, all three",
    "DoDone, HHuman call ConConnect OTHER",
    "Don Hum Conn: near misses only",
    "Carrier lost",
    "HR file.zip 1234 bytes",
    "Stat: idle",
};

}  // namespace

std::string randomLog(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  const auto chance = [&](int percent) { return int(random() % 100) < percent; };
  const auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
  std::string log;
  int day = 1;
  char date[16];
  char time[16];
  while (log.size() < size) {
    if (chance(8)) {
      ++day;
    } else if (chance(1) && day > 3) {
      day -= 1 + int(pick(3));  // a clock set back: a date comes back
    }
    std::snprintf(date, sizeof date, "%02d/%02d/99", day % 28 + 1, day / 28 % 12 + 1);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", int(pick(24)), int(pick(60)), int(pick(60)));
    const char digit = "0123456789x"[pick(11)];
    std::string message(kMessages[pick(std::size(kMessages))]);
    const std::string_view end = chance(80) ? "\r\n" : chance(70) ? "\n" : "\r";
    const int kind = int(pick(100));
    if (kind < 70) {
      log += logLine(date, time, digit, message, end);
    } else if (kind < 75) {
      log += chance(50) ? "\r\n" : "\n";
    } else if (kind < 80) {
      // Junk: any bytes, the line's end bytes and NUL among them.
      for (std::size_t n = pick(120); n > 0; --n) {
        log += chance(30) ? "\n\r\0\x1b "[pick(5)] : char(random());
      }
    } else if (kind < 85) {
      // Long: the cut of a first line (254), of a further line (1023) or far beyond, and a
      // session word somewhere about there.
      const std::size_t lengths[] = {253, 254, 255, 1022, 1023, 1024, 1025, 3000};
      std::string filler(lengths[pick(std::size(lengths))] - pick(2) * pick(30), 'x');
      const std::size_t at = pick(filler.size());
      filler.replace(at, std::min(message.size(), filler.size() - at), message);
      log += std::string(date) + " " + filler + std::string(end);
    } else if (kind < 90) {
      // A NUL before or after the message.
      message.insert(pick(message.size() + 1), 1, '\0');
      log += logLine(date, time, digit, message, end);
    } else if (kind < 95) {
      // The date away from byte 0, or cut short.
      log += chance(50) ? "later " + std::string(date) + " " + message + std::string(end)
                        : std::string(date, 5) + " " + message + std::string(end);
    } else {
      log += logLine(date, time, digit, message, "");  // runs into the next line
    }
  }
  if (random() % 2) log.resize(size);  // at times the last line has no line end
  return log;
}

}  // namespace kdw::test
