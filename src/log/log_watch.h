// Tells when the log at a name may have changed: inotify on the file and on its directory, so
// that a rotation is seen too, or, where inotify cannot be had, a look at the file now and then.
#pragma once

#include <string>

namespace kdw {

class LogWatch {
 public:
  // How long may pass between two looks at the file when no descriptor tells of changes.
  static constexpr int kPollMilliseconds = 1000;

  explicit LogWatch(std::string path);
  ~LogWatch();
  LogWatch(const LogWatch&) = delete;
  LogWatch& operator=(const LogWatch&) = delete;

  // Becomes readable when the log or its name changed; -1 when the file must be looked at.
  int fd() const { return inotify_; }
  // The longest wait before the file is looked at, or -1 when the descriptor tells of every
  // change.
  int pollMilliseconds() const {
    return directoryWatch_ >= 0 && fileWatch_ >= 0 ? -1 : kPollMilliseconds;
  }
  // Reads the events that have come, so that the descriptor waits again. True when one of them
  // concerns the log (others come from the rest of its directory) or its directory itself.
  bool drain();
  // Watches the file the name stands for now (after a rotation was followed).
  void rewatchFile();
  // Watches the directory that stands at the name's place now: another one once the directory
  // was removed or moved away and made again. While there is none, the file is looked at now
  // and then.
  void rewatchDirectory();

 private:
  std::string path_;
  std::string name_;  // the last part of the path, as directory events name it
  int inotify_ = -1;
  int fileWatch_ = -1;
  int directoryWatch_ = -1;
};

}  // namespace kdw
