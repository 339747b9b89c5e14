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

#include "log/kept_totals.h"
#include "log/log_date.h"
#include "log/log_line.h"

namespace kdw {
namespace {

constexpr char kMagic[8] = {'K', 'D', 'W', '2', 'I', 'D', 'X', '\n'};
// A new layout of the file is a new version: a kept index of another is no index at all.
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kMostKnownBytes = 4096;
// The bytes of a day's first line that are looked at for its date.
constexpr std::size_t kDateLook = 64;
constexpr char kPrefix[] = "log-";
constexpr char kSuffix[] = ".kdw2idx";

std::int64_t mtimeOf(const struct stat& st) {
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;  // 64-bit FNV-1a
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

class Writer {
 public:
  template <class T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void bytes(std::string_view text) {
    put(std::uint32_t(text.size()));
    out_.append(text);
  }
  std::string take() {
    put(checksum(out_));
    return std::move(out_);
  }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <class T>
  bool get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (in_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, in_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  bool bytes(std::string& text, std::size_t most) {
    std::uint32_t size = 0;
    if (!get(size) || size > most || in_.size() - at_ < size) return false;
    text.assign(in_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool atEnd() const { return at_ == in_.size(); }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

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
  end.fileSize = end.size;  // only a plain log is kept, whose size is its file's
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

std::string bytesAt(int fd, FileOffset at, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, bytes.data() + got, size - got, off_t(at) + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  bytes.resize(got);
  return bytes;
}

// Whether each day begins where the table says: at a line's start, with its date.
bool datesInPlace(const DayTable& days, int fd) {
  for (std::uint32_t i = 0; i < days.count; ++i) {
    const DayRecord& d = days[i];
    const FileOffset from = d.offset == 0 ? 0 : d.offset - 1;
    const std::string look = bytesAt(fd, from, kDateLook + 1);
    if (d.offset > 0 && (look.empty() || look[0] != '\n')) return false;
    std::string_view line(look);
    if (d.offset > 0) line.remove_prefix(1);
    line = line.substr(0, line.find('\n'));
    // A day of another form names itself by its first line's first token.
    if (isLogDate(d.date) ? lineDate(line) != d.date : i != 0) return false;
  }
  return true;
}

std::string fileName(const IndexEnd& end) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%llx-%llx%s", kPrefix,
                static_cast<unsigned long long>(end.device),
                static_cast<unsigned long long>(end.inode), kSuffix);
  return name;
}

// The folder, made where it is missing, opened only when it is a directory of this user's that
// no one else may write: a kept index is read back as trusted input.
int openFolder(const std::string& folder, bool make) {
  if (make) {
    // Its parent (~/.cache) as the user's own would be; the folder itself for the user alone.
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) ::mkdir(folder.substr(0, slash).c_str(), 0755);
    ::mkdir(folder.c_str(), 0700);
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The bytes of a kept index of the folder: a regular file of this user's, of a sane size.
std::string readKept(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  std::string bytes;
  // A day's record takes 38 bytes and its call totals some 30 to 270: a full table of both is
  // some 20 MB.
  constexpr off_t kMostBytes = off_t{32} * 1024 * 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_size <= kMostBytes)
    bytes = bytesAt(fd, 0, std::size_t(st.st_size));
  // Its time of use, by which the folder keeps the most recent.
  if (!bytes.empty()) ::futimens(fd, nullptr);
  ::close(fd);
  return bytes;
}

void removeLeastRecent(int dir) {
  DIR* listing = ::fdopendir(::dup(dir));
  if (!listing) return;
  std::vector<std::pair<std::int64_t, std::string>> kept;
  while (const dirent* e = ::readdir(listing)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    struct stat st {};
    if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    kept.emplace_back(std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                      std::string(name));
  }
  ::closedir(listing);
  if (kept.size() <= kKeptIndexes) return;
  std::sort(kept.begin(), kept.end(), std::greater<>());
  for (std::size_t i = kKeptIndexes; i < kept.size(); ++i)
    ::unlinkat(dir, kept[i].second.c_str(), 0);
}

}  // namespace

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
  struct stat file {};
  if (fd < 0 || ::fstat(fd, &file) != 0) return false;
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
      !datesInPlace(table, fd))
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
  // Only one plain log is kept: an archive or a history reads from its start at each opening.
  if (log.stream.fd() < 0 || !end.valid || end.readError != 0 || log.days.count == 0) return;
  // The time of the last write, where the file is still as long as the pass read it.
  struct stat file {};
  const bool same = log.stream.fd() >= 0 && ::fstat(log.stream.fd(), &file) == 0 &&
                    file.st_dev == end.device && file.st_ino == end.inode &&
                    file.st_size == end.size;
  const int dir = openFolder(folder, true);
  if (dir < 0) return;
  const std::string bytes =
      keptIndexBytes(log.days, same ? mtimeOf(file) : 0, keptTotalsBytes(log.totals, end));
  // A name of this process's own: several kdw2 at once each write their own, and the rename
  // puts a whole file in place.
  static unsigned made = 0;
  char temporary[64];
  std::snprintf(temporary, sizeof temporary, ".new-%ld-%u", long(::getpid()), made++);
  const int fd =
      ::openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  for (std::size_t at = 0; written && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += std::size_t(n);
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (written && ::renameat(dir, temporary, dir, fileName(end).c_str()) == 0)
    removeLeastRecent(dir);
  else if (fd >= 0)
    ::unlinkat(dir, temporary, 0);
  ::close(dir);
}

}  // namespace kdw
