// kdw2-sample-log: writes a made-up Orvex log for trying kdw2, for the
// end-to-end tests and for the benchmarks.
//
//   kdw2-sample-log [--days N] [--lines M] [--end DD/MM/YY] [--seed S] OUTPUT
//
// N days (14 by default) that end on the given date (today, local time, by
// default); M lines a day exactly, or 60 to 150 when M is not given. Lines end
// in CR LF and follow the mailer's layout: "dd/mm/yy hh:mm:ss [L,TAG] message",
// the modem line digit L at byte 19, the message from byte 26. The same
// arguments give the same bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: small, fast, and the same sequence everywhere (the standard
// distributions are not), so a seed gives the same log on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from lo to hi, both included.
  int range(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }
  bool chance(int percent) { return range(0, 99) < percent; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[next() % N];
  }

 private:
  std::uint64_t state_;
};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian), so
// that stepping over days never meets a DST change or a time zone.
long daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int year, month, day;
};

Civil civilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  return {int(yoe + era * 400) + (m <= 2), m, d};
}

// One remote system as its handshake describes it; a log meets the same few again and again.
struct Node {
  std::string address;
  std::string station;
  std::string sysop;
  std::string phone;
  std::string mailer;
  std::string flags;
  bool password;
};

// Sysop names, some of them in code page 866 as a Russian log has them.
const char* const kSysops[] = {
    "Ivan Petrov",
    "Sergey Orlov",
    "Alex Kuznetsov",
    "\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2",              // Ivan Petrov
    "\x8c\xa8\xe5\xa0\xa8\xab \x91\xae\xaa\xae\xab\xae\xa2",  // Mikhail Sokolov
    "Dmitry Volkov",
    "Oleg Smirnov",
    "Pavel Lebedev",
};
const char* const kStationWords[] = {"North",  "Polar", "Fido", "Night", "Cellar", "Black",
                                     "Silent", "Old",   "Red",  "Grey",  "Iron",   "River"};
const char* const kStationKinds[] = {"Station BBS", "BBS", "Point", "Hub", "Node", "Line"};
const char* const kMailers[] = {
    "Orvex/2 2.01/OS2",  "Orvex/2 2.02/OS2", "Kestrel 3.10/Win32",
    "Tundra 0.9b/Linux", "Ferret 1.33/DOS",  "Orvex/2 1.99b/OS2",
};
const char* const kFlags[] = {"CM,XA,V34,V42B", "XA,V32B,V42B", "CM,XW,V34,V32T",
                              "XA,V42B,ZYX",    "CM,IBN,XA",    "MO,V34"};
const char* const kConnects[] = {
    "CONNECT 33600/ARQ/V34/LAPM/V42BIS",  "CONNECT 31200/ARQ/V34/LAPM/V42BIS",
    "CONNECT 28800/ARQ/V34/LAPM/V42BIS",  "CONNECT 26400/ARQ/V34/LAPM",
    "CONNECT 14400/ARQ/V32B/LAPM/V42BIS", "CONNECT 9600/ARQ/V32/MNP5",
};
const int kConnectSpeeds[] = {33600, 31200, 28800, 26400, 14400, 9600};
const char* const kInFiles[] = {"nodelist.a23", "nodediff.z45", "5020ff01.pkt", "00ab12cd.mo0",
                                "files.zip",    "fileecho.tic", "allfiles.rar", "sn1203.zip"};
const char* const kOutFiles[] = {"0000ff01.pkt", "00ac3301.we1", "nodediff.z46", "pointlst.zip",
                                 "newfiles.txt"};
