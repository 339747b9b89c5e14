// The purge rewrites the one file the mailer keeps writing, so its order is
// chosen for what must never happen: the old bytes lost, a line of the mailer
// lost or doubled, or the log's name missing for a moment (a writer that opens
// the log for each line would create a fresh file under it).
//
//  1. Refuse while nothing has changed: the log is read-only, no plain file,
//     has another hard link or is not the file that was indexed; plog.tmp,
//     plog.new or plog.jnl exists; the log and the current directory lie on
//     different file systems; a directory cannot be written; or another
//     process holds the log open.
//  2. Make the journal plog.jnl, empty: a purge is copying. Every later step
//     is recorded there before it is made, so that the next start-up can
//     finish or undo a purge that was cut short.
//  3. Copy the old log from the kept start into a new file plog.new with the
//     old log's owner and permission bits, write it out to disk, then take in
//     what the log gained meanwhile, again until it stops growing. Any failure
//     here, or a termination signal, deletes plog.new: the log was never touched.
//  4. Record both files and the copy's length, then swap plog.new and the log
//     in one step: the log's name now holds the new file and the old file is
//     named plog.new, then plog.tmp. The name is never free.
//  5. Append what the old file gained since the copy (a writer that opened it
//     just before the swap), wait until nobody holds it open, append the rest.
//  6. Write the new log and both directories out to disk, then delete plog.tmp
//     and the journal.
//
// A failure in 5 or 6 swaps the two files back and appends to the old log the
// lines that writers put into the new one meanwhile.
//
// Termination signals are held back from step 2 on, so the process ends only
// with the purge finished or undone; start-up acts on them afterwards.
#include "app/purge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/held_signals.h"
#include "app/purge_io.h"
#include "app/purge_journal.h"
#include "app/swapped_log.h"
#include "log/day_index.h"
#include "log/line_reader.h"
#include "log/log_date.h"
#include "log/log_stream.h"
#include "screen/console.h"
#include "screen/platform.h"

namespace kdw {
namespace {

// The indexer's read limit for the lines after a day's first one.
constexpr std::size_t kIndexLineLimit = 1024;
constexpr std::size_t kCopyBlock = 64 * 1024;

class LogPurge {
 public:
  LogPurge(std::string name, const PurgeOptions& options)
      : name_(std::move(name)), options_(options) {}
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
  // Appends the old log from copiedTo_ to its end to the new file.
  std::string copyToEnd();
  std::string abandon(const std::string& why);
  std::string afterSwap();

