// The recovery of a purge that was cut short (the process killed, the machine
// stopped). Which file holds the log's name tells how far the purge came: the
// old one, and the purge is undone (the lines that writers put into the new
// file meanwhile go to the log); the new one, and it is finished (what the old
// file gained since the copy goes to the log).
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

bool isFile(const struct stat& file, dev_t device, ino_t inode) {
  return inode != 0 && file.st_dev == device && file.st_ino == inode;
}

// The name, plog.new or plog.tmp, that holds the file; "" when neither does.
std::string sideNameOf(dev_t device, ino_t inode) {
  for (const char* name : {kPurgeNewName, kPurgeCopyName}) {
    struct stat file;
    if (lstat(name, &file) == 0 && isFile(file, device, inode)) return name;
  }
  return {};
}

int openAppending(const std::string& name, dev_t device, ino_t inode) {
  const int fd = open(name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  struct stat file;
  if (fd >= 0 && (fstat(fd, &file) != 0 || !isFile(file, device, inode))) {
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
  const bool holdsNew = isFile(log, state.device, state.newInode);
  if (!holdsNew && !isFile(log, state.device, state.oldInode))
    return std::string("the log is neither file of the purge in ") + PurgeJournal::kName;
  if (holdsNew) *recovered = Recovered::Finished;

  const std::string side = sideNameOf(state.device, holdsNew ? state.oldInode : state.newInode);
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

  const int logFd = openAppending(logName, log.st_dev, log.st_ino);
  if (logFd < 0) return errorText("cannot open the log", errno);
  const int sideFd = openAppending(side, state.device, holdsNew ? state.oldInode : state.newInode);
  if (sideFd < 0) {
    const int error = errno;
    close(logFd);
    return errorText("cannot open " + side, error);
  }
  SwappedLog files(logName, side, holdsNew ? PurgeSide::New : PurgeSide::Old,
                   holdsNew ? sideFd : logFd, holdsNew ? logFd : sideFd, journal, options);
  if (std::string why = files.settlePending(); !why.empty()) return why;
  if (holdsNew) {
    const std::string why = files.finish();
    if (why.empty()) return {};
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
  // A plog.jnl that is not the purge's is left as it is, and the purge refuses to run beside it.
  if (error == ENOENT || error == EINVAL) return;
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
