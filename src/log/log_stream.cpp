#include "log/log_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "log/file_system.h"
#include "log/joined_source.h"
#include "log/line_reader.h"
#include "log/log_date.h"
#include "log/open_log_source.h"
#include "log/plain_file_source.h"

namespace kdw {
namespace {

// A large buffer: a 128-byte one makes indexing four times slower; a seek drops it anyway.
constexpr std::size_t kStreamBufferSize = std::size_t{64} * 1024;
// How far into a file of a history its first date is looked for.
constexpr int kLinesToFirstDate = 1000;
constexpr std::size_t kLineSize = 1024;

// Where a file of a history begins: its first line with a calendar date, by day and time.
struct FileStart {
  std::optional<std::int64_t> day;  // nothing: no date, the file goes last
  std::string time;
  std::int64_t mtimeNs = 0;  // between two files that begin alike, the one written to first
};

FileStart startOf(LogSource& source) {
  FileStart start;
  start.mtimeNs = source.identity().mtimeNs;
  LineReader reader(source);
  LineView line;
  for (int i = 0; i < kLinesToFirstDate && reader.next(kLineSize, line); ++i) {
    const std::string_view text = line.text();
    start.day = dayNumber(lineDate(text));
    if (!start.day) continue;
    start.time = std::string(text.substr(kLogDateSize + 1, 8));
    break;
  }
  return start;
}

bool before(const FileStart& a, const FileStart& b) {
  if (a.day.has_value() != b.day.has_value()) return a.day.has_value();
  if (a.day != b.day) return *a.day < *b.day;
  if (a.time != b.time) return a.time < b.time;
  return a.mtimeNs < b.mtimeNs;
}

// The descriptor of the log, opened for writing where that is allowed, as the purge needs it;
// a log that may only be read is still shown. -1 with errno set.
int openLogFile(const char* name, bool& writable) {
  int fd = openRegularFileNoWait(name, O_RDWR);
  writable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd = openRegularFileNoWait(name, O_RDONLY);
  return fd;
}

// The same file named twice would show each of its calls twice: it is read once.
std::vector<std::string> withoutRepeats(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string& name : names) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
      const std::pair<dev_t, ino_t> file{st.st_dev, st.st_ino};
      if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
      seen.push_back(file);
    }
    kept.push_back(name);
  }
  return kept;
}

}  // namespace

LogStream::LogStream() = default;
LogStream::~LogStream() { close(); }

const std::string& LogStream::name() const {
  static const std::string none;
  return names_.empty() ? none : names_.back();
}

bool LogStream::compressed() const { return source_ && !joined() && source_->compressed(); }

void LogStream::takeStream(std::FILE* stream) {
  stream_ = stream;
  buffer_ = std::make_unique<char[]>(kStreamBufferSize);
  std::setvbuf(stream_, buffer_.get(), _IOFBF, kStreamBufferSize);
  source_ = std::make_unique<PlainFileSource>(fileno(stream_), std::string(),
                                              PlainFileSource::Descriptor::Borrowed);
}

bool LogStream::openOne(const std::string& name) {
  bool writable = false;
  const int fd = openLogFile(name.c_str(), writable);
  if (fd < 0) return false;
  const std::optional<Compression> format = compressionOfFile(fd);
  int error = format ? 0 : errno;
  if (format && *format != Compression::None) {
    // An archive is only read: no stream, so that nothing can write to it.
    source_ = compressedSourceOn(fd, name, *format);
    if (!source_) return false;
    names_ = {name};
    return true;
  }
  std::FILE* stream = error == 0 ? ::fdopen(fd, writable ? "r+b" : "rb") : nullptr;
  if (!stream) {
    if (error == 0) error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  takeStream(stream);
  names_ = {name};
  return true;
}

bool LogStream::openJoined(const std::vector<std::string>& names, std::size_t* failed) {
  std::vector<std::unique_ptr<LogSource>> parts;
  std::vector<FileStart> starts;
  for (std::size_t i = 0; i < names.size(); ++i) {
    OpenedSource opened = openLogSource(names[i]);
    if (!opened.source) {
      if (failed) *failed = i;
      errno = opened.error;
      return false;
    }
    starts.push_back(startOf(*opened.source));
    // Each archive's decoder goes until the pass comes to it: one at a time holds memory.
    opened.source->rest();
    parts.push_back(std::move(opened.source));
  }
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return before(starts[a], starts[b]); });
  std::vector<std::unique_ptr<LogSource>> sorted;
  names_.clear();
  for (const std::size_t i : order) {
    sorted.push_back(std::move(parts[i]));
    names_.push_back(names[i]);
  }
  source_ = std::make_unique<JoinedSource>(std::move(sorted));
  return true;
}

bool LogStream::open(const char* name) { return open(std::vector<std::string>{name}); }

bool LogStream::open(const std::vector<std::string>& names, std::size_t* failed) {
  close();
  const std::vector<std::string> files = withoutRepeats(names);
  std::size_t failedFile = 0;
  const bool opened = files.size() == 1  ? openOne(files[0])
                      : files.size() > 1 ? openJoined(files, &failedFile)
                                         : (errno = ENOENT, false);
  if (opened) return true;
  const int error = errno;
  close();
  // The place in what was asked for, not in what was left after the repeats.
  if (failed)
    *failed =
        failedFile < files.size()
            ? std::size_t(std::find(names.begin(), names.end(), files[failedFile]) - names.begin())
            : 0;
  errno = error;
  return false;
}

void LogStream::close() {
  source_.reset();
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  buffer_.reset();
  names_.clear();
}

bool LogStream::reopenIfReplaced() {
  struct stat named {};
  if (!source_ || name().empty() || ::stat(name().c_str(), &named) != 0) return false;
  const FileIdentity open = source_->identity();
  if (std::uint64_t(named.st_dev) == open.device && std::uint64_t(named.st_ino) == open.inode)
    return false;
  LogStream again;
  if (!again.open(names_)) return false;
  std::swap(source_, again.source_);
  std::swap(stream_, again.stream_);
  std::swap(buffer_, again.buffer_);
  std::swap(names_, again.names_);
  return true;
}

void LogStream::adopt(std::FILE* stream) {
  close();
  stream_ = stream;
  source_ = std::make_unique<PlainFileSource>(fileno(stream_), std::string(),
                                              PlainFileSource::Descriptor::Borrowed);
}

}  // namespace kdw
