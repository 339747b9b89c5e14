/*
 * Serves a log from a file descriptor: each read names its own offset, and failures come back as
 * errno values, a zero size or a default identity.
 */
#include "log/plain_file_source.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kdw {
namespace {

// Null means pread; the pointer is shared without a lock, so change it only while no thread reads.
BlockRead blockRead = nullptr;

}  // namespace

BlockRead setBlockRead(BlockRead read) {
  const BlockRead previous = blockRead;
  blockRead = read;
  return previous;
}

ssize_t readBlockAt(int fd, void* bytes, std::size_t size, off_t at) {
  ssize_t got;
  do {
    got = blockRead ? blockRead(fd, bytes, size, at) : pread(fd, bytes, size, at);
  } while (got < 0 && errno == EINTR);
  return got;
}

PlainFileSource::PlainFileSource(int fd, std::string name, Descriptor kept)
    : fd_(fd), name_(std::move(name)), kept_(kept) {}

PlainFileSource::~PlainFileSource() {
  if (kept_ == Descriptor::Owned && fd_ >= 0) ::close(fd_);
}

SourceRead PlainFileSource::read(FileOffset at, char* buffer, std::size_t n) {
  // Asking for no bytes is an error, since pread's 0 for it would look like the end of the file.
  if (at < 0 || n == 0) return {.error = EINVAL};
  const ssize_t got = readBlockAt(fd_, buffer, n, off_t(at));
  // A replaced read may fail without setting errno; EIO keeps such a failure from carrying error
  // 0.
  if (got < 0) return {.error = errno != 0 ? errno : EIO};
  return {.size = std::size_t(got)};
}

SourceSize PlainFileSource::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {0, true};
  return {FileOffset(st.st_size), true};
}

FileIdentity PlainFileSource::identity() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {};
  return identityOf(st);
}

}  // namespace kdw
