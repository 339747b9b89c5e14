#include "purge/swapped_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "log/file_system.h"
#include "purge/purge_io.h"

namespace kdw {
namespace {

constexpr std::size_t kBlock = std::size_t(kMostAppended);
// How far past the size it had, an append announced in the journal is looked
// for: writers append a line or two in the moment between.
constexpr off_t kLandingWindow = off_t{1024} * 1024;

const char* describe(PurgeSide side) {
  return side == PurgeSide::Old ? "the old log" : "the new log";
}

PurgeSide other(PurgeSide side) { return side == PurgeSide::Old ? PurgeSide::New : PurgeSide::Old; }

// How much of a block read from a file to append in one write: up to its last
// line end, so that no writer's line lands inside one of the purge's. A block
// without a line end (a line longer than the block, or the file's last bytes)
// goes whole.
std::size_t wholeLines(const char* block, std::size_t size) {
  for (std::size_t end = size; end > 0; --end)
    if (block[end - 1] == '\n') return end;
  return size;
}

}  // namespace

SwappedLog::SwappedLog(std::string logName, std::string sideName, PurgeSide logHolds, int oldFd,
                       int newFd, PurgeJournal& journal, const PurgeOptions& options,
                       WriteLease newLease)
    : logName_(std::move(logName)),
      sideName_(std::move(sideName)),
      logHolds_(logHolds),
      oldFd_(oldFd),
      newFd_(newFd),
      journal_(journal),
      options_(options),
      newLease_(std::move(newLease)) {}

SwappedLog::~SwappedLog() {
  newLease_.release();
  oldLease_.release();
  close(oldFd_);
  close(newFd_);
}

std::string SwappedLog::append(PurgeSide target, const char* bytes, std::size_t size,
                               off_t sourceBegin) {
  const int fd = fdOf(target);
  const std::string cannot = std::string("cannot write ") + describe(target);
  while (size > 0) {
    struct stat before;
    if (fstat(fd, &before) != 0) return errorText(cannot, errno);
    const PendingAppend intent{target, before.st_size, sourceBegin, sourceBegin + off_t(size)};
    if (const int error = journal_.appending(intent))
      return errorText(std::string("cannot write ") + PurgeJournal::kName, error);
    options_.reach(PurgeStep::AppendRecorded);
    // One write: writers' lines land before or after it, never inside.
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return errorText(cannot, written < 0 ? errno : EIO);
    // The descriptor's position says where these bytes landed.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    options_.reach(PurgeStep::Appended);
    if (const int error = journal_.appended(target, {end - written, end}, sourceBegin))
      return errorText(std::string("cannot write ") + PurgeJournal::kName, error);
    bytes += written;
    size -= std::size_t(written);
    sourceBegin += written;
  }
  return {};
}

std::string SwappedLog::settlePending() {
  const std::optional<PendingAppend> pending = journal_.state().pending;
  if (!pending) return {};
  const std::size_t size = std::size_t(pending->sourceEnd - pending->sourceBegin);
  std::vector<char> wanted(size);
  std::size_t got = 0;
  if (const int error =
          readAt(fdOf(other(pending->target)), wanted.data(), size, pending->sourceBegin, &got))
    return errorText(std::string("cannot read ") + describe(other(pending->target)), error);
  // The source only grows: bytes it does not hold were never appended.
  if (got < size) return {};
  std::vector<char> landing(size + std::size_t(kLandingWindow));
  if (const int error =
          readAt(fdOf(pending->target), landing.data(), landing.size(), pending->targetSize, &got))
    return errorText(std::string("cannot read ") + describe(pending->target), error);
  const auto end = landing.begin() + std::ptrdiff_t(got);
  const auto found = std::search(landing.begin(), end, wanted.begin(), wanted.end());
  // Not found: the process ended before the write, and the append is made again.
  if (found == end) return {};
  const off_t at = pending->targetSize + (found - landing.begin());
  if (const int error =
          journal_.appended(pending->target, {at, at + off_t(size)}, pending->sourceBegin))
    return errorText(std::string("cannot write ") + PurgeJournal::kName, error);
  return {};
}

std::string SwappedLog::takeInOld() {
  std::vector<char> block(kBlock);
  for (;;) {
    const off_t at = journal_.state().oldTakenTo;
    std::size_t got = 0;
    if (const int error = readAt(oldFd_, block.data(), block.size(), at, &got))
      return errorText("cannot read the old log", error);
    if (got == 0) return {};
    const std::size_t lines = wholeLines(block.data(), got);
    if (std::string why = append(PurgeSide::New, block.data(), lines, at); !why.empty()) return why;
  }
}

std::string SwappedLog::finish() {
  struct stat old;
  if (fstat(oldFd_, &old) != 0) return errorText("cannot look at the old log", errno);
  switch (waitUntilFree(old, options_.waitAfterSwap, options_.pollStep)) {
    case WaitEnd::Free: break;
    case WaitEnd::StillHeld: oldHeld_ = true; return "another process holds the log open";
    case WaitEnd::Interrupted: return kInterruptedBySignal;
  }
  if (std::string why = takeInOld(); !why.empty()) return why;
  // Every line of the old file is in: the writers' next lines come after them.
  newLease_.release();
  if (fsync(newFd_) != 0) return errorText("cannot write the new log", errno);
  if (const int error = syncDirectory(directoryOf(logName_)))
    return errorText("cannot write the log's directory", error);
  if (const int error = syncDirectory("."))
    return errorText("cannot write the current directory", error);
  options_.reach(PurgeStep::Synced);
  return deleteSide();
}

std::string SwappedLog::moveNewLines() {
  const PurgeJournalState& state = journal_.state();
  // What writers put into the new file is all it holds beyond the copy and
  // this process's own appends.
  const std::vector<Stretch>& own = state.ownInNew;
  std::vector<char> block(kBlock);
  off_t at = state.newMovedTo;
  std::size_t next = 0;
  for (;;) {
    while (next < own.size() && own[next].end <= at) ++next;
    if (next < own.size() && own[next].begin <= at) {
      at = own[next].end;
      continue;
    }
    std::size_t want = block.size();
    if (next < own.size()) want = std::min(want, std::size_t(own[next].begin - at));
    std::size_t got = 0;
    if (const int error = readAt(newFd_, block.data(), want, at, &got))
      return errorText("cannot read the new log", error);
    if (got == 0) return {};
    const std::size_t lines = wholeLines(block.data(), got);
    if (std::string why = append(PurgeSide::Old, block.data(), lines, at); !why.empty()) return why;
    at += off_t(lines);
  }
}

void SwappedLog::leaseOld() {
  // A writer of a line holds the old file for a moment; one that keeps it open does not let go.
  struct stat old;
  if (oldHeld_ || fstat(oldFd_, &old) != 0 ||
      waitUntilFree(old, options_.waitAfterSwap, options_.pollStep) != WaitEnd::Free)
    return;
  oldLease_.take(oldFd_);
}

std::string SwappedLog::undo() {
  if (logHolds_ == PurgeSide::New) {
    // Writers that open the log once it is the old file again wait until the lines they wrote
    // into the new one are back in it.
    leaseOld();
    if (const int error = DosExchange(sideName_.c_str(), logName_.c_str())) {
      oldLease_.release();
      return errorText("cannot put the old log back", error) + ", it is in " + sideName_;
    }
    logHolds_ = PurgeSide::Old;
    options_.reach(PurgeStep::SwappedBack);
    // Those that waited on the new file write into it now, and are waited for below.
    newLease_.release();
    std::this_thread::sleep_for(options_.swapSettle);
  }
  std::string left = "lines written meanwhile are in " + sideName_;
  struct stat newFile;
  if (fstat(newFd_, &newFile) != 0 ||
      waitUntilFree(newFile, options_.waitAfterSwap, options_.pollStep) != WaitEnd::Free ||
      !moveNewLines().empty()) {
    oldLease_.release();
    return left;
  }
  oldLease_.release();
  if (fsync(oldFd_) != 0) return left;
  return deleteSide();
}

std::string SwappedLog::deleteSide() {
  const int sideFd = logHolds_ == PurgeSide::New ? oldFd_ : newFd_;
  struct stat side;
  if (fstat(sideFd, &side) != 0) return errorText("cannot look at " + sideName_, errno);
  // The file as it is now, which the next start-up deletes only when it is still so.
  if (const int error = journal_.done(markOf(side)))
    return errorText(std::string("cannot write ") + PurgeJournal::kName, error);
  options_.reach(PurgeStep::DoneRecorded);
  // What cannot be deleted stays with the journal, for the next start-up.
  const char* const later = ", the next start-up deletes it";
  if (const int error = DosDelete(sideName_.c_str()))
    return errorText("cannot delete " + sideName_, error) + later;
  options_.reach(PurgeStep::OtherDeleted);
  if (const int error = journal_.remove())
    return errorText(std::string("cannot delete ") + PurgeJournal::kName, error) + later;
  return {};
}

}  // namespace kdw
