#include "log/kept_sources.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "log/day_index.h"
#include "log/gzip_decoder.h"
#include "log/index_cache.h"
#include "log/joined_source.h"
#include "log/kept_file.h"
#include "log/kept_totals.h"
#include "log/log_messages.h"

namespace kdw {
namespace {

constexpr char kPointsMagic[8] = {'K', 'D', 'W', '2', 'P', 'T', 'S', '\n'};
constexpr char kSourcesMagic[8] = {'K', 'D', 'W', '2', 'S', 'R', 'C', '\n'};
// A new layout of either file is a new version: a file of another is no kept file at all.
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kKnown = KeptPoints::kKnownBytes;
constexpr std::size_t kMostReason = 128;
// Far more files than a command line names: a count beyond it is no kept history.
constexpr std::uint32_t kMostParts = 1 << 16;
// As much as the folder's reader takes of any kept file.
constexpr std::size_t kMostIndexBytes = std::size_t{8} << 20;
// More points than the points' ceiling holds, windows or not, are no kept points; nor more than
// the bytes left could hold, at their fixed fields' size each.
constexpr std::uint32_t kMostPoints = CompressedSource::kPointBytes / sizeof(AccessPoint);
constexpr std::size_t kPointFieldBytes = 8 + 8 + 4 + 8 + 1 + 1 + 4;

// A kept file of this kind and version.
bool headerOf(kept::Reader& r, const char (&kind)[8]) {
  char magic[8];
  std::uint32_t version = 0;
  return r.get(magic) && std::memcmp(magic, kind, sizeof magic) == 0 && r.get(version) &&
         version == kVersion;
}

void putIdentity(kept::Writer& w, const FileIdentity& file) {
  w.put(file.device);
  w.put(file.inode);
  w.put(file.size);
  w.put(file.mtimeNs);
}

bool getIdentity(kept::Reader& r, FileIdentity& file) {
  return r.get(file.device) && r.get(file.inode) && r.get(file.size) && r.get(file.mtimeNs) &&
         file.size >= 0;
}

void putPoint(kept::Writer& w, const AccessPoint& point) {
  w.put(point.out);
  w.put(point.bit);
  w.put(point.check);
  w.put(point.memberOut);
  w.put(point.level);
  w.put(std::uint8_t(point.fresh ? 1 : 0));
  w.bytes({reinterpret_cast<const char*>(point.window.data()), point.window.size()});
}

// A point as its bytes give it; whether it is whole is the source's to judge.
bool getPoint(kept::Reader& r, AccessPoint& point) {
  std::uint8_t fresh = 0;
  if (!r.get(point.out) || !r.get(point.bit) || !r.get(point.check) || !r.get(point.memberOut) ||
      !r.get(point.level) || !r.get(fresh) || fresh > 1)
    return false;
  point.fresh = fresh == 1;
  return r.bytes(point.window, GzipDecoder::kWindow);
}

// The files of the open log, oldest first.
struct Parts {
  LogSource* log = nullptr;
  JoinedSource* join = nullptr;  // nullptr for one archive
  std::vector<LogSource*> files;

