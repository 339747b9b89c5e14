// How long the purge waits for other processes, and where a test may stop it.
#pragma once

#include <chrono>
#include <functional>

namespace kdw {

// The points between the purge's changes to files. A purge cut short at any of
// them is finished or undone by the next start-up.
enum class PurgeStep {
  JournalMade,     // plog.jnl names the log and a copy without a name; nothing else has changed
  NewLogCreated,   // the copy is plog.new, empty
  Copying,         // part of the kept days is in plog.new
  Copied,          // the kept days are in plog.new and on disk; the log may have grown since,
                   // and plog.new is not yet leased
  SwapRecorded,    // the journal names both files and the copy's length; no name changed yet
  Swapped,         // the log's name holds the new file, plog.new the old one
  OldRenamed,      // the old file is plog.tmp
  AppendRecorded,  // an append from one file to the other is in the journal, not made yet
  Appended,        // that append is made, and not yet in the journal
  SwappedBack,     // undoing: the log's name holds the old file again
  Synced,          // the log and the directories are written out to disk
  DoneRecorded,    // the journal says the log is whole; the other file is not deleted yet
  OtherDeleted,    // the file that is not the log is deleted, the journal not yet
};

struct PurgeOptions {
  // A writer that opens the log for each line holds it for a moment only; one
  // that keeps it open does not let go, and then the purge is refused or undone.
  std::chrono::milliseconds waitBefore{1000};     // for holders of the log, before any change
  std::chrono::milliseconds waitAfterSwap{3000};  // for holders of the file that lost the name
  // Lets an open that found a file just before a swap reach the process's table of files.
  std::chrono::milliseconds swapSettle{20};
  std::chrono::milliseconds pollStep{5};
  // Called as each step is reached; tests end the process there.
  std::function<void(PurgeStep)> atStep;

  void reach(PurgeStep step) const {
    if (atStep) atStep(step);
  }
};

}  // namespace kdw
