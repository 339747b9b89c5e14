// The recovery of a purge that was cut short (the process killed). Which file
// holds the log's name tells how far the purge came: the old one, and the
// purge is undone (the lines that writers put into the new file meanwhile go
// to the log); the new one, and it is finished (what the old file gained since
// the copy goes to the log).
//
// Anyone who can write the current directory can put files under the purge's
// names, and the journal's checksum is no secret. So the recovery first proves
// that every file it would act on is one the purge made: a regular file with
// one link, owned by the log's owner, with the device and inode the journal
// names, at least as long as the journal says, and, for the two logs, each a
// copy of the other where the purge copied it; every size and offset in the
// journal is held against the files' real sizes before anything is read. A
// file the purge is done with is deleted only while its size and change time
// are what the journal recorded. Anything less, and nothing is touched.
#include "purge/purge_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "log/file_system.h"
#include "purge/held_signals.h"
#include "purge/purge.h"
#include "purge/purge_io.h"
#include "purge/purge_journal.h"
#include "purge/swapped_log.h"
#include "screen/console.h"

namespace kdw {
namespace {

// How much of each end of the copy is compared with the old log.
constexpr std::size_t kComparedBytes = std::size_t{64} * 1024;

ino_t inodeOf(const PurgeJournalState& state, PurgeSide side) {
  return side == PurgeSide::Old ? state.oldInode : state.newInode;
}

PurgeSide otherSide(PurgeSide side) {
  return side == PurgeSide::Old ? PurgeSide::New : PurgeSide::Old;
}

// A file the recovery would act on, as looked at by name: "" and `file` when it
// is the journal's `side` file as a purge leaves it; else why it is not.
std::string examine(const PurgeJournalState& state, PurgeSide side, const struct stat& file) {
  if (S_ISLNK(file.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(file.st_mode)) return "it is no regular file";
  if (file.st_dev != state.device || file.st_ino != inodeOf(state, side))
    return std::string("it is not the file ") + PurgeJournal::kName + " names";
  if (file.st_nlink != 1) return "it has another hard link";
  if (file.st_uid != state.owner) return "it belongs to another user than the log";
  return {};
}

struct Files {
  PurgeSide logHolds = PurgeSide::Old;
  struct stat log {};
  std::string sideName;  // "" when neither plog.new nor plog.tmp holds the other file
  struct stat side {};
};

// What a name holds, when it is the other file: "" when the name is free or holds it.
std::string lookForSide(const char* name, const PurgeJournalState& state, PurgeSide side,
                        Files& files) {
  struct stat file;
  if (lstat(name, &file) != 0) return {};
  const std::string why = examine(state, side, file);
  if (!why.empty()) return std::string(name) + " is in the way: " + why;
  files.sideName = name;
  files.side = file;
  return {};
}

// Whether the journal's sizes and offsets fit the files as they are.
bool sizesFit(const PurgeJournalState& state, off_t oldSize, off_t newSize, bool haveNew) {
  if (state.keptStart > oldSize) return false;
  // While copying, the copy holds no more than the old file beyond the kept start.
  if (!state.swapping) return !haveNew || newSize <= oldSize - state.keptStart;
  if (state.copied > oldSize || state.oldTakenTo > oldSize) return false;
  if (!haveNew) return true;
  if (state.newCopied() > newSize || state.newMovedTo > newSize) return false;
  if (!state.ownInNew.empty() && state.ownInNew.back().end > newSize) return false;
  if (const auto& pending = state.pending) {
    const off_t targetSize = pending->target == PurgeSide::Old ? oldSize : newSize;
    const off_t sourceSize = pending->target == PurgeSide::Old ? newSize : oldSize;
    if (pending->targetSize > targetSize || pending->sourceEnd > sourceSize) return false;
  }
  return true;
}

// Whether `size` bytes of `a` at `atA` are those of `b` at `atB`.
bool sameBytes(int a, off_t atA, int b, off_t atB, std::size_t size) {
  std::vector<char> first(size), second(size);
  std::size_t gotA = 0, gotB = 0;
  return readAt(a, first.data(), size, atA, &gotA) == 0 &&
         readAt(b, second.data(), size, atB, &gotB) == 0 && gotA == size && gotB == size &&
         first == second;
}

// Whether the new file begins, and up to the swap ends, as the old one does from the kept start.
bool isCopy(const PurgeJournalState& state, int oldFd, int newFd, off_t newSize) {
  const off_t copy = state.swapping ? state.newCopied() : newSize;
  const std::size_t head = std::size_t(std::min<off_t>(copy, off_t(kComparedBytes)));
  if (!sameBytes(newFd, 0, oldFd, state.keptStart, head)) return false;
  const off_t tailAt = std::max<off_t>(0, copy - off_t(kComparedBytes));
  return sameBytes(newFd, tailAt, oldFd, state.keptStart + tailAt, std::size_t(copy - tailAt));
}

// Opens a file that was looked at by name, for appending; -1 unless it is still that file.
int openLookedAt(const std::string& name, const struct stat& looked) {
  const int fd = open(name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat file;
  if (fd >= 0 && (fstat(fd, &file) != 0 || !sameFile(file, looked))) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

enum class Recovered { Finished, Undone };

struct Outcome {
  std::string inTheWay;  // a file the purge did not make, or not as the journal says: nothing done
  std::string failed;    // the recovery could not be made; the journal stays
  Recovered recovered = Recovered::Undone;
};

Outcome inTheWay(const std::string& why) { return {why, {}, Recovered::Undone}; }

// Finds the journal's files and proves them the purge's; fills `files`.
Outcome prove(const std::string& logName, const PurgeJournal& journal, Files& files) {
  const PurgeJournalState& state = journal.state();
  const std::string journalInTheWay = std::string(PurgeJournal::kName) + " is in the way: ";
  if (lstat(logName.c_str(), &files.log) != 0)
    return {{}, errorText("cannot look at the log", errno), Recovered::Undone};
  if (!S_ISREG(files.log.st_mode) || files.log.st_nlink != 1 || files.log.st_dev != state.device ||
      (files.log.st_ino != state.oldInode && files.log.st_ino != state.newInode))
    return inTheWay(journalInTheWay + "it names another log");
  files.logHolds = files.log.st_ino == state.newInode ? PurgeSide::New : PurgeSide::Old;
  // The names are swapped only after the journal says so.
  if (files.logHolds == PurgeSide::New && !state.swapping)
    return inTheWay(journalInTheWay + "it names another log");
  if (files.log.st_uid != state.owner || journal.fileOwner() != state.owner)
    return inTheWay(journalInTheWay + "it belongs to another user than the log");

  const PurgeSide other = otherSide(files.logHolds);
  for (const char* name : {kPurgeNewName, kPurgeCopyName}) {
    if (!files.sideName.empty()) break;
    if (std::string why = lookForSide(name, state, other, files); !why.empty())
      return inTheWay(why);
  }
  const bool haveSide = !files.sideName.empty();
  const struct stat& oldFile = files.logHolds == PurgeSide::Old ? files.log : files.side;
  const struct stat& newFile = files.logHolds == PurgeSide::New ? files.log : files.side;
  const bool haveNew = files.logHolds == PurgeSide::New || haveSide;
  if (files.logHolds == PurgeSide::New && !haveSide) return {};
  if (!sizesFit(state, oldFile.st_size, newFile.st_size, haveNew))
    return inTheWay(journalInTheWay + "its sizes do not fit the files");
  if (state.done && haveSide && !sameMark(markOf(files.side), state.other))
    return inTheWay(files.sideName + " is in the way: it changed after the purge was done with it");
  return {};
}

// Proves that the log and the other file are copies of each other where the
// purge copied; "" or why not.
std::string proveCopy(const PurgeJournalState& state, const Files& files, int logFd, int sideFd) {
  const bool logIsNew = files.logHolds == PurgeSide::New;
  const int oldFd = logIsNew ? sideFd : logFd;
  const int newFd = logIsNew ? logFd : sideFd;
  const off_t newSize = logIsNew ? files.log.st_size : files.side.st_size;
  if (isCopy(state, oldFd, newFd, newSize)) return {};
  return files.sideName + " is in the way: it is no copy of the log where the purge copied it";
}

// "" when the log is whole again; `recovered` says how.
Outcome recover(const std::string& logName, PurgeJournal& journal, const PurgeOptions& options) {
  const PurgeJournalState& state = journal.state();
  Files files;
  Outcome outcome = prove(logName, journal, files);
  if (!outcome.inTheWay.empty() || !outcome.failed.empty()) return outcome;
  const bool holdsNew = files.logHolds == PurgeSide::New;
  outcome.recovered = holdsNew ? Recovered::Finished : Recovered::Undone;
  const auto failed = [&outcome](const std::string& why) {
    outcome.failed = why;
    return outcome;
  };
  const auto removeJournal = [&]() {
    if (const int error = journal.remove())
      outcome.failed = errorText(std::string("cannot delete ") + PurgeJournal::kName, error);
    return outcome;
  };
  if (files.sideName.empty()) {
    // Without the new file nothing was swapped; without the old one after a swap the purge was
    // done but for its journal.
    if (!holdsNew || state.done) return removeJournal();
    return failed(std::string("the old log is in neither ") + kPurgeNewName + " nor " +
                  kPurgeCopyName);
  }
  const int logFd = openLookedAt(logName, files.log);
  if (logFd < 0) return failed(errorText("cannot open the log", errno));
  const int sideFd = openLookedAt(files.sideName, files.side);
  if (sideFd < 0) {
    const int error = errno;
    close(logFd);
    return failed(errorText("cannot open " + files.sideName, error));
  }
  if (std::string why = proveCopy(state, files, logFd, sideFd); !why.empty()) {
    close(logFd);
    close(sideFd);
    return inTheWay(why);
  }
  if (state.done || !state.swapping) {
    // The purge was done with the other file, or was copying into plog.new: it goes.
    close(logFd);
    close(sideFd);
    if (const int error = DosDelete(files.sideName.c_str()))
      return failed(errorText("cannot delete " + files.sideName, error));
    return removeJournal();
  }
  SwappedLog swapped(logName, files.sideName, files.logHolds, holdsNew ? sideFd : logFd,
                     holdsNew ? logFd : sideFd, journal, options);
  if (std::string why = swapped.settlePending(); !why.empty()) return failed(why);
  if (!holdsNew) return failed(swapped.undo());
  const std::string why = swapped.finish();
  if (why.empty() || why == kInterruptedBySignal || swapped.done()) return failed(why);
  outcome.recovered = Recovered::Undone;
  const std::string left = swapped.undo();
  return failed(left.empty() ? std::string() : why + "; " + left);
}

}  // namespace

std::string recoverInterruptedPurge(const char* logFileName, const PurgeOptions& options) {
  HeldSignals signals;
  PurgeJournal journal;
  Outcome outcome;
  switch (journal.resume()) {
    case PurgeJournal::Found::None:
    // A purge that runs now holds it; a purge due here refuses to run beside it.
    case PurgeJournal::Found::Busy: return {};
    case PurgeJournal::Found::NotOurs: return journal.why();
    case PurgeJournal::Found::Ours: outcome = recover(logFileName, journal, options); break;
  }
  if (!outcome.inTheWay.empty()) return outcome.inTheWay;
  if (!outcome.failed.empty())
    console().message("Interrupted purge not recovered: " + outcome.failed + "\n\r");
  else if (outcome.recovered == Recovered::Finished)
    console().message("Interrupted purge finished\n\r");
  else
    console().message("Interrupted purge undone\n\r");
  return {};
}

}  // namespace kdw