  std::vector<FileIdentity> identities() const {
    std::vector<FileIdentity> all;
    for (const LogSource* file : files) all.push_back(file->identity());
    return all;
  }
};

Parts partsOf(LogSource& log) {
  Parts parts{&log, dynamic_cast<JoinedSource*>(&log), {}};
  if (!parts.join) parts.files = {&log};
  for (std::size_t i = 0; parts.join && i < parts.join->partCount(); ++i)
    parts.files.push_back(&parts.join->part(i));
  return parts;
}

// The bytes of kept part i in the log: up to the next one's start, the newest up to the end.
FileOffset lengthOf(const KeptSources& kept, std::size_t i, FileOffset end) {
  return (i + 1 < kept.parts.size() ? kept.parts[i + 1].start : end) - kept.parts[i].start;
}

// Whether a file of `size` bytes takes `length` in the log: a file that ends inside a line is
// followed by a line end of the join's own (where it is, the joins' check says).
bool spans(FileOffset size, FileOffset length) { return length == size || length == size + 1; }

// The archive entered at the points kept of it, which must span `length` bytes of the log.
bool adoptKept(int dir, CompressedSource& archive, FileOffset length) {
  KeptPoints points;
  if (!readKeptPoints(kept::readKept(dir, keptPointsName(archive.identity())), points) ||
      !points.complete || !spans(points.size, length))
    return false;
  return archive.adoptPoints(std::move(points));
}

// Whether a file of the log is still the one kept: an archive the same, its points adopted; a
// plain file the same, the newest one no shorter and, at the same size, not written since.
bool partHolds(int dir, LogSource& file, const KeptPart& kept, FileOffset length, bool newest) {
  const FileIdentity now = file.identity();
  if (now.device != kept.file.device || now.inode != kept.file.inode ||
      file.compressed() != kept.compressed)
    return false;
  if (kept.compressed) {
    auto* archive = dynamic_cast<CompressedSource*>(&file);
    return archive && now == kept.file && adoptKept(dir, *archive, length);
  }
  if (!newest) return now == kept.file && spans(kept.file.size, length);
  if (kept.file.size != length) return false;
  return now.size > length ||
         (now.size == length && (kept.file.mtimeNs == 0 || now.mtimeNs == kept.file.mtimeNs));
}

// Whether the files join where they were kept to; a read at the newest's start passes every
// join before it, which an archive with its points knows the end of at once.
bool joinsInPlace(const Parts& parts, const KeptSources& kept) {
  if (!parts.join) return true;
  bytesOf(*parts.log, kept.parts.back().start, 1);
  for (std::size_t i = 0; i < kept.parts.size(); ++i)
    if (parts.join->partStart(i) != kept.parts[i].start) return false;
  return true;
}

// Whether `bytes`, kept of the log from `at`, are still there where they lie in a plain file.
// Where they lie in an archive they are not read: the archive itself was known again, and its
// bytes would cost a decode from a point.
bool plainBytesMatch(const Parts& parts, const KeptSources& kept, FileOffset end, FileOffset at,
                     std::string_view bytes) {
  for (std::size_t i = 0; i < kept.parts.size(); ++i) {
    const FileOffset from = std::max(at, kept.parts[i].start);
    const FileOffset to =
        std::min(at + FileOffset(bytes.size()), kept.parts[i].start + lengthOf(kept, i, end));
    if (kept.parts[i].compressed || from >= to) continue;
    if (bytesOf(*parts.log, from, std::size_t(to - from)) !=
        bytes.substr(std::size_t(from - at), std::size_t(to - from)))
      return false;
  }
  return true;
}

// Whether the log's bytes stand where the index says: its first and last ones, and of each
// plain file its first ones and the start of each of its days. The days in an archive are not
// read, which would take a pass.
bool bytesInPlace(const Parts& parts, const KeptSources& kept, const DayTable& table) {
  const IndexEnd& end = table.indexEnd();
  if (!plainBytesMatch(parts, kept, end.size, 0, end.head) ||
      !plainBytesMatch(parts, kept, end.size, end.size - FileOffset(end.tail.size()), end.tail))
    return false;
  for (std::size_t i = 0; i < kept.parts.size(); ++i) {
    const KeptPart& part = kept.parts[i];
    if (part.compressed) continue;
    if (!plainBytesMatch(parts, kept, end.size, part.start, part.head) ||
        !datesInPlace(table, *parts.log, part.start, part.start + lengthOf(kept, i, end.size)))
      return false;
  }
  return true;
}

bool loadFrom(int dir, LogModel& log, const Parts& parts) {
  KeptSources kept;
  DayTable table;
  std::string section;
  if (!readKeptSources(kept::readKept(dir, keptSourcesName(parts.identities())), kept) ||
      kept.parts.size() != parts.files.size() ||
      !readKeptIndex(kept.index, table, nullptr, &section))
    return false;
  IndexEnd& end = table.indexEnd();
  const FileIdentity newest = parts.files.back()->identity();
  if (end.device != newest.device || end.inode != newest.inode ||
      end.size < kept.parts.back().start)
    return false;
  for (std::size_t i = 0; i < kept.parts.size(); ++i)
    if (!partHolds(dir, *parts.files[i], kept.parts[i], lengthOf(kept, i, end.size),
                   i + 1 == kept.parts.size()))
      return false;
  if (!joinsInPlace(parts, kept) || !bytesInPlace(parts, kept, table)) return false;
  end.fileSize = kept.parts.back().file.size;
  // Totals that do not hold together are no totals: the first count reads the log whole.
  KeptTotals totals;
  if (!readKeptTotals(section, totals) || totals.runs.size() > table.count) totals = KeptTotals{};
  log.days = std::move(table);
  log.totals = std::move(totals);
  return true;
}

// What tells each file of the log again, as the pass that read it to its end left them;
// nothing when a file changed under the pass or a join is not known.
std::optional<KeptSources> describe(const Parts& parts, const IndexEnd& end) {
  KeptSources kept;
  for (std::size_t i = 0; i < parts.files.size(); ++i) {
    const std::optional<FileOffset> start = parts.join ? parts.join->partStart(i) : 0;
    if (!start) return std::nullopt;
    kept.parts.push_back({parts.files[i]->identity(), parts.files[i]->compressed(), *start, {}});
  }
  const FileIdentity newest = parts.files.back()->identity();
  if (newest.device != end.device || newest.inode != end.inode) return std::nullopt;
  for (std::size_t i = 0; i < kept.parts.size(); ++i) {
    KeptPart& part = kept.parts[i];
    const FileOffset length = lengthOf(kept, i, end.size);
    if (length < 0) return std::nullopt;
    const bool newest = i + 1 == kept.parts.size();
    if (part.compressed) {
      const SourceSize size = parts.files[i]->size();
      if (!size.complete || !(newest ? size.bytes == length : spans(size.bytes, length)))
        return std::nullopt;
      continue;
    }
    if (newest) {
      if (part.file.size < length) return std::nullopt;
      // The newest as far as it was read; its time of last write only when that is all of it.
      if (part.file.size != length) part.file.mtimeNs = 0;
      part.file.size = length;
    } else if (!spans(part.file.size, length)) {
      return std::nullopt;
    }
    part.head = bytesOf(*parts.log, part.start, std::size_t(std::min<FileOffset>(length, kKnown)));
  }
  return kept;
}

std::uint64_t identitiesHash(const std::vector<FileIdentity>& files) {
  std::uint64_t h = kept::checksum({});
  for (const FileIdentity& file : files) {
    h = kept::checksum({reinterpret_cast<const char*>(&file.device), sizeof file.device}, h);
    h = kept::checksum({reinterpret_cast<const char*>(&file.inode), sizeof file.inode}, h);
  }
  return h;
}

}  // namespace

std::string keptPointsName(const FileIdentity& archive) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%llx-%llx.points%s", kept::kPrefix,
                static_cast<unsigned long long>(archive.device),
                static_cast<unsigned long long>(archive.inode), kept::kSuffix);
  return name;
}

