#include "app/purge_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kdw {
namespace {

constexpr std::uint32_t kMagic = 0x5057444B;  // "KDWP"

enum RecordType : std::uint32_t {
  kSwapping = 1,
  kAppending,
  kAppended,
  kDone,
};

}  // namespace

// One record: 64 bytes, so that a record never straddles a page of the file and
// a process killed while writing one leaves it whole or not at all.
struct PurgeJournal::Record {
  std::uint32_t magic = kMagic;
  std::uint32_t type = 0;
  std::int64_t value[6] = {};
  std::uint32_t check = 0;
  std::uint32_t unused = 0;

  // FNV-1a over the record with the check field at 0.
  std::uint32_t checksum() const {
    Record copy = *this;
    copy.check = 0;
    unsigned char bytes[sizeof copy];
    std::memcpy(bytes, &copy, sizeof bytes);
    std::uint32_t hash = 2166136261u;
    for (const unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
  }
};

PurgeJournal::~PurgeJournal() {
  if (fd_ >= 0) close(fd_);
}

int PurgeJournal::create() {
  fd_ = open(kName, O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return errno;
  // Held until the process ends, however it ends: another start-up in this
  // directory must not take a purge that runs for one that was cut short.
  return flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

int PurgeJournal::resume() {
  const int fd = open(kName, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? EINVAL : errno;
  struct stat file;
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    close(fd);
    return EINVAL;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    close(fd);
    return error;
  }
  fd_ = fd;
  off_t valid = 0;
  for (;;) {
    Record record;
    if (pread(fd_, &record, sizeof record, valid) != ssize_t(sizeof record)) break;
    if (record.magic != kMagic || record.check != record.checksum()) break;
    if (!apply(record)) break;
    valid += off_t(sizeof record);
  }
  if (valid == 0 && file.st_size != 0) {
    // Not the purge's: left as it is, and never deleted by this object.
    close(fd_);
    fd_ = -1;
    return EINVAL;
  }
  // A record cut short by the end of the process would hide the ones written after it.
  return ftruncate(fd_, valid) == 0 ? 0 : errno;
}

int PurgeJournal::swapping(dev_t device, ino_t oldInode, ino_t newInode, off_t keptStart,
                           off_t copied) {
  Record record;
  record.type = kSwapping;
  record.value[0] = std::int64_t(device);
  record.value[1] = std::int64_t(oldInode);
  record.value[2] = std::int64_t(newInode);
  record.value[3] = keptStart;
  record.value[4] = copied;
  return write(record);
}

int PurgeJournal::appending(const PendingAppend& append) {
  Record record;
  record.type = kAppending;
  record.value[0] = std::int64_t(append.target);
  record.value[1] = append.targetSize;
  record.value[2] = append.sourceBegin;
  record.value[3] = append.sourceEnd;
  return write(record);
}

int PurgeJournal::appended(PurgeSide target, Stretch landed, off_t sourceBegin) {
  Record record;
  record.type = kAppended;
  record.value[0] = std::int64_t(target);
  record.value[1] = landed.begin;
  record.value[2] = landed.end;
  record.value[3] = sourceBegin;
  return write(record);
}

int PurgeJournal::done() {
  Record record;
  record.type = kDone;
  return write(record);
}

int PurgeJournal::sync() const { return fsync(fd_) == 0 ? 0 : errno; }

void PurgeJournal::remove() {
  // Only a journal this process began or resumed is its to delete.
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(kName);
}

int PurgeJournal::write(const Record& record) {
  static_assert(sizeof(Record) == 64);
  Record sealed = record;
  sealed.check = sealed.checksum();
  ssize_t written;
  do written = ::write(fd_, &sealed, sizeof sealed);
  while (written < 0 && errno == EINTR);
  if (written < 0) return errno;
  if (written != ssize_t(sizeof sealed)) return EIO;
  return apply(sealed) ? 0 : EINVAL;
}

bool PurgeJournal::apply(const Record& record) {
  const auto* v = record.value;
  switch (record.type) {
    case kSwapping:
      if (state_.swapping || v[4] < v[3] || v[1] == 0 || v[2] == 0) return false;
      state_.swapping = true;
      state_.device = dev_t(v[0]);
      state_.oldInode = ino_t(v[1]);
      state_.newInode = ino_t(v[2]);
      state_.keptStart = v[3];
      state_.copied = v[4];
      state_.oldTakenTo = state_.copied;
      state_.newMovedTo = state_.newCopied();
      return true;
    case kAppending:
      if (!state_.swapping) return false;
      if (v[0] != std::int64_t(PurgeSide::Old) && v[0] != std::int64_t(PurgeSide::New))
        return false;
      state_.pending = PendingAppend{PurgeSide(v[0]), v[1], v[2], v[3]};
      return true;
    case kAppended: {
      if (!state_.swapping) return false;
      const Stretch landed{v[1], v[2]};
      if (landed.end < landed.begin) return false;
      const off_t sourceEnd = v[3] + (landed.end - landed.begin);
      if (PurgeSide(v[0]) == PurgeSide::New) {
        state_.ownInNew.push_back(landed);
        state_.oldTakenTo = sourceEnd;
      } else {
        state_.newMovedTo = sourceEnd;
      }
      state_.pending.reset();
      return true;
    }
    case kDone:
      if (!state_.swapping) return false;
      state_.done = true;
      return true;
  }
  return false;
}

}  // namespace kdw
