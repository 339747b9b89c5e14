#include "log/log_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace kdw {
namespace {

// A large buffer: a 128-byte one makes indexing four times slower; a seek drops it anyway.
constexpr std::size_t kStreamBufferSize = 64 * 1024;

// Opened for writing where that is allowed, as the purge needs it; a log that
// may only be read is still shown. O_NONBLOCK only for the open, so that a pipe
// or a device at the name cannot stall start-up before fstat turns it away.
std::FILE* openRegularLog(const char* name) {
  int fd = ::open(name, O_RDWR | O_CLOEXEC | O_NONBLOCK);
  const bool writable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  std::FILE* stream = error == 0 ? ::fdopen(fd, writable ? "r+b" : "rb") : nullptr;
  if (!stream) {
    if (error == 0) error = errno;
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