std::string keptSourcesName(const std::vector<FileIdentity>& files) {
  char name[96];
  std::snprintf(name, sizeof name, "%sfiles-%016llx%s", kept::kPrefix,
                static_cast<unsigned long long>(identitiesHash(files)), kept::kSuffix);
  return name;
}

std::string keptPointsBytes(const KeptPoints& points) {
  kept::Writer w;
  w.put(kPointsMagic);
  w.put(kVersion);
  w.put(std::uint8_t(points.format));
  putIdentity(w, points.file);
  w.bytes(points.head);
  w.bytes(points.tail);
  w.put(points.size);
  w.put(std::uint8_t(points.complete ? 1 : 0));
  w.bytes(points.first);
  w.bytes(points.last);
  w.bytes(points.damage);
  w.put(points.spacing);
  w.put(std::uint32_t(points.points.size()));
  for (const AccessPoint& point : points.points) putPoint(w, point);
  return w.take();
}

bool readKeptPoints(std::string_view bytes, KeptPoints& points) {
  std::string_view body;
  if (!kept::checked(bytes, body)) return false;
  kept::Reader r(body);
  std::uint32_t count = 0;
  std::uint8_t format = 0, complete = 0;
  KeptPoints read;
  if (!headerOf(r, kPointsMagic) || !r.get(format) || format < std::uint8_t(Compression::Gzip) ||
      format > std::uint8_t(Compression::Bzip2) || !getIdentity(r, read.file) ||
      !r.bytes(read.head, kKnown) || !r.bytes(read.tail, kKnown) || !r.get(read.size) ||
      read.size < 0 || !r.get(complete) || complete > 1 || !r.bytes(read.first, kKnown) ||
      !r.bytes(read.last, kKnown) || !r.bytes(read.damage, kMostReason) || !r.get(read.spacing) ||
      !r.get(count) || count == 0 || count > kMostPoints || count > r.left() / kPointFieldBytes)
    return false;
  read.format = Compression(format);
  read.complete = complete == 1;
  read.points.resize(count);
  for (AccessPoint& point : read.points)
    if (!getPoint(r, point)) return false;
  if (!r.atEnd()) return false;
  points = std::move(read);
  return true;
}