const char* const kRequests[] = {"FILES", "ALLFILES", "NODELIST", "SN1203.ZIP", "ABOUT"};
// Day 0, 1970-01-01, was a Thursday.
const char* const kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::vector<Node> makeNodes(Random& random) {
  std::vector<Node> nodes;
  for (int i = 0; i < 24; ++i) {
    Node n;
    char text[96];
    std::snprintf(text, sizeof text, "2:50%02d/%d", random.range(0, 99), random.range(1, 9999));
    if (random.chance(25)) {
      const std::size_t len = std::strlen(text);
      std::snprintf(text + len, sizeof text - len, ".%d", random.range(1, 99));
    }
    n.address = text;
    n.station = std::string(random.pick(kStationWords)) + " " + random.pick(kStationKinds);
    n.sysop = random.pick(kSysops);
    std::snprintf(text, sizeof text, "7-%03d-%03d-%04d", random.range(812, 999),
                  random.range(100, 999), random.range(0, 9999));
    n.phone = text;
    n.mailer = random.pick(kMailers);
    n.flags = random.pick(kFlags);
    n.password = random.chance(50);
    nodes.push_back(n);
  }
  return nodes;
}

// A line of the day before its time is known: the modem line, a tag and the message.
struct Entry {
  int modemLine;
  const char* tag;
  std::string message;
  int seconds;         // how long after the line before this one it is written, inside a session
  bool clock = false;  // the remote's clock: the line's own time is added to the message
};

using Block = std::vector<Entry>;

