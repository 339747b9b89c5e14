#include "log/log_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace kdw {
namespace {

// Writes and truncation of the file itself, and its going away.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// A name coming or going in the directory: a rotation. Writes to other files do not wake.
// The directory itself going away or moving ends what its watch can tell.
constexpr std::uint32_t kDirectoryEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kDirectoryGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

LogWatch::LogWatch(std::string path) : path_(std::move(path)) {
  name_ = path_.substr(path_.rfind('/') + 1);
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  rewatchDirectory();
  rewatchFile();
}

LogWatch::~LogWatch() {
  if (inotify_ >= 0) close(inotify_);
}

bool LogWatch::drain() {
  if (inotify_ < 0) return false;
  bool concerned = false;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = read(inotify_, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      const char* name = events + at + sizeof event;
      if (event.wd == fileWatch_ || (event.len > 0 && name_ == name) ||
          (event.mask & IN_Q_OVERFLOW) != 0)
        concerned = true;
      if (directoryWatch_ >= 0 && event.wd == directoryWatch_ &&
          (event.mask & kDirectoryGone) != 0) {
        concerned = true;
        if ((event.mask & IN_IGNORED) != 0) directoryWatch_ = -1;
      }
      at += ssize_t(sizeof event + event.len);
    }
  }
  return concerned;
}

void LogWatch::rewatchDirectory() {
  if (inotify_ < 0) return;
  // The same directory gives the same watch back; one made again at the name gives another.
  const int watch = inotify_add_watch(inotify_, directoryOf(path_).c_str(), kDirectoryEvents);
  if (directoryWatch_ >= 0 && watch != directoryWatch_) inotify_rm_watch(inotify_, directoryWatch_);
  directoryWatch_ = watch;
}

void LogWatch::rewatchFile() {
  if (inotify_ < 0) return;
  const int watch = inotify_add_watch(inotify_, path_.c_str(), kFileEvents);
  // The old file's watch goes: what is written to it after the rotation is of no interest.
  if (fileWatch_ >= 0 && watch != fileWatch_) inotify_rm_watch(inotify_, fileWatch_);
  fileWatch_ = watch;
}

}  // namespace kdw
