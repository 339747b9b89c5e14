// The purge's journal, plog.jnl: a record written before each change of a name
// or of a file that holds, or held, the log's name, so that a purge cut short
// can be finished or undone by the next start-up, and a plog.tmp or plog.new
// that the purge did not write is never taken for its own.
//
// It is made without a name, given its first record (the log and the copy it
// names), and only then named plog.jnl: a journal is never seen empty, and an
// empty, torn or unreadable plog.jnl is no journal of the purge's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kdw {

// The most bytes the purge appends to a file in one write, and so what one
// record of an append may name.
inline constexpr off_t kMostAppended = off_t{64} * 1024;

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

// A file as the journal last saw it: its change time moves with every write,
// rename or change of owner, and no user can set it.
struct FileMark {
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;
};

// The file as a journal record keeps it.
FileMark markOf(const struct stat& file);
bool sameMark(const FileMark& a, const FileMark& b);

// What the journal's records say, in the order they were written.
struct PurgeJournalState {
  // The first record: the log, the copy made for it, where the kept part begins.
  dev_t device = 0;
  ino_t oldInode = 0;
  ino_t newInode = 0;
  off_t keptStart = 0;
  uid_t owner = 0;  // the log's owner, and so the owner of every file of the purge

  bool swapping = false;  // the names are about to be swapped; before, the purge was copying
  off_t copied = 0;       // the old file's length copied when the names were swapped
  off_t oldTakenTo = 0;   // the old file's bytes up to here are in the new one
  off_t newMovedTo = 0;  // the new file's bytes up to here, but the purge's own, are in the old one
  std::vector<Stretch> ownInNew;  // what the purge appended to the new file, in order
  std::optional<PendingAppend> pending;
  bool done = false;  // the log is whole; `other` may be deleted, then the journal
  FileMark other;     // when done: the file that is not the log, as it was then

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

  // Makes the journal with its first record, owned by `owner` and `group`,
  // readable and writable by the owner alone, and names it plog.jnl, which must
  // not exist. 0, or an errno value.
  int create(dev_t device, ino_t oldInode, ino_t newInode, off_t keptStart, uid_t owner,
             gid_t group);

  enum class Found {
    None,     // there is no plog.jnl
    Busy,     // a purge that runs holds it
    Ours,     // it is a journal of the purge's, and state() says what it holds
    NotOurs,  // it is not, or cannot be read, and is left as it is: why() says why
  };
  // Looks at plog.jnl, and reads it when it is a regular file with one link
  // and whole records that are the purge's; only then does this object write
  // or delete it. The owner is the caller's to check, against the log's.
  Found resume();
  const std::string& why() const { return why_; }
  uid_t fileOwner() const { return fileOwner_; }

  // Each of these writes one record and applies it; 0, or an errno value.
  int swapping(off_t copied);
  int appending(const PendingAppend& append);
  int appended(PurgeSide target, Stretch landed, off_t sourceBegin);
  int done(const FileMark& other);

  // Deletes the journal: the purge it describes is over. 0, or an errno value.
  int remove();

  const PurgeJournalState& state() const { return state_; }

 private:
  struct Record;
  int write(const Record& record);
  bool apply(const Record& record);
  bool readRecords(off_t size);

  int fd_ = -1;
  bool named_ = false;  // plog.jnl is this object's file
  uid_t fileOwner_ = 0;
  std::string why_;
  PurgeJournalState state_;
};

}  // namespace kdw
