// The purge rewrites the one file the mailer keeps writing, so its order is
// chosen for what must never happen: the old bytes lost, a line of the mailer
// lost, doubled or put out of its order, the log's name missing for a moment (a
// writer that opens the log for each line would create a fresh file under it),
// or a file that the purge did not make taken for its own.
//
//  1. Refuse while nothing has changed: the log is read-only, no plain file,
//     has another hard link or is not the file that was indexed; plog.tmp,
//     plog.new or plog.jnl exists; the log and the current directory lie on
//     different file systems; a directory cannot be written; or another
//     process holds the log open.
//  2. Make the copy without a name, with the old log's owner and permission
//     bits, then the journal plog.jnl, whose first record names the log and the
//     copy, then name the copy plog.new. Every later step is recorded there
//     before it is made, so that the next start-up can finish or undo a purge
//     that was cut short, and acts only on the files the journal names.
//  3. Copy the old log from the kept start into plog.new and write it out to
//     disk; take a write lease on it, so that no writer can open it until the
//     purge lets go; take in what the log gained meanwhile, again until it
//     stops growing. Check that the copy is what the index named. Any failure
//     here, or a termination signal, deletes plog.new: the log was never touched.
//  4. Record the copy's length, then swap plog.new and the log in one step: the
//     log's name now holds the new file and the old file is named plog.new,
//     then plog.tmp. The name is never free, and writers that open it wait on
//     the lease.
//  5. Append what the old file gained since the copy (a writer that opened it
//     just before the swap), wait until nobody holds it open, append the rest,
//     then let the writers go: their lines come after every line of the old file.
//  6. Write the new log and both directories out to disk, then delete plog.tmp
//     and the journal.
//
// A failure in 5 or 6 swaps the two files back, the old one under a lease of
// its own, and appends to it the lines that writers put into the new one
// meanwhile. A file that cannot be deleted at the end stays with the journal,
// and the next start-up deletes it.
//
// Termination signals are held back from step 2 on, so the process ends only
// with the purge finished or undone; start-up acts on them afterwards.
#include "purge/purge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "log/day_index.h"
#include "log/file_system.h"
#include "log/line_reader.h"
#include "log/log_date.h"
#include "log/log_stream.h"
#include "purge/held_signals.h"
#include "purge/purge_io.h"
#include "purge/purge_journal.h"
#include "purge/swapped_log.h"
#include "screen/console.h"

namespace kdw {
namespace {

// The indexer's read limit.
constexpr std::size_t kIndexLineLimit = 1024;
constexpr std::size_t kCopyBlock = std::size_t{64} * 1024;

struct PurgeResult {
  bool purged = false;  // the log holds the kept days
  std::string why;      // what went wrong; with `purged`, what the next start-up finishes
};

class LogPurge {
 public:
  LogPurge(LogModel& log, std::string name, const PurgeOptions& options)
      : model_(log), name_(std::move(name)), options_(options) {}
  LogPurge(const LogPurge&) = delete;
  LogPurge& operator=(const LogPurge&) = delete;
  ~LogPurge() {
    if (oldFd_ >= 0) close(oldFd_);
    if (newFd_ >= 0) close(newFd_);
  }

  PurgeResult run(std::uint32_t firstKept);

 private:
  std::string refusal(std::uint32_t firstKept);
  std::string findKeptStart(std::uint32_t firstKept);
  std::string makeFiles();
  std::string copyBeforeSwap();
  // Appends the old log from copiedTo_ to its end to the new file.
  std::string copyToEnd();
  std::string checkCopy(std::uint32_t firstKept);
  std::string abandon(const std::string& why);
  PurgeResult afterSwap();