  std::string name_;
  const PurgeOptions& options_;
  PurgeJournal journal_;
  struct stat log_ {};
  off_t keptStart_ = 0;
  int oldFd_ = -1;  // the old log; it keeps this descriptor through every rename
  int newFd_ = -1;  // the new log, opened for appending, as the mailer appends
  ino_t newInode_ = 0;
  off_t copiedTo_ = 0;  // how far the old file has reached the new one
};

bool LogPurge::findKeptStart(std::uint32_t firstKept) {
  // The kept part begins with the first line of the first kept day. A log whose line there
  // does not carry that day's date, just after a line end, is not the one indexed.
  const DayRecord& first = dayTable()[firstKept];
  keptStart_ = off_t(first.offset);
  if (keptStart_ <= 0) return false;
  char before = 0;
  std::size_t got = 0;
  if (readAt(fileno(logStream()), &before, 1, keptStart_ - 1, &got) != 0 || got != 1 ||
      before != '\n')
    return false;
  LineReader reader(fileno(logStream()));
  reader.seek(first.offset);
  LineView line;
  return reader.next(kIndexLineLimit, line) && lineDate(line.text()) == first.date;
}

std::string LogPurge::refusal(std::uint32_t firstKept) {
  std::FILE* stream = logStream();
  if (!stream || fstat(fileno(stream), &log_) != 0) return "the log is not open";
  // A user who may only read the log must not be able to replace it.
  const int mode = fcntl(fileno(stream), F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return "the log is read-only";
  struct stat named;
  if (lstat(name_.c_str(), &named) != 0) return errorText("cannot look at the log", errno);
  if (!S_ISREG(named.st_mode)) return "the log is not a plain file";
  // The other name would keep the old file, and a writer using it would write outside the log.
  if (named.st_nlink > 1) return "the log has more than one hard link";
  if (!sameFile(named, log_) || !findKeptStart(firstKept))
    return "the log changed after it was indexed";

  for (const char* name : {kPurgeCopyName, kPurgeNewName, PurgeJournal::kName}) {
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
  switch (waitUntilFree(log_, options_.waitBefore, options_.pollStep)) {
    case WaitEnd::Free: return {};
    case WaitEnd::StillHeld: return "another process holds the log open";
    case WaitEnd::Interrupted: return kInterruptedBySignal;
  }
  return {};
}

std::string LogPurge::run(std::uint32_t firstKept) {
  if (std::string why = refusal(firstKept); !why.empty()) return why;
  HeldSignals signals;
  if (const int error = journal_.create())
    return errorText(std::string("cannot create ") + PurgeJournal::kName, error);
  options_.reach(PurgeStep::JournalMade);
  if (std::string why = copyBeforeSwap(); !why.empty()) return abandon(why);
  if (const int error =
          journal_.swapping(log_.st_dev, log_.st_ino, newInode_, keptStart_, copiedTo_))
    return abandon(errorText(std::string("cannot write ") + PurgeJournal::kName, error));
  options_.reach(PurgeStep::SwapRecorded);
  if (const int error = DosExchange(kPurgeNewName, name_.c_str()))
    return abandon(errorText("cannot put the new log in place", error));
  options_.reach(PurgeStep::Swapped);
  // A log rotated away and made anew under its name meanwhile is not the file that was copied.
  struct stat swapped;
  if (lstat(kPurgeNewName, &swapped) != 0 || !sameFile(swapped, log_)) {
    if (DosExchange(kPurgeNewName, name_.c_str()) != 0) {
      // Neither file is the one the journal names: the next start-up could do nothing with it.
      journal_.remove();
      return std::string("the log changed during the purge; the file made under its name is in ") +
             kPurgeNewName;
    }
    return abandon("the log changed during the purge");
  }
  return afterSwap();
}

std::string LogPurge::copyBeforeSwap() {
  newFd_ = open(kPurgeNewName, O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (newFd_ < 0) return errorText(std::string("cannot create ") + kPurgeNewName, errno);
  options_.reach(PurgeStep::NewLogCreated);
  // The mailer may run as another user: a new log that is not its file as the old one was
  // could leave it unable to write. Owner first, since a change of owner clears set-id bits.
  struct stat made;
  if (fchown(newFd_, log_.st_uid, log_.st_gid) != 0 || fstat(newFd_, &made) != 0 ||
      made.st_uid != log_.st_uid || made.st_gid != log_.st_gid)
    return std::string("cannot give ") + kPurgeNewName + " the log's owner and group";
  newInode_ = made.st_ino;
  if (fchmod(newFd_, log_.st_mode & 07777) != 0)
    return errorText(std::string("cannot set the permissions of ") + kPurgeNewName, errno);

  copiedTo_ = keptStart_;
  if (std::string why = copyToEnd(); !why.empty()) return why;
  if (fsync(newFd_) != 0) return errorText(std::string("cannot write ") + kPurgeNewName, errno);
  options_.reach(PurgeStep::Copied);
  // Lines written while the copy went to disk go in now, before the swap, so
  // that they stay ahead of the lines writers put into the new log after it.
  return copyToEnd();
}

std::string LogPurge::copyToEnd() {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    if (HeldSignals::terminationPending()) return kInterruptedBySignal;
    std::size_t got = 0;
    if (const int error = readAt(oldFd_, block.data(), block.size(), copiedTo_, &got))
      return errorText("cannot read the log", error);
    if (got == 0) return {};
    if (const int error = writeAll(newFd_, block.data(), got))
      return errorText(std::string("cannot write ") + kPurgeNewName, error);
    copiedTo_ += off_t(got);
    options_.reach(PurgeStep::Copying);
  }
}

std::string LogPurge::abandon(const std::string& why) {
  if (newFd_ >= 0) {
    close(newFd_);
    newFd_ = -1;
    DosDelete(kPurgeNewName);
  }
  journal_.remove();
  return why;
}

std::string LogPurge::afterSwap() {
  // Only the purge knows plog.new; under plog.tmp the old log is where it is looked for.
  const char* sideName = kPurgeNewName;
  if (DosMove(kPurgeNewName, kPurgeCopyName) == 0) {
    sideName = kPurgeCopyName;
    options_.reach(PurgeStep::OldRenamed);
  }
  SwappedLog files(name_, sideName, PurgeSide::New, std::exchange(oldFd_, -1),
                   std::exchange(newFd_, -1), journal_, options_);
  // What a writer put into the old file just before the swap goes in at once, to keep the order.
  std::string why = files.takeInOld();
  if (why.empty()) {
    std::this_thread::sleep_for(options_.swapSettle);
    why = files.finish();
  }
  if (why.empty()) return {};
  // The journal stays, and the next start-up finishes the purge as after a kill.
  if (why == kInterruptedBySignal) return why + "; the next start-up finishes the purge";
  const std::string left = files.undo();
  return left.empty() ? why : why + "; " + left;
}

}  // namespace

bool purgeApplies(std::uint16_t age, const DayTable& days) {
  return age != 0 && days.firstOfLastDates(age) > 0;
}

PurgeOutcome purgeLog(std::uint16_t age, const char* logFileName, const PurgeOptions& options) {
  // The last `age` dates are kept, however many records a date that came back made of them.
  const std::uint32_t firstKept = dayTable().firstOfLastDates(age);
  char text[48];
  std::snprintf(text, sizeof text, "Purging %u day(s)... ", unsigned(firstKept));
  console().message(text);

  std::string why = LogPurge(logFileName, options).run(firstKept);
  closeLogStream();
  if (!why.empty()) {
    console().message("Log not purged: " + why + "\n\r");
    return PurgeOutcome::NotPurged;
  }
  console().message("Done\n\r");
  return PurgeOutcome::Purged;
}

}  // namespace kdw
