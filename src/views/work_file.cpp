#include "views/work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "log/file_system.h"
#include "screen/termination.h"

namespace kdw {
namespace {

std::FILE* openChecked(const char* name, int flags, bool mustBeAlone) {
  const int fd = openRegularFileNoWait(name, flags, mustBeAlone);
  if (fd < 0) return nullptr;
  // Emptied only now, after the checks, so a file reached by another name keeps its bytes.
  int error = mustBeAlone && ::ftruncate(fd, 0) != 0 ? errno : 0;
  const bool writable = (flags & O_ACCMODE) == O_RDWR;
  std::FILE* stream = error == 0 ? ::fdopen(fd, writable ? "w+b" : "rb") : nullptr;
  if (!stream) {
    if (error == 0) error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

// The directory refuses new files: the page goes to a private file instead.
bool directoryRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A file of mode 0600 that no other process can reach by a name.
std::FILE* privateFile() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp && *tmp ? tmp : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // File systems without unnamed files: a fresh name, removed at once.
    std::string pattern = dir + "/kdw2-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "w+b");
  if (!stream) ::close(fd);
  return stream;
}

}  // namespace

WorkFile::WorkFile(const char* name, AtClose atClose) : name_(name), atClose_(atClose) {
  // Emptied only after the checks, so a file reached by another name keeps its bytes.
  stream_ = openChecked(name, O_RDWR | O_CREAT | O_NOFOLLOW, true);
  named_ = stream_ != nullptr;
  if (!stream_ && directoryRefuses(errno)) stream_ = privateFile();
  // A signal while the page is up removes the named file on the way out.
  if (named_ && atClose_ == AtClose::Removed) addWorkFile(name_);
}

WorkFile::~WorkFile() {
  if (stream_) std::fclose(stream_);
  if (named_ && atClose_ == AtClose::Removed) {
    DosDelete(name_);
    removeWorkFile(name_);
  }
}

std::FILE* openRegularFile(const char* name) { return openChecked(name, O_RDONLY, false); }

}  // namespace kdw
