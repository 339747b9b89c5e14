#include "log/log_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace kdw {
namespace {

// Writes and truncation of the file itself, and its going away.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// A name coming or going in the directory: a rotation. Writes to other files do not wake.
constexpr std::uint32_t kDirectoryEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

LogWatch::LogWatch(std::string path) : path_(std::move(path)) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  directoryWatch_ = inotify_add_watch(inotify_, directoryOf(path_).c_str(), kDirectoryEvents);
  rewatchFile();
}

LogWatch::~LogWatch() {
  if (inotify_ >= 0) close(inotify_);
}

void LogWatch::drain() {
  if (inotify_ < 0) return;
  alignas(inotify_event) char events[4096];
  while (read(inotify_, events, sizeof events) > 0) {
  }
}

void LogWatch::rewatchFile() {
  if (inotify_ < 0) return;
  const int watch = inotify_add_watch(inotify_, path_.c_str(), kFileEvents);
  // The old file's watch goes: what is written to it after the rotation is of no interest.
  if (fileWatch_ >= 0 && watch != fileWatch_) inotify_rm_watch(inotify_, fileWatch_);
  fileWatch_ = watch;
}

}  // namespace kdw