std::string format(const char* fmt, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

Block fillerBlock(Random& random) {
  const int line = random.range(1, 3);
  std::string text;
  const char* tag = "SYS";
  switch (random.range(0, 9)) {
    case 0:
      text = format("Stat: %d mail, %d files in queue", random.range(0, 9), random.range(0, 40));
      break;
    case 1: text = random.chance(50) ? "Event MAIL started" : "Event MAIL ended"; break;
    case 2:
      text = format("REXX: hook %s.cmd done, rc %d", random.chance(50) ? "onmail" : "poll",
                    random.range(0, 2));
      break;
    case 3:
      tag = "MDM";
      text = format("CLIP: 8%03d%07d", random.range(812, 999), random.range(0, 9999999));
      break;
    case 4:
      text = random.chance(50) ? "Execute: tosser.cmd -toss" : "Execute: fsend.cmd outbound";
      break;
    case 5:
      tag = "MDM";
      text = random.chance(60)   ? "Modem reports: RING"
             : random.chance(50) ? "Modem reports: NO CARRIER"
                                 : "Modem reports: BUSY";
      break;
    case 6: text = "Searching... outbound for mail"; break;
    case 7:
      tag = "MDM";
      text = format("Dialing 7-%03d-%03d-%04d", random.range(812, 999), random.range(100, 999),
                    random.range(0, 9999));
      break;
    case 8: text = format("Stat: line %d idle, %d calls today", line, random.range(0, 40)); break;
    default:
      tag = "MDM";
      text = "Modem reports: OK";
      break;
  }
  return {{line, tag, std::move(text), 0}};
}

Block oneLineSession(Random& random) {
  const int line = random.range(1, 3);
  switch (random.range(0, 2)) {
    case 0: return {{line, "MDM", "Human call", 0}};
    case 1: return {{line, "MDM", "Connect VOICE", 0}};
    default: return {{line, "MDM", "Connect OTHER", 0}};
  }
}

// An efficiency value as the report reads it after "CPS ": a percentage of the
// line's speed, above 100 when the modem compressed the data.
int efficiency(Random& random) {
  const int kind = random.range(0, 99);
  if (kind < 8) return random.range(0, 40);
  if (kind < 85) return random.range(70, 105);
  return random.range(106, 250);
}

Block fullSession(Random& random, const std::vector<Node>& nodes, long dayNumber) {
  const int line = random.range(1, 3);
  const Node& node = nodes[random.next() % nodes.size()];
  const bool incoming = random.chance(55);
  const std::size_t connect = random.next() % (sizeof kConnects / sizeof *kConnects);
  const int cpsMax = kConnectSpeeds[connect] / 10;
  Block b;
  auto add = [&](const char* tag, std::string message, int seconds, bool clock = false) {
    b.push_back({line, tag, std::move(message), seconds, clock});
  };
  if (!incoming) add("MDM", format("Calling %s (%s)", node.address.c_str(), node.phone.c_str()), 0);
  add("MDM", std::string(incoming ? "Incoming call: " : "Outgoing call: ") + kConnects[connect],
      incoming ? 0 : random.range(15, 40));
  add("EMS", "Session with " + node.address + " " + node.station, random.range(2, 6));
  add("EMS", "System: " + node.station, 0);
  add("EMS", "Sysop: " + node.sysop, 0);
  add("EMS", "Mailer: " + node.mailer, 0);
  add("EMS", "Phone: " + node.phone, 0);
  const Civil c = civilFromDays(dayNumber);
  add("EMS",
      format("Time: %s, %02d %s %d ", kWeekdays[((dayNumber % 7) + 7) % 7], c.day,
             kMonths[c.month - 1], c.year),
      0, true);
  add("EMS", "Flags: " + node.flags, 0);
  if (node.password) add("EMS", "Password protected", 0);
  const bool hydra = random.chance(60);
  long bytesIn = 0, bytesOut = 0;
  int filesIn = 0, filesOut = 0;
  auto transfer = [&](bool receiving) {
    const char* file = receiving ? random.pick(kInFiles) : random.pick(kOutFiles);
    const int size = random.range(300, 400000);
    const int eff = efficiency(random);
    const int seconds = size / (cpsMax * (eff > 0 ? eff : 1) / 100 + 1) + 1;
    const char* kw = receiving ? (hydra ? "HR" : "ZR") : (hydra ? "HS" : "ZS");
    add("XFR", format("%s %s %d bytes", kw, file, size), 1);
    // The speed in characters a second stands before "CPS", the efficiency after it.
    add("XFR",
        format("%s %d bytes, %d s, %d CPS %d", receiving ? "RE" : "SE", size, seconds,
               size / seconds, eff),
        seconds);
    (receiving ? bytesIn : bytesOut) += size;
    ++(receiving ? filesIn : filesOut);
  };
  if (random.chance(20)) {
    const char* request = random.pick(kRequests);
    add("XFR", std::string(random.chance(50) ? "Searching " : "Freq: req ") + request, 1);
  }
  for (int n = random.range(0, 3); n > 0; --n) transfer(true);
  for (int n = random.range(0, 2); n > 0; --n) transfer(false);
  if (random.chance(8)) add("MDM", "Carrier lost", 1);
  // The length runs from the opening line to the Done line.
  const int last = random.range(3, 12);
  int length = last;
  for (std::size_t i = incoming ? 1 : 2; i < b.size(); ++i) length += b[i].seconds;
  add("EMS",
      format("Done, %s, %02d:%02d:%02d, %d/%d, %ld/%ld", node.address.c_str(), length / 3600,
             length / 60 % 60, length % 60, filesIn, filesOut, bytesIn, bytesOut),
      last);
  return b;
}

struct Options {
  int days = 14;
  int lines = 0;  // 0: 60 to 150 a day
  long endDay = 0;
  std::uint64_t seed = 1;
  const char* output = nullptr;
};

void usage() {
  std::fputs(
      "Usage: kdw2-sample-log [--days N] [--lines M] [--end DD/MM/YY] [--seed S] OUTPUT\n"
      "Writes N days (14) of made-up log ending on DD/MM/YY (today), M lines a day (60-150).\n",
      stderr);
}

bool parseNumber(const char* text, long lo, long hi, long& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  value = v;
  return true;
}

bool parseDate(const char* text, long& dayNumber) {
  int d = 0, m = 0, y = 0;
  char rest = 0;
  if (std::strlen(text) != 8 || std::sscanf(text, "%2d/%2d/%2d%c", &d, &m, &y, &rest) != 3) {
    return false;
  }
  // Two-digit years the way the log writes them: 70 to 99 are 1970 to 1999.
  const int year = y >= 70 ? 1900 + y : 2000 + y;
  if (m < 1 || m > 12 || d < 1) return false;
  if (civilFromDays(daysFromCivil(year, m, d)).day != d) return false;  // 31/02 and the like
  dayNumber = daysFromCivil(year, m, d);
  return true;
}

long today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool parseOptions(int argc, char** argv, Options& o) {
  o.endDay = today();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    long value = 0;
    const bool hasValue = i + 1 < argc;
    if (arg == "--days" && hasValue && parseNumber(argv[i + 1], 1, 100000, value)) {
      o.days = int(value);
      ++i;
    } else if (arg == "--lines" && hasValue && parseNumber(argv[i + 1], 1, 10000000, value)) {
      o.lines = int(value);
      ++i;
    } else if (arg == "--seed" && hasValue && parseNumber(argv[i + 1], 0, 0x7fffffffL, value)) {
      o.seed = std::uint64_t(value);
      ++i;
    } else if (arg == "--end" && hasValue && parseDate(argv[i + 1], value)) {
      o.endDay = value;
      ++i;
    } else if (!arg.starts_with("-") && !o.output) {
      o.output = argv[i];
    } else {
      return false;
    }
  }
  return o.output != nullptr;
}

