// The old and the new file of a purge once the new one may hold the log's
// name: the purge finishes or undoes itself through it, and so does the
// recovery of a purge cut short. Every append to a file that writers append
// to as well goes through the journal first.
#pragma once

#include <cstddef>
#include <string>

#include "purge/purge_io.h"
#include "purge/purge_journal.h"
#include "purge/purge_options.h"

namespace kdw {

class SwappedLog {
 public:
  // Takes the two descriptors, open for appending, and closes them. `sideName`
  // is the name of whichever file does not hold the log's name. `newLease`, when
  // held, keeps writers from the new file until finish() or undo() lets them go.
  SwappedLog(std::string logName, std::string sideName, PurgeSide logHolds, int oldFd, int newFd,
             PurgeJournal& journal, const PurgeOptions& options, WriteLease newLease = {});
  ~SwappedLog();
  SwappedLog(const SwappedLog&) = delete;
  SwappedLog& operator=(const SwappedLog&) = delete;

  // Settles an append that the journal announced and did not see made, by
  // looking for its bytes where they would have landed. "" or why not.
  std::string settlePending();
  // Appends to the new file what the old one holds beyond what it already
  // gave. "" or why not.
  std::string takeInOld();
  // With the new file under the log's name: waits until nobody holds the old
  // one, takes in its rest, lets the writers go, writes the log out and deletes
  // the old file. "" when done; else why not, with nothing lost, and undo() is
  // next unless done().
  std::string finish();
  // Gives the old file the log's name again, appends to it the lines that
  // writers put into the new one, and deletes the new one. "" when done; else
  // where the lines were left (the journal stays, for the next start-up).
  std::string undo();
  // The log is whole: only the other file and the journal were left to delete,
  // and the next start-up deletes what could not be.
  bool done() const { return journal_.state().done; }

 private:
  int fdOf(PurgeSide side) const { return side == PurgeSide::Old ? oldFd_ : newFd_; }
  // Appends the source's bytes from `sourceBegin` to the target, journaled.
  std::string append(PurgeSide target, const char* bytes, std::size_t size, off_t sourceBegin);
  std::string moveNewLines();
  // Takes a lease on the old file for the undo, once nobody else holds it.
  void leaseOld();
  std::string deleteSide();

  std::string logName_;
  std::string sideName_;
  PurgeSide logHolds_;
  int oldFd_;
  int newFd_;
  PurgeJournal& journal_;
  const PurgeOptions& options_;
  WriteLease newLease_;
  WriteLease oldLease_;
  bool oldHeld_ = false;  // another process kept the old file open past the wait
};

}  // namespace kdw
