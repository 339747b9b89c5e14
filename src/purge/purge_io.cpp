#include "purge/purge_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

#include "purge/held_signals.h"

namespace kdw {

std::string errorText(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool heldByOthers(const struct stat& file) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  const std::string self = std::to_string(getpid());
  bool held = false;
  while (!held) {
    const dirent* process = readdir(proc);
    if (!process) break;
    if (process->d_name[0] < '1' || process->d_name[0] > '9' || self == process->d_name) continue;
    // Another user's descriptors cannot be listed without privilege; those are passed over.
    DIR* fds = opendir(("/proc/" + std::string(process->d_name) + "/fd").c_str());
    if (!fds) continue;
    while (const dirent* fd = readdir(fds)) {
      struct stat target;
      if (fd->d_name[0] != '.' && fstatat(dirfd(fds), fd->d_name, &target, 0) == 0 &&
          sameFile(target, file)) {
        held = true;
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return held;
}

WaitEnd waitUntilFree(const struct stat& file, std::chrono::milliseconds limit,
                      std::chrono::milliseconds pollStep) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (heldByOthers(file)) {
    if (HeldSignals::terminationPending()) return WaitEnd::Interrupted;
    if (std::chrono::steady_clock::now() >= deadline) return WaitEnd::StillHeld;
    std::this_thread::sleep_for(pollStep);
  }
  return WaitEnd::Free;
}

int writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes += written;
    size -= std::size_t(written);
  }
  return 0;
}

int readAt(int fd, char* bytes, std::size_t size, off_t at, std::size_t* got) {
  for (;;) {
    const ssize_t read = pread(fd, bytes, size, at);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return errno;
    *got = std::size_t(read);
    return 0;
  }
}

int openUnnamed() { return open(".", O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600); }

int nameUnnamed(int fd, const char* name) {
  // The descriptor's entry in /proc names the file; linking it needs no privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

WriteLease::WriteLease(WriteLease&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WriteLease& WriteLease::operator=(WriteLease&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool WriteLease::take(int fd) {
  release();
  // A writer's open that breaks the lease sends a signal; SIGIO, the default one, would end
  // the process, SIGURG is passed over unless someone asked for it.
  if (fcntl(fd, F_SETSIG, SIGURG) != 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return false;
  fd_ = fd;
  return true;
}

void WriteLease::release() {
  if (fd_ < 0) return;
  fcntl(fd_, F_SETLEASE, F_UNLCK);
  fd_ = -1;
}

int syncDirectory(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot sync a directory and say so; their entries are as safe as they get.
  return error == EINVAL ? 0 : error;
}

std::string directoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

}  // namespace kdw
