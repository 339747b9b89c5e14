#include "log/file_system.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kdw {
namespace {

// Both flags make the rename refuse, rather than fall back to a plain one,
// where the file system cannot honour them.
int renameWithFlags(const char* from, const char* to, unsigned flags) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags) == 0 ? 0 : errno;
}

// Why the file open at `fd` is turned away, as an errno value (it is no regular file, or has
// other hard links where it must be alone); 0 when it is taken.
int refusal(int fd, bool mustBeAlone) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (mustBeAlone && st.st_nlink != 1) return EMLINK;
  return 0;
}

}  // namespace

int DosMove(const char* oldName, const char* newName) {
  return renameWithFlags(oldName, newName, RENAME_NOREPLACE);
}

int DosExchange(const char* firstName, const char* secondName) {
  return renameWithFlags(firstName, secondName, RENAME_EXCHANGE);
}

int DosDelete(const char* name) { return unlink(name) == 0 ? 0 : errno; }

std::FILE* memoryFile(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "w+b");
  if (!stream) ::close(fd);
  return stream;
}

int openRegularFileNoWait(const char* name, int flags, bool mustBeAlone) {
  // O_NONBLOCK only for the open itself, so that a pipe or a device at the name cannot stall
  // us before fstat turns it away.
  const int fd = ::open(name, flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  int error = refusal(fd, mustBeAlone);
  if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace kdw
