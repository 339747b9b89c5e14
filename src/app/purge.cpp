// The purge rewrites the one file the mailer keeps writing, so its order is
// chosen for what must never happen: the old bytes lost, a line of the mailer
// lost, or the log's name missing for a moment (a writer that opens the log
// for each line would create a fresh file under it).
//
//  1. Refuse while nothing has changed: the log is no plain file or not the
//     file that was indexed, plog.tmp or plog.new exists, the log and the
//     current directory lie on different file systems, a directory cannot be
//     written, or another process holds the log open.
//  2. Copy the old log from the kept start into a new file plog.new with the
//     old log's owner and permission bits, and write it out to disk. Any
//     failure here, or a termination signal, deletes plog.new: the log was
//     never touched.
//  3. Swap plog.new and the log in one step: the log's name now holds the new
//     file and the old file is named plog.new, then plog.tmp. The name is
//     never free.
//  4. Wait until nobody holds the old file open (a writer that opened it just
//     before the swap), and append what it gained since the copy.
//  5. Write the new log and both directories out to disk, then delete plog.tmp.
//
// A failure in 4 or 5 swaps the two files back and appends to the old log the
// lines that writers put into the new one meanwhile.
//
// Termination signals are held back from step 2 on, so the process ends only
// with the purge finished or undone; start-up acts on them afterwards.
#include "app/purge.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "log/day_index.h"
#include "log/log_stream.h"
#include "screen/console.h"
#include "screen/platform.h"
#include "screen/termination.h"

