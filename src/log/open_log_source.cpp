#include "log/open_log_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "log/compressed_source.h"
#include "log/file_system.h"
#include "log/plain_file_source.h"

namespace kdw {
namespace {

// Enough of a file's start to know its format: bzip2's header and first mark.
constexpr std::size_t kHeadBytes = 10;

bool startsWith(const unsigned char* head, std::size_t size, const void* magic, std::size_t n) {
  return size >= n && std::memcmp(head, magic, n) == 0;
}

// A bzip2 stream: "BZh", the block size, then a block's mark or (empty) the end mark.
bool isBzip2(const unsigned char* head, std::size_t size) {
  static constexpr unsigned char kBlock[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
  static constexpr unsigned char kEnd[6] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
  return size >= 10 && std::memcmp(head, "BZh", 3) == 0 && head[3] >= '1' && head[3] <= '9' &&
         (std::memcmp(head + 4, kBlock, 6) == 0 || std::memcmp(head + 4, kEnd, 6) == 0);
}

// A zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F) before one.
bool isZstd(const unsigned char* head, std::size_t size) {
  static constexpr unsigned char kFrame[4] = {0x28, 0xb5, 0x2f, 0xfd};
  return startsWith(head, size, kFrame, 4) ||
         (size >= 4 && (head[0] & 0xf0) == 0x50 && head[1] == 0x2a && head[2] == 0x4d &&
          head[3] == 0x18);
}

// The first bytes of the file; fewer when it is shorter. -1 with errno when the read fails.
long readHead(int fd, unsigned char* head) {
  std::size_t got = 0;
  while (got < kHeadBytes) {
    const ssize_t n = ::pread(fd, head + got, kHeadBytes - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += std::size_t(n);
  }
  return long(got);
}

}  // namespace

Compression compressionOf(const unsigned char* head, std::size_t size) {
  static constexpr unsigned char kGzip[3] = {0x1f, 0x8b, 0x08};
  static constexpr unsigned char kXz[6] = {0xfd, '7', 'z', 'X', 'Z', 0x00};
  if (startsWith(head, size, kGzip, sizeof kGzip)) return Compression::Gzip;
  if (startsWith(head, size, kXz, sizeof kXz)) return Compression::Xz;
  if (isZstd(head, size)) return Compression::Zstd;
  if (isBzip2(head, size)) return Compression::Bzip2;
  return Compression::None;
}

std::optional<Compression> compressionOfFile(int fd) {
  unsigned char head[kHeadBytes];
  const long got = readHead(fd, head);
  if (got < 0) return std::nullopt;
  return compressionOf(head, std::size_t(got));
}

std::unique_ptr<LogSource> compressedSourceOn(int fd, const std::string& path, Compression format) {
  std::unique_ptr<StreamDecoder> decoder = makeDecoder(format, fd);
  if (!decoder) {
    ::close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  return std::make_unique<CompressedSource>(fd, path, format, std::move(decoder));
}

OpenedSource openLogSource(const std::string& path) {
  const int fd = openRegularFileNoWait(path.c_str(), O_RDONLY);
  if (fd < 0) return {nullptr, errno};
  const std::optional<Compression> format = compressionOfFile(fd);
  if (!format) {
    const int error = errno;
    ::close(fd);
    return {nullptr, error};
  }
  if (*format == Compression::None) return {std::make_unique<PlainFileSource>(fd, path), 0};
  std::unique_ptr<LogSource> source = compressedSourceOn(fd, path, *format);
  const int error = source ? 0 : errno;
  return {std::move(source), error};
}

}  // namespace kdw