// Gives the blocks of a day their times: lines inside a block follow each other
// by their own seconds, and the idle time of the day is spread between blocks.
void writeDay(std::string& out, const std::vector<Block>& blocks, const Civil& date,
              Random& random) {
  long busy = 0;
  for (const Block& b : blocks) {
    for (const Entry& e : b) busy += e.seconds;
  }
  const long idle = 86000 - busy;
  const long meanGap = idle > 0 ? idle / long(blocks.size() + 1) : 0;
  long second = random.range(0, int(meanGap < 600 ? meanGap : 600));
  char prefix[64];
  for (const Block& b : blocks) {
    if (meanGap > 0) second += random.range(0, int(2 * meanGap));
    for (const Entry& e : b) {
      second += e.seconds;
      const long s = second < 0 ? 0 : second < 86399 ? second : 86399;
      std::snprintf(prefix, sizeof prefix, "%02d/%02d/%02d %02ld:%02ld:%02ld [%d,%s] ", date.day,
                    date.month, date.year % 100, s / 3600, s / 60 % 60, s % 60, e.modemLine, e.tag);
      out += prefix;
      out += e.message;
      if (e.clock) out.append(prefix + 9, 8);  // the time of the line, "hh:mm:ss"
      out += "\r\n";
    }
  }
}

// The blocks of one day, exactly `lines` lines.
std::vector<Block> planDay(Random& random, const std::vector<Node>& nodes, long dayNumber,
                           int lines) {
  std::vector<Block> blocks;
  int left = lines;
  while (left > 0) {
    Block b;
    const int kind = random.range(0, 99);
    if (kind < 55) {
      b = fillerBlock(random);
    } else if (kind < 62) {
      b = oneLineSession(random);
    } else {
      b = fullSession(random, nodes, dayNumber);
    }
    if (int(b.size()) > left) b = fillerBlock(random);
    left -= int(b.size());
    blocks.push_back(std::move(b));
  }
  return blocks;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, o)) {
    usage();
    return 2;
  }
  std::FILE* file = std::fopen(o.output, "wb");
  if (!file) {
    std::fprintf(stderr, "kdw2-sample-log: cannot write \"%s\": %s\n", o.output,
                 std::strerror(errno));
    return 1;
  }
  Random random(o.seed * 0x2545F4914F6CDD1Dull + 0x1234567);
  const std::vector<Node> nodes = makeNodes(random);
  std::string out;
  bool ok = true;
  for (int i = o.days - 1; i >= 0 && ok; --i) {
    const long dayNumber = o.endDay - i;
    const int lines = o.lines > 0 ? o.lines : random.range(60, 150);
    out.clear();
    writeDay(out, planDay(random, nodes, dayNumber, lines), civilFromDays(dayNumber), random);
    ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "kdw2-sample-log: writing \"%s\" failed\n", o.output);
    return 1;
  }
  return 0;
}
