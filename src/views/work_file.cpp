#include "views/work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kdw {
namespace {

// O_NONBLOCK only for the open itself, so that a pipe or a device at the name
// cannot stall us before fstat turns it away.
std::FILE* openChecked(const char* name, int flags, bool mustBeAlone) {
  const int fd = ::open(name, flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  const bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      (!mustBeAlone || st.st_nlink == 1) &&
                      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 &&
                      (!mustBeAlone || ::ftruncate(fd, 0) == 0);
  std::FILE* stream = usable ? ::fdopen(fd, mustBeAlone ? "w+b" : "r+b") : nullptr;
  if (!stream) ::close(fd);
  return stream;
}

}  // namespace

std::FILE* createWorkFile(const char* name) {
  // Emptied only after the checks, so a file reached by another name keeps its bytes.
  return openChecked(name, O_RDWR | O_CREAT | O_NOFOLLOW, true);
}

std::FILE* openRegularFile(const char* name) { return openChecked(name, O_RDWR, false); }

}  // namespace kdw
