// The recovery of a purge that was cut short (the process killed). Which file
// holds the log's name tells how far the purge came: the old one, and the
// purge is undone (the lines that writers put into the new file meanwhile go
// to the log); the new one, and it is finished (what the old file gained since
// the copy goes to the log).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/held_signals.h"
#include "app/purge.h"
#include "app/purge_io.h"
#include "app/purge_journal.h"
#include "app/swapped_log.h"
#include "screen/console.h"
#include "screen/platform.h"

namespace kdw {
namespace {

// Whether the file is the journal's old or new one. Both only grew since the
// swap, which tells a file made anew under a freed inode number from most of them.
bool isFile(const struct stat& file, const PurgeJournalState& state, PurgeSide side) {
  const ino_t inode = side == PurgeSide::Old ? state.oldInode : state.newInode;
  const off_t length = side == PurgeSide::Old ? state.copied : state.newCopied();
  return file.st_dev == state.device && file.st_ino == inode && file.st_size >= length;
}

// The name, plog.new or plog.tmp, that holds the file; "" when neither does.
std::string sideNameOf(const PurgeJournalState& state, PurgeSide side) {
  for (const char* name : {kPurgeNewName, kPurgeCopyName}) {
    struct stat file;
    if (lstat(name, &file) == 0 && S_ISREG(file.st_mode) && isFile(file, state, side)) return name;
  }
  return {};
}

int openAppending(const std::string& name, const PurgeJournalState& state, PurgeSide side) {
  const int fd = open(name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  struct stat file;
  if (fd >= 0 && (fstat(fd, &file) != 0 || !isFile(file, state, side))) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

enum class Recovered { Finished, Undone };

// "" when the log is whole again; `recovered` says how.
std::string recover(const std::string& logName, PurgeJournal& journal, const PurgeOptions& options,
                    Recovered* recovered) {
  const PurgeJournalState& state = journal.state();
  *recovered = Recovered::Undone;
  if (!state.swapping) {
    // The purge was copying: the log is untouched, and plog.new is the copy.
    struct stat copy;
    if (lstat(kPurgeNewName, &copy) == 0 && S_ISREG(copy.st_mode)) DosDelete(kPurgeNewName);
    journal.remove();
    return {};
  }
  struct stat log;
  if (lstat(logName.c_str(), &log) != 0) return errorText("cannot look at the log", errno);
  const bool holdsNew = isFile(log, state, PurgeSide::New);
  if (!holdsNew && !isFile(log, state, PurgeSide::Old))
    return std::string("the log is neither file of the purge in ") + PurgeJournal::kName;
  if (holdsNew) *recovered = Recovered::Finished;

  const PurgeSide logSide = holdsNew ? PurgeSide::New : PurgeSide::Old;
  const PurgeSide other = holdsNew ? PurgeSide::Old : PurgeSide::New;
  const std::string side = sideNameOf(state, other);
  if (side.empty()) {
    // Without the new file nothing was swapped; without the old one after a swap the purge was
    // done but for its journal.
    if (!holdsNew || state.done) {
      journal.remove();
      return {};
    }
    return std::string("the old log is in neither ") + kPurgeNewName + " nor " + kPurgeCopyName;
  }
  if (state.done) {
    DosDelete(side.c_str());
    journal.remove();
    return {};
  }

  const int logFd = openAppending(logName, state, logSide);
  if (logFd < 0) return errorText("cannot open the log", errno);
  const int sideFd = openAppending(side, state, other);
  if (sideFd < 0) {
    const int error = errno;
    close(logFd);
    return errorText("cannot open " + side, error);
  }
  SwappedLog files(logName, side, logSide, holdsNew ? sideFd : logFd, holdsNew ? logFd : sideFd,
                   journal, options);
  if (std::string why = files.settlePending(); !why.empty()) return why;
  if (holdsNew) {
    const std::string why = files.finish();
    if (why.empty() || why == kInterruptedBySignal) return why;
    *recovered = Recovered::Undone;
    const std::string left = files.undo();
    return left.empty() ? std::string() : why + "; " + left;
  }
  return files.undo();
}

}  // namespace

void recoverInterruptedPurge(const char* logFileName, const PurgeOptions& options) {
  HeldSignals signals;
  PurgeJournal journal;
  const int error = journal.resume();
  // A plog.jnl that is not the purge's, or that a purge running now holds, is
  // left as it is, and a purge due here refuses to run beside it.
  if (error == ENOENT || error == EINVAL || error == EBUSY) return;
  Recovered recovered = Recovered::Undone;
  const std::string why = error != 0
                              ? errorText(std::string("cannot open ") + PurgeJournal::kName, error)
                              : recover(logFileName, journal, options, &recovered);
  if (!why.empty())
    console().message("Interrupted purge not recovered: " + why + "\n\r");
  else if (recovered == Recovered::Finished)
    console().message("Interrupted purge finished\n\r");
  else
    console().message("Interrupted purge undone\n\r");
}

}  // namespace kdw
