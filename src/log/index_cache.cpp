#include "log/index_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "log/kept_file.h"
#include "log/kept_sources.h"
#include "log/kept_totals.h"
#include "log/log_date.h"
#include "log/log_line.h"
#include "log/log_source.h"

namespace kdw {
namespace {

constexpr char kMagic[8] = {'K', 'D', 'W', '2', 'I', 'D', 'X', '\n'};
// A new layout of the file is a new version: a kept index of another is no index at all.
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kMostKnownBytes = 4096;
// The bytes of a day's first line that are looked at for its date.
constexpr std::size_t kDateLook = 64;
using kept::bytesAt;
using kept::checksum;
using kept::kPrefix;
using kept::kSuffix;
using kept::openFolder;
using kept::Reader;
using kept::readKept;
using kept::removeLeastRecent;
using kept::Writer;

std::int64_t mtimeOf(const struct stat& st) {
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void putRecord(Writer& w, const DayRecord& r) {
  w.put(r.lineUsed);
  w.put(r.date);
  w.put(r.offset);
  w.put(r.lineCount);
  w.put(r.sessionCount);
}

// A record that holds together on its own: flags of 0 or 1, a date ended inside its field.
bool getRecord(Reader& r, DayRecord& day) {
  if (!r.get(day.lineUsed) || !r.get(day.date) || !r.get(day.offset) || !r.get(day.lineCount) ||
      !r.get(day.sessionCount))
    return false;
  for (const std::uint8_t f : day.lineUsed)
    if (f > 1) return false;
  return std::memchr(day.date, '\0', sizeof day.date) != nullptr && day.offset >= 0 &&
         day.sessionCount <= 4ull * day.lineCount;
}

bool readEnd(Reader& r, IndexEnd& end) {
  std::uint8_t continues = 0;
  if (!r.get(end.device) || !r.get(end.inode) || !r.get(end.size) || !r.get(end.resumeAt) ||
      !r.get(end.days) || !r.get(continues) || !getRecord(r, end.lastDay) ||
      !r.bytes(end.head, kMostKnownBytes) || !r.bytes(end.tail, kMostKnownBytes))
    return false;
  end.continues = continues == 1;
  end.valid = true;
  end.fileSize = end.size;  // a plain log's size is its file's; the other logs set theirs
  return continues <= 1 && end.size >= 0 && end.resumeAt >= 0 && end.resumeAt <= end.size &&
         end.days <= kMaxDays && FileOffset(end.head.size()) <= end.size &&
         FileOffset(end.tail.size()) <= end.size;
}

// Days one after another from the log's start, within what was read.
bool recordsHoldTogether(const DayTable& days, FileOffset size) {
  for (std::uint32_t i = 0; i < days.count; ++i) {
    const DayRecord& d = days[i];
    if (d.lineCount == 0 || d.offset >= size) return false;
    if (i == 0 ? d.offset != 0 : d.offset <= days[i - 1].offset) return false;
  }
  return days.count == 0 || days.indexEnd().days == days.count ||
         days.indexEnd().days + 1 == days.count;
}

std::string fileName(const IndexEnd& end) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%llx-%llx%s", kPrefix,
                static_cast<unsigned long long>(end.device),
                static_cast<unsigned long long>(end.inode), kSuffix);
  return name;
}

}  // namespace

bool datesInPlace(const DayTable& days, LogSource& source, FileOffset from, FileOffset to) {
  for (std::uint32_t i = 0; i < days.count; ++i) {
    const DayRecord& d = days[i];
    if (d.offset < from || d.offset >= to) continue;
    // The line feed before the day is looked at too, where it lies in what is read.
    const bool after = d.offset > from;
    const std::string look = bytesOf(source, d.offset - (after ? 1 : 0), kDateLook + 1);
    if (after && (look.empty() || look[0] != '\n')) return false;
    std::string_view line(look);
    if (after) line.remove_prefix(1);
    line = line.substr(0, line.find('\n'));
    // A day of another form names itself by its first line's first token.
    if (isLogDate(d.date) ? lineDate(line) != d.date : i != 0) return false;
  }
  return true;
}

std::optional<std::string> indexCacheFolder() {
  const char* off = std::getenv("KDW2_CACHE");
  if (off && std::string_view(off) == "off") return std::nullopt;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is to be ignored, as the convention says.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/kdw2";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/kdw2";
  return std::nullopt;
}

