// The purge's journal, plog.jnl: a record written before each change of a name
// or of a file that holds, or held, the log's name, so that a purge cut short
// can be finished or undone by the next start-up, and a plog.tmp or plog.new
// that the purge did not write is never taken for its own.
//
// It is made empty before plog.new, and an empty journal says that the purge
// was copying: the log was not touched, and plog.new is the purge's copy. Its
// first record, written just before the names are swapped, names both files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kdw {

// A stretch of bytes that the purge appended to a file that writers append to as well.
struct Stretch {
  off_t begin;
  off_t end;
};

enum class PurgeSide : std::int64_t { Old = 0, New = 1 };

// An append whose intent is in the journal and whose result is not.
struct PendingAppend {
  PurgeSide target;
  off_t targetSize;   // the target's size just before the append
  off_t sourceBegin;  // the bytes of the other file that were to be appended
  off_t sourceEnd;
};

// What the journal's records say, in the order they were written.
struct PurgeJournalState {
  bool swapping = false;  // the files are named; before, the purge was only copying
  dev_t device = 0;
  ino_t oldInode = 0;
  ino_t newInode = 0;
  off_t keptStart = 0;
  off_t copied = 0;      // the old file's length copied when the names were swapped
  off_t oldTakenTo = 0;  // the old file's bytes up to here are in the new one
  off_t newMovedTo = 0;  // the new file's bytes up to here, but the purge's own, are in the old one
  std::vector<Stretch> ownInNew;  // what the purge appended to the new file, in order
  std::optional<PendingAppend> pending;
  bool done = false;  // the log is whole; the other file and the journal may go

  // The new file's length when it took the log's name.
  off_t newCopied() const { return copied - keptStart; }
};

class PurgeJournal {
 public:
  static constexpr char kName[] = "plog.jnl";

  PurgeJournal() = default;
  PurgeJournal(const PurgeJournal&) = delete;
  PurgeJournal& operator=(const PurgeJournal&) = delete;
  ~PurgeJournal();

  // Makes the journal, empty; it must not exist yet. 0, or an errno value.
  int create();
  // Reads an existing journal and goes on writing it. 0; ENOENT when there is
  // none, EINVAL when it is not the purge's, EBUSY when a purge that runs
  // holds it, or another errno value.
  int resume();

  // Each of these writes one record and applies it; 0, or an errno value.
  int swapping(dev_t device, ino_t oldInode, ino_t newInode, off_t keptStart, off_t copied);
  int appending(const PendingAppend& append);
  int appended(PurgeSide target, Stretch landed, off_t sourceBegin);
  int done();

  // Writes the journal out to disk. 0, or an errno value.
  int sync() const;
  // Deletes the journal; the purge it describes is over.
  void remove();

  const PurgeJournalState& state() const { return state_; }

 private:
  struct Record;
  int write(const Record& record);
  bool apply(const Record& record);

  int fd_ = -1;
  PurgeJournalState state_;
};

}  // namespace kdw