  LogModel& model_;  // the index it cuts by, and the stream it closes before the swap
  std::string name_;
  const PurgeOptions& options_;
  PurgeJournal journal_;
  WriteLease lease_;  // on the new file, from just before the last copy to the writers' release
  struct stat log_ {};
  off_t keptStart_ = 0;
  int oldFd_ = -1;         // the old log; it keeps this descriptor through every rename
  int newFd_ = -1;         // the new log, opened for appending, as the mailer appends
  bool newNamed_ = false;  // the new file is plog.new
  ino_t newInode_ = 0;
  off_t copiedTo_ = 0;  // how far the old file has reached the new one
};

std::string LogPurge::findKeptStart(std::uint32_t firstKept) {
  // The kept part begins with the first line of the first kept day. A log whose line there
  // does not carry that day's date, just after a line end, is not the one indexed.
  const char* const changed = "the log changed after it was indexed";
  const DayRecord& first = model_.days[firstKept];
  keptStart_ = off_t(first.offset);
  if (keptStart_ <= 0) return changed;
  char before = 0;
  std::size_t got = 0;
  if (const int error = readAt(model_.stream.fd(), &before, 1, keptStart_ - 1, &got))
    return errorText("cannot read the log", error);
  if (got != 1 || before != '\n') return changed;
  LineReader reader(model_.stream.fd());
  reader.seek(first.offset);
  LineView line;
  const bool found = reader.next(kIndexLineLimit, line) && lineDate(line.text()) == first.date;
  if (reader.error() != 0) return errorText("cannot read the log", reader.error());
  return found ? std::string() : changed;
}

std::string LogPurge::refusal(std::uint32_t firstKept) {
  if (std::string why = neverPurged(model_); !why.empty()) return why;
  std::FILE* stream = model_.stream.get();
  if (!stream || fstat(fileno(stream), &log_) != 0) return "the log is not open";
  // A user who may only read the log must not be able to replace it.
  const int mode = fcntl(fileno(stream), F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return "the log is read-only";
  struct stat named;
  if (lstat(name_.c_str(), &named) != 0) return errorText("cannot look at the log", errno);
  if (!S_ISREG(named.st_mode)) return "the log is not a plain file";
  // The other name would keep the old file, and a writer using it would write outside the log.
  if (named.st_nlink > 1) return "the log has more than one hard link";
  if (!sameFile(named, log_)) return "the log changed after it was indexed";
  if (std::string why = findKeptStart(firstKept); !why.empty()) return why;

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
  model_.stream.close();
  if (access("/proc/self/fd", R_OK) != 0) return "cannot see which processes hold the log open";
  switch (waitUntilFree(log_, options_.waitBefore, options_.pollStep)) {
    case WaitEnd::Free: return {};
    case WaitEnd::StillHeld: return "another process holds the log open";
    case WaitEnd::Interrupted: return kInterruptedBySignal;
  }
  return {};
}

PurgeResult LogPurge::run(std::uint32_t firstKept) {
  if (std::string why = refusal(firstKept); !why.empty()) return {false, why};
  HeldSignals signals;
  if (std::string why = makeFiles(); !why.empty()) return {false, abandon(why)};
  if (std::string why = copyBeforeSwap(); !why.empty()) return {false, abandon(why)};
  if (std::string why = checkCopy(firstKept); !why.empty()) return {false, abandon(why)};
  if (const int error = journal_.swapping(copiedTo_))
    return {false, abandon(errorText(std::string("cannot write ") + PurgeJournal::kName, error))};
  options_.reach(PurgeStep::SwapRecorded);
  if (const int error = DosExchange(kPurgeNewName, name_.c_str()))
    return {false, abandon(errorText("cannot put the new log in place", error))};
  options_.reach(PurgeStep::Swapped);
  // A log rotated away and made anew under its name meanwhile is not the file that was copied.
  struct stat swapped;
  if (lstat(kPurgeNewName, &swapped) != 0 || !sameFile(swapped, log_)) {
    if (DosExchange(kPurgeNewName, name_.c_str()) != 0) {
      // Neither file is the one the journal names: the next start-up could do nothing with it.
      journal_.remove();
      return {false, std::string("the log changed during the purge; the file made under its "
                                 "name is in ") +
                         kPurgeNewName};
    }
    return {false, abandon("the log changed during the purge")};
  }
  return afterSwap();
}

std::string LogPurge::makeFiles() {
  newFd_ = openUnnamed();
  if (newFd_ < 0) return errorText(std::string("cannot create ") + kPurgeNewName, errno);
  // The mailer may run as another user: a new log that is not its file as the old one was
  // could leave it unable to write. Owner first, since a change of owner clears set-id bits.
  struct stat made;
  if (fchown(newFd_, log_.st_uid, log_.st_gid) != 0 || fstat(newFd_, &made) != 0 ||
      made.st_uid != log_.st_uid || made.st_gid != log_.st_gid)
    return std::string("cannot give ") + kPurgeNewName + " the log's owner and group";
  newInode_ = made.st_ino;
  if (fchmod(newFd_, log_.st_mode & 07777) != 0)
    return errorText(std::string("cannot set the permissions of ") + kPurgeNewName, errno);
  if (const int error = journal_.create(log_.st_dev, log_.st_ino, newInode_, keptStart_,
                                        log_.st_uid, log_.st_gid))
    return error == EEXIST ? std::string(PurgeJournal::kName) + " already exists"
                           : errorText(std::string("cannot create ") + PurgeJournal::kName, error);
  options_.reach(PurgeStep::JournalMade);
  if (const int error = nameUnnamed(newFd_, kPurgeNewName))
    return error == EEXIST ? std::string(kPurgeNewName) + " already exists"
                           : errorText(std::string("cannot create ") + kPurgeNewName, error);
  newNamed_ = true;
  // Opened again by its name, so that the descriptor's entry in /proc names the file as it
  // is named from now on, as for any file the mailer's administrator looks at.
  const int named = open(kPurgeNewName, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (named < 0) return errorText(std::string("cannot open ") + kPurgeNewName, errno);
  if (fstat(named, &made) != 0 || made.st_ino != newInode_) {
    // Another file took the name meanwhile: it is not the purge's to delete.
    close(named);
    newNamed_ = false;
    return std::string(kPurgeNewName) + " changed while it was made";
  }
  close(std::exchange(newFd_, named));
  options_.reach(PurgeStep::NewLogCreated);
  return {};
}

std::string LogPurge::copyBeforeSwap() {
  copiedTo_ = keptStart_;
  if (std::string why = copyToEnd(); !why.empty()) return why;
  if (fsync(newFd_) != 0) return errorText(std::string("cannot write ") + kPurgeNewName, errno);
  options_.reach(PurgeStep::Copied);
  // From here until the writers are let go after the swap, a writer that opens the log by its
  // name waits, so that its line cannot come before lines still in the old file.
  lease_.take(newFd_);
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

// Read back from the copy: its length is what was read, and it begins with the first kept
// day's first line, with the day's date.
std::string LogPurge::checkCopy(std::uint32_t firstKept) {
  const char* const notCopied = "the copy in plog.new is not the part of the log that was indexed";
  struct stat copy;
  if (fstat(newFd_, &copy) != 0)
    return errorText(std::string("cannot look at ") + kPurgeNewName, errno);
  if (copy.st_size != copiedTo_ - keptStart_) return notCopied;
  const DayRecord& first = model_.days[firstKept];
  if (first.offset != keptStart_) return notCopied;
  LineReader reader(newFd_);
  reader.seek(0);
  LineView line;
  if (!reader.next(kIndexLineLimit, line)) {
    if (reader.error() != 0)
      return errorText(std::string("cannot read ") + kPurgeNewName, reader.error());
    return notCopied;
  }
  if (lineDate(line.text()) != first.date) return notCopied;
  return {};
}

std::string LogPurge::abandon(const std::string& why) {
  lease_.release();
  if (newFd_ >= 0) {
    close(newFd_);
    newFd_ = -1;
  }
  if (newNamed_) {
    // The journal stays with a copy that cannot be deleted: the next start-up deletes it.
    if (const int error = DosDelete(kPurgeNewName))
      return why + "; " + errorText(std::string("cannot delete ") + kPurgeNewName, error) +
             ", the next start-up deletes it";
    newNamed_ = false;
  }
  if (const int error = journal_.remove())
    return why + "; " + errorText(std::string("cannot delete ") + PurgeJournal::kName, error);
  return why;
}

PurgeResult LogPurge::afterSwap() {
  // Only the purge knows plog.new; under plog.tmp the old log is where it is looked for.
  const char* sideName = kPurgeNewName;
  if (DosMove(kPurgeNewName, kPurgeCopyName) == 0) {
    sideName = kPurgeCopyName;
    options_.reach(PurgeStep::OldRenamed);
  }
  SwappedLog files(name_, sideName, PurgeSide::New, std::exchange(oldFd_, -1),
                   std::exchange(newFd_, -1), journal_, options_, std::move(lease_));
  // What a writer put into the old file just before the swap goes in at once, to keep the order.
  std::string why = files.takeInOld();
  if (why.empty()) {
    std::this_thread::sleep_for(options_.swapSettle);
    why = files.finish();
  }
  if (why.empty()) return {true, {}};
  // The log is whole and purged; what could not be deleted is the next start-up's.
  if (files.done()) return {true, why};
  // The journal stays, and the next start-up finishes the purge as after a kill.
  if (why == kInterruptedBySignal) return {false, why + "; the next start-up finishes the purge"};
  const std::string left = files.undo();
  return {false, left.empty() ? why : why + "; " + left};
}

}  // namespace

bool purgeApplies(std::uint16_t age, const DayTable& days) {
  return age != 0 && days.firstOfLastDates(age) > 0;
}

namespace {

void printPurging(std::uint32_t firstKept) {
  char text[48];
  std::snprintf(text, sizeof text, "Purging %u day(s)... ", unsigned(firstKept));
  console().message(text);
}

}  // namespace

std::string neverPurged(const LogModel& log) {
  if (log.stream.compressed()) return "the log is compressed";
  if (log.stream.joined()) return "several log files are named";
  return {};
}

PurgeOutcome purgeLog(LogModel& log, std::uint16_t age, const char* logFileName,
                      const PurgeOptions& options) {
  // The last `age` dates are kept, however many records a date that came back made of them.
  const std::uint32_t firstKept = log.days.firstOfLastDates(age);
  printPurging(firstKept);
  const PurgeResult result = LogPurge(log, logFileName, options).run(firstKept);
  log.stream.close();
  if (result.purged) {
    console().message(result.why.empty() ? std::string("Done\n\r")
                                         : "Done, but " + result.why + "\n\r");
    return PurgeOutcome::Purged;
  }
  console().message("Log not purged: " + result.why + "\n\r");
  return PurgeOutcome::NotPurged;
}

void refusePurge(const DayTable& days, std::uint16_t age, const std::string& why) {
  printPurging(days.firstOfLastDates(age));
  console().message("Log not purged: " + why + "\n\r");
}

}  // namespace kdw