namespace kdw {
namespace {

constexpr char kCopyName[] = "plog.tmp";
constexpr char kNewName[] = "plog.new";
// The indexer's read limit for the lines after a day's first one.
constexpr int kIndexLineLimit = 1024;
constexpr std::size_t kCopyBlock = 64 * 1024;

// A writer that opens the log for each line holds it for a moment only; one that keeps it open
// does not let go, and then the purge is refused or undone.
constexpr auto kWaitBeforePurge = std::chrono::milliseconds(1000);
constexpr auto kWaitAfterSwap = std::chrono::milliseconds(3000);
// Lets an open that found the old file just before the swap reach the process's table of files.
constexpr auto kSwapSettle = std::chrono::milliseconds(20);
constexpr auto kPollStep = std::chrono::milliseconds(5);

std::string errorText(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a process other than this one has the file open.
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

bool waitUntilFree(const struct stat& file, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (heldByOthers(file)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

bool terminationPending() {
  sigset_t pending;
  // One that came before the purge began has only set the flag.
  if (pendingTerminationSignal() != 0) return true;
  if (sigpending(&pending) != 0) return false;
  for (const int signal : kTerminationSignals)
    if (sigismember(&pending, signal) == 1) return true;
  return false;
}

// Holds back the termination signals, and makes a file-size limit a failed
// write instead of the end of the process, while the purge changes files.
class SignalGuard {
 public:
  SignalGuard() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kTerminationSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previousMask_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previousFileSize_);
  }
  ~SignalGuard() {
    sigaction(SIGXFSZ, &previousFileSize_, nullptr);
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  sigset_t previousMask_;
  struct sigaction previousFileSize_ {};
};

// 0, or the errno value of the failed write.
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

// A stretch of bytes this process appended to a file that writers append to as well.
struct Stretch {
  off_t begin;
  off_t end;
};

class LogPurge {
 public:
  explicit LogPurge(std::string name) : name_(std::move(name)) {}
  LogPurge(const LogPurge&) = delete;
  LogPurge& operator=(const LogPurge&) = delete;
  ~LogPurge() {
    if (oldFd_ >= 0) close(oldFd_);
    if (newFd_ >= 0) close(newFd_);
  }

  // Empty when the log was purged, else why it was left as it was.
  std::string run(std::uint32_t firstKept);

 private:
  std::string refusal(std::uint32_t firstKept);
  bool findKeptStart(std::uint32_t firstKept);
  std::string copyBeforeSwap();
  std::string finishAfterSwap();
  std::string abandon(const std::string& why);
  std::string swapBack(const std::string& why);
  // Appends what the old file holds beyond copiedTo_; records where the bytes landed.
  int copyTail(std::vector<Stretch>* landed);

  std::string name_;
  struct stat log_ {};
  off_t keptStart_ = 0;
  int oldFd_ = -1;       // the old log; it keeps this descriptor through every rename
  int newFd_ = -1;       // the new log, opened for appending, as the mailer appends
  off_t copiedTo_ = 0;   // how far the old file has reached the new one
  off_t newCopied_ = 0;  // the size of the new file when it took the log's name
  std::vector<Stretch> tail_;
  const char* oldName_ = kNewName;  // the old file's name once it lost the log's
};

bool LogPurge::findKeptStart(std::uint32_t firstKept) {
  // The kept part begins with the line that ended the previous record: that
  // record's counted lines are read again as the indexer read them.
  std::FILE* stream = logStream();
  const DayRecord& previous = dayTable()[firstKept - 1];
  if (fseeko(stream, off_t(previous.offset), SEEK_SET) != 0) return false;
  char line[kIndexLineLimit];
  for (std::uint32_t i = 0; i < previous.lineCount; ++i)
    if (!std::fgets(line, sizeof line, stream)) return false;
  keptStart_ = ftello(stream);
  // The record that follows begins after that line, so a log without it is not the one indexed.
  return keptStart_ > 0 && std::fgets(line, sizeof line, stream) != nullptr;
}

std::string LogPurge::refusal(std::uint32_t firstKept) {
  std::FILE* stream = logStream();
  if (!stream || fstat(fileno(stream), &log_) != 0) return "the log is not open";
  struct stat named;
  if (lstat(name_.c_str(), &named) != 0) return errorText("cannot look at the log", errno);
  if (!S_ISREG(named.st_mode)) return "the log is not a plain file";
  if (!sameFile(named, log_) || !findKeptStart(firstKept))
    return "the log changed after it was indexed";

  for (const char* name : {kCopyName, kNewName}) {
    struct stat existing;
    if (lstat(name, &existing) == 0) return std::string(name) + " already exists";
    if (errno != ENOENT) return errorText(std::string("cannot look at ") + name, errno);
  }
  struct stat here;
  if (stat(".", &here) != 0) return errorText("cannot look at the current directory", errno);
  if (here.st_dev != log_.st_dev)
    return "the log lies on another file system than the current directory";
  if (faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return errorText("the current directory cannot be written", errno);
  if (faccessat(AT_FDCWD, directoryOf(name_).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return errorText("the log's directory cannot be written", errno);

  oldFd_ = open(name_.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (oldFd_ < 0) return errorText("cannot open the log", errno);
  struct stat opened;
  if (fstat(oldFd_, &opened) != 0 || !sameFile(opened, log_))
    return "the log changed after it was indexed";
  closeLogStream();
  if (access("/proc/self/fd", R_OK) != 0) return "cannot see which processes hold the log open";
  if (!waitUntilFree(log_, kWaitBeforePurge)) return "another process holds the log open";
  return {};
}

std::string LogPurge::run(std::uint32_t firstKept) {
  if (std::string why = refusal(firstKept); !why.empty()) return why;
  SignalGuard signals;
  if (std::string why = copyBeforeSwap(); !why.empty()) return abandon(why);
  if (const int error = DosExchange(kNewName, name_.c_str()))
    return abandon(errorText("cannot put the new log in place", error));
  // A log rotated away and made anew under its name meanwhile is not the file that was copied.
  struct stat swapped;
  if (lstat(kNewName, &swapped) != 0 || !sameFile(swapped, log_)) {
    if (DosExchange(kNewName, name_.c_str()) != 0)
      return std::string("the log changed during the purge; the file made under its name is in ") +
             kNewName;
    return abandon("the log changed during the purge");
  }
  newCopied_ = copiedTo_ - keptStart_;
  // Only the purge knows plog.new; under plog.tmp the old log is where it is looked for.
  if (DosMove(kNewName, kCopyName) == 0) oldName_ = kCopyName;
  if (std::string why = finishAfterSwap(); !why.empty()) return swapBack(why);
  DosDelete(oldName_);
  return {};
}

std::string LogPurge::copyBeforeSwap() {
  newFd_ = open(kNewName, O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (newFd_ < 0) return errorText(std::string("cannot create ") + kNewName, errno);
  // The mailer may run as another user: a new log that is not its file as the old one was
  // could leave it unable to write. Owner first, since a change of owner clears set-id bits.
  struct stat made;
  if (fchown(newFd_, log_.st_uid, log_.st_gid) != 0 || fstat(newFd_, &made) != 0 ||
      made.st_uid != log_.st_uid || made.st_gid != log_.st_gid)
    return std::string("cannot give ") + kNewName + " the log's owner and group";
  if (fchmod(newFd_, log_.st_mode & 07777) != 0)
    return errorText(std::string("cannot set the permissions of ") + kNewName, errno);

  copiedTo_ = keptStart_;
  std::vector<char> block(kCopyBlock);
  for (;;) {
    if (terminationPending()) return "interrupted by a signal";
    const ssize_t got = pread(oldFd_, block.data(), block.size(), copiedTo_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errorText("cannot read the log", errno);
    if (got == 0) break;
    if (const int error = writeAll(newFd_, block.data(), std::size_t(got)))
      return errorText(std::string("cannot write ") + kNewName, error);
    copiedTo_ += got;
  }
  if (fsync(newFd_) != 0) return errorText(std::string("cannot write ") + kNewName, errno);
  return {};
}

std::string LogPurge::abandon(const std::string& why) {
  if (newFd_ >= 0) {
    close(newFd_);
    newFd_ = -1;
    DosDelete(kNewName);
  }
  return why;
}

int LogPurge::copyTail(std::vector<Stretch>* landed) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const ssize_t got = pread(oldFd_, block.data(), block.size(), copiedTo_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // Appended piece by piece: after each write the descriptor's position says where it landed.
    std::size_t done = 0;
    while (done < std::size_t(got)) {
      const ssize_t written = write(newFd_, block.data() + done, std::size_t(got) - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return written < 0 ? errno : EIO;
      const off_t end = lseek(newFd_, 0, SEEK_CUR);
      if (landed) landed->push_back({end - written, end});
      done += std::size_t(written);
      copiedTo_ += written;
    }
  }
}

std::string LogPurge::finishAfterSwap() {
  // What a writer put into the old file just before the swap goes in at once, to keep the order.
  if (const int error = copyTail(&tail_)) return errorText("cannot write the new log", error);
  std::this_thread::sleep_for(kSwapSettle);
  if (!waitUntilFree(log_, kWaitAfterSwap)) return "another process holds the log open";
  if (const int error = copyTail(&tail_)) return errorText("cannot write the new log", error);
  if (fsync(newFd_) != 0) return errorText("cannot write the new log", errno);
  if (const int error = syncDirectory(directoryOf(name_)))
    return errorText("cannot write the log's directory", error);
  if (const int error = syncDirectory("."))
    return errorText("cannot write the current directory", error);
  return {};
}

std::string LogPurge::swapBack(const std::string& why) {
  if (const int error = DosExchange(oldName_, name_.c_str()))
    return why + "; " + errorText("cannot put the old log back", error) + ", it is in " + oldName_;
  // The old log has its name again and holds everything it had. Lines that
  // writers put into the new file meanwhile are all the new file holds beyond
  // the copy and this process's own appends; they go after the old log's end.
  struct stat newFile;
  if (fstat(newFd_, &newFile) != 0 || !waitUntilFree(newFile, kWaitAfterSwap))
    return why + "; lines written meanwhile are in " + oldName_;
  std::vector<char> block(kCopyBlock);
  off_t at = newCopied_;
  std::size_t next = 0;
  for (;;) {
    while (next < tail_.size() && tail_[next].end <= at) ++next;
    if (next < tail_.size() && tail_[next].begin <= at) {
      at = tail_[next].end;
      continue;
    }
    std::size_t want = block.size();
    if (next < tail_.size()) want = std::min(want, std::size_t(tail_[next].begin - at));
    const ssize_t got = pread(newFd_, block.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || (got > 0 && writeAll(oldFd_, block.data(), std::size_t(got)) != 0))
      return why + "; lines written meanwhile are in " + oldName_;
    if (got == 0) break;
    at += got;
  }
  if (fsync(oldFd_) != 0) return why + "; lines written meanwhile are in " + oldName_;
  DosDelete(oldName_);
  return why;
}

}  // namespace

bool purgeApplies(std::uint16_t age, std::uint32_t days) { return age != 0 && age < days; }

PurgeOutcome purgeLog(std::uint16_t age, const char* logFileName) {
  const std::uint32_t days = dayCount();
  char text[48];
  std::snprintf(text, sizeof text, "Purging %u day(s)... ", unsigned(days - age));
  console().message(text);

  std::string why = LogPurge(logFileName).run(days - age);
  closeLogStream();
  if (!why.empty()) {
    console().message("Log not purged: " + why + "\n\r");
    return PurgeOutcome::NotPurged;
  }
  console().message("Done\n\r");
  return PurgeOutcome::Purged;
}

}  // namespace kdw
