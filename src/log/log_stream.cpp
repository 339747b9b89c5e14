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

std::FILE* gStream = nullptr;
// A large buffer: a 128-byte one makes indexing four times slower; a seek drops it anyway.
constexpr std::size_t kStreamBufferSize = 64 * 1024;
std::unique_ptr<char[]> gBuffer;
std::string gName;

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

void take(std::FILE* stream, std::string name) {
  closeLogStream();
  gStream = stream;
  gName = std::move(name);
  gBuffer = std::make_unique<char[]>(kStreamBufferSize);
  std::setvbuf(gStream, gBuffer.get(), _IOFBF, kStreamBufferSize);
}

}  // namespace

std::FILE* logStream() { return gStream; }

bool openLogStream(const char* name) {
  closeLogStream();
  std::FILE* stream = openRegularLog(name);
  if (!stream) return false;
  take(stream, name);
  return true;
}

void closeLogStream() {
  if (gStream) std::fclose(gStream);
  gStream = nullptr;
  gBuffer.reset();
  gName.clear();
}

const std::string& logStreamName() { return gName; }

bool reopenLogStreamIfReplaced() {
  struct stat named {
  }, open{};
  if (!gStream || gName.empty() || ::stat(gName.c_str(), &named) != 0 ||
      ::fstat(fileno(gStream), &open) != 0)
    return false;
  if (named.st_dev == open.st_dev && named.st_ino == open.st_ino) return false;
  std::FILE* stream = openRegularLog(gName.c_str());
  if (!stream) return false;
  take(stream, gName);
  return true;
}

void adoptLogStream(std::FILE* stream) {
  closeLogStream();
  gStream = stream;
}

}  // namespace kdw