std::string keptSourcesBytes(const KeptSources& sources) {
  kept::Writer w;
  w.put(kSourcesMagic);
  w.put(kVersion);
  w.put(std::uint32_t(sources.parts.size()));
  for (const KeptPart& part : sources.parts) {
    putIdentity(w, part.file);
    w.put(std::uint8_t(part.compressed ? 1 : 0));
    w.put(part.start);
    w.bytes(part.head);
  }
  w.bytes(sources.index);
  return w.take();
}

bool readKeptSources(std::string_view bytes, KeptSources& sources) {
  std::string_view body;
  if (!kept::checked(bytes, body)) return false;
  kept::Reader r(body);
  std::uint32_t count = 0;
  if (!headerOf(r, kSourcesMagic) || !r.get(count) || count == 0 || count > kMostParts)
    return false;
  KeptSources read;
  for (std::uint32_t i = 0; i < count; ++i) {
    KeptPart part;
    std::uint8_t compressed = 0;
    if (!getIdentity(r, part.file) || !r.get(compressed) || compressed > 1 || !r.get(part.start) ||
        !r.bytes(part.head, kKnown))
      return false;
    part.compressed = compressed == 1;
    // The files follow one another from the log's start.
    if (i == 0 ? part.start != 0 : part.start < read.parts.back().start) return false;
    read.parts.push_back(std::move(part));
  }
  if (!r.bytes(read.index, kMostIndexBytes) || !r.atEnd()) return false;
  sources = std::move(read);
  return true;
}

bool loadKeptSources(LogModel& log, const std::string& folder) {
  LogSource* source = log.stream.source();
  if (!source) return false;
  const int dir = kept::openFolder(folder, false);
  if (dir < 0) return false;
  const bool loaded = loadFrom(dir, log, partsOf(*source));
  ::close(dir);
  return loaded;
}

bool indexFromKept(LogModel& log, const std::string& folder) {
  if (!loadKeptIndex(log, folder)) return false;
  if (!log.stream.compressed()) {
    refreshDayIndex(log);
    return true;
  }
  logMessage("Creating index...");
  logMessage("Done \n\r");
  return true;
}

void keepSources(const LogModel& log, const std::string& folder) {
  LogSource* source = log.stream.source();
  if (!source) return;
  const Parts parts = partsOf(*source);
  std::optional<KeptSources> kept = describe(parts, log.days.indexEnd());
  if (!kept) return;
  const int dir = kept::openFolder(folder, true);
  if (dir < 0) return;
  bool written = true;
  // Points taken from the folder are there already.
  for (LogSource* file : parts.files)
    if (auto* archive = dynamic_cast<CompressedSource*>(file); archive && !archive->pointsAdopted())
      written = kept::writeKept(dir, keptPointsName(archive->identity()),
                                keptPointsBytes(archive->keptPoints())) &&
                written;
  kept->index = keptIndexBytes(log.days, 0, keptTotalsBytes(log.totals, log.days.indexEnd()));
  if (written && kept::writeKept(dir, keptSourcesName(parts.identities()), keptSourcesBytes(*kept)))
    kept::removeLeastRecent(dir);
  ::close(dir);
}

}  // namespace kdw
