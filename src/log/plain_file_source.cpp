#include "log/plain_file_source.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kdw {

PlainFileSource::PlainFileSource(int fd, std::string name, Descriptor kept)
    : fd_(fd), name_(std::move(name)), kept_(kept) {}

PlainFileSource::~PlainFileSource() {
  if (kept_ == Descriptor::Owned && fd_ >= 0) ::close(fd_);
}

SourceRead PlainFileSource::read(FileOffset at, char* buffer, std::size_t n) {
  if (at < 0 || n == 0) return {.error = EINVAL};
  ssize_t got;
  do {
    got = ::pread(fd_, buffer, n, off_t(at));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {.error = errno};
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
