#include "log/kept_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include "log/index_cache.h"

namespace kdw::kept {

std::uint64_t checksum(std::string_view bytes, std::uint64_t h) {
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

bool checked(std::string_view bytes, std::string_view& body) {
  constexpr std::size_t kSum = sizeof(std::uint64_t);
  if (bytes.size() < kSum) return false;
  std::uint64_t sum = 0;
  std::memcpy(&sum, bytes.data() + bytes.size() - kSum, kSum);
  body = bytes.substr(0, bytes.size() - kSum);
  return checksum(body) == sum;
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

std::string readKept(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  std::string bytes;
  // A day's record takes 38 bytes and its call totals some 30 to 270: a full table of both is
  // some 20 MB; an archive's points at most the 2 MiB they may take in memory.
  constexpr off_t kMostBytes = off_t{32} * 1024 * 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_size <= kMostBytes)
    bytes = bytesAt(fd, 0, std::size_t(st.st_size));
  // Its time of use, by which the folder keeps the most recent.
  if (!bytes.empty()) ::futimens(fd, nullptr);
  ::close(fd);
  return bytes;
}

bool writeKept(int dir, const std::string& name, std::string_view bytes) {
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
  if (written && ::renameat(dir, temporary, dir, name.c_str()) == 0) return true;
  if (fd >= 0) ::unlinkat(dir, temporary, 0);
  return false;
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

}  // namespace kdw::kept