std::string keptIndexBytes(const DayTable& days, std::int64_t mtimeNs, std::string_view totals) {
  Writer w;
  w.put(kMagic);
  w.put(kVersion);
  w.put(mtimeNs);
  const IndexEnd& end = days.indexEnd();
  w.put(end.device);
  w.put(end.inode);
  w.put(end.size);
  w.put(end.resumeAt);
  w.put(end.days);
  w.put(std::uint8_t(end.continues ? 1 : 0));
  putRecord(w, end.lastDay);
  w.bytes(end.head);
  w.bytes(end.tail);
  w.put(days.count);
  for (std::uint32_t i = 0; i < days.count; ++i) putRecord(w, days[i]);
  // The call totals' own section, read and written by their own code.
  w.bytes(totals);
  return w.take();
}

bool readKeptIndex(std::string_view bytes, DayTable& days, std::int64_t* mtimeNs,
                   std::string* totals) {
  constexpr std::size_t kSum = sizeof(std::uint64_t);
  if (bytes.size() < sizeof kMagic + kSum) return false;
  std::uint64_t sum = 0;
  std::memcpy(&sum, bytes.data() + bytes.size() - kSum, kSum);
  const std::string_view body = bytes.substr(0, bytes.size() - kSum);
  if (checksum(body) != sum) return false;
  Reader r(body);
  char magic[sizeof kMagic];
  std::uint32_t version = 0;
  std::int64_t mtime = 0;
  if (!r.get(magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !r.get(version) ||
      version != kVersion || !r.get(mtime))
    return false;
  if (mtimeNs) *mtimeNs = mtime;
  DayTable table;
  IndexEnd end;
  std::uint32_t count = 0;
  if (!readEnd(r, end) || !r.get(count) || count > kMaxDays) return false;
  for (std::uint32_t i = 0; i < count; ++i)
    if (!getRecord(r, table.grownTo(i))) return false;
  std::string section;
  if (!r.bytes(section, bytes.size()) || !r.atEnd()) return false;
  table.grownTo(count) = DayRecord{};
  table.count = count;
  table.indexEnd() = std::move(end);
  if (!recordsHoldTogether(table, table.indexEnd().size)) return false;
  table.linkRuns();
  days = std::move(table);
  if (totals) *totals = std::move(section);
  return true;
}

bool loadKeptIndex(LogModel& log, const std::string& folder) {
  const int fd = log.stream.fd();
  // An archive or several files: kept with what tells their files again.
  if (fd < 0) return loadKeptSources(log, folder);
  struct stat file {};
  if (::fstat(fd, &file) != 0) return false;
  const int dir = openFolder(folder, false);
  if (dir < 0) return false;
  IndexEnd probe;
  probe.device = file.st_dev;
  probe.inode = file.st_ino;
  const std::string bytes = readKept(dir, fileName(probe));
  ::close(dir);
  DayTable table;
  std::int64_t mtime = 0;
  std::string section;
  if (bytes.empty() || !readKeptIndex(bytes, table, &mtime, &section)) return false;
  const IndexEnd& end = table.indexEnd();
  // The same file, no shorter, its first and last bytes and its days where they were; of the
  // same size, not written since (in place, as the same size would hide).
  if (end.device != std::uint64_t(file.st_dev) || end.inode != std::uint64_t(file.st_ino) ||
      end.size > file.st_size ||
      (end.size == file.st_size && mtime != 0 && mtime != mtimeOf(file)) ||
      bytesAt(fd, 0, end.head.size()) != end.head ||
      bytesAt(fd, end.size - FileOffset(end.tail.size()), end.tail.size()) != end.tail ||
      !datesInPlace(table, *log.stream.source(), 0, end.size))
    return false;
  // Totals that do not hold together are no totals: the first count reads the log whole.
  KeptTotals totals;
  if (!readKeptTotals(section, totals) || totals.runs.size() > table.count) totals = KeptTotals{};
  log.days = std::move(table);
  log.totals = std::move(totals);
  return true;
}

void keepIndex(const LogModel& log, const std::string& folder) {
  const IndexEnd& end = log.days.indexEnd();
  if (!end.valid || end.readError != 0 || log.days.count == 0) return;
  if (log.stream.fd() < 0) return keepSources(log, folder);
  // The time of the last write, where the file is still as long as the pass read it.
  struct stat file {};
  const bool same = log.stream.fd() >= 0 && ::fstat(log.stream.fd(), &file) == 0 &&
                    file.st_dev == end.device && file.st_ino == end.inode &&
                    file.st_size == end.size;
  const int dir = openFolder(folder, true);
  if (dir < 0) return;
  const std::string bytes =
      keptIndexBytes(log.days, same ? mtimeOf(file) : 0, keptTotalsBytes(log.totals, end));
  if (kept::writeKept(dir, fileName(end), bytes)) removeLeastRecent(dir);
  ::close(dir);
}

}  // namespace kdw
