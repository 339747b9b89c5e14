#include "log/log_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "log/file_system.h"

namespace kdw {
namespace {

// A large buffer: a 128-byte one makes indexing four times slower; a seek drops it anyway.
constexpr std::size_t kStreamBufferSize = std::size_t{64} * 1024;

// Opened for writing where that is allowed, as the purge needs it; a log that may only be read
// is still shown.
std::FILE* openRegularLog(const char* name) {
  int fd = openRegularFileNoWait(name, O_RDWR);
  const bool writable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd = openRegularFileNoWait(name, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, writable ? "r+b" : "rb");
  if (!stream) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace

void LogStream::take(std::FILE* stream, std::string name) {
  close();
  stream_ = stream;
  name_ = std::move(name);
  buffer_ = std::make_unique<char[]>(kStreamBufferSize);
  std::setvbuf(stream_, buffer_.get(), _IOFBF, kStreamBufferSize);
}

bool LogStream::open(const char* name) {
  close();
  std::FILE* stream = openRegularLog(name);
  if (!stream) return false;
  take(stream, name);
  return true;
}

void LogStream::close() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  buffer_.reset();
  name_.clear();
}

bool LogStream::reopenIfReplaced() {
  struct stat named {
  }, open{};
  if (!stream_ || name_.empty() || ::stat(name_.c_str(), &named) != 0 ||
      ::fstat(fileno(stream_), &open) != 0)
    return false;
  if (named.st_dev == open.st_dev && named.st_ino == open.st_ino) return false;
  std::FILE* stream = openRegularLog(name_.c_str());
  if (!stream) return false;
  take(stream, name_);
  return true;
}

void LogStream::adopt(std::FILE* stream) {
  close();
  stream_ = stream;
}

}  // namespace kdw
