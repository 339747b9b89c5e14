#include "purge/purge_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "purge/purge_io.h"

namespace kdw {
namespace {

constexpr std::uint32_t kMagic = 0x324A444B;  // "KDJ2"

enum RecordType : std::uint32_t {
  kCopying = 1,
  kSwapping,
  kAppending,
  kAppended,
  kDone,
};

// Records are read this many at a time.
constexpr std::size_t kRecordsARead = 64;

}  // namespace

// One record: 128 bytes, so that a record never straddles a page of the file and
// a process killed while writing one leaves it whole or not at all.
struct PurgeJournal::Record {
  std::uint32_t magic = kMagic;
  std::uint32_t type = 0;
  std::int64_t value[14] = {};
  std::uint32_t check = 0;
  std::uint32_t unused = 0;

  // FNV-1a over the record with the check field at 0. It tells a record cut
  // short or damaged, not one made on purpose: that is what the checks of the
  // files against the records are for.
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

FileMark markOf(const struct stat& file) {
  return {file.st_ino, file.st_size, std::int64_t(file.st_ctim.tv_sec),
          std::int64_t(file.st_ctim.tv_nsec)};
}

bool sameMark(const FileMark& a, const FileMark& b) {
  return a.inode == b.inode && a.size == b.size && a.changedSeconds == b.changedSeconds &&
         a.changedNanoseconds == b.changedNanoseconds;
}

PurgeJournal::~PurgeJournal() {
  if (fd_ >= 0) close(fd_);
}

int PurgeJournal::create(dev_t device, ino_t oldInode, ino_t newInode, off_t keptStart, uid_t owner,
                         gid_t group) {
  fd_ = openUnnamed();
  if (fd_ < 0) return errno;
  // Held until the process ends, however it ends: another start-up in this
  // directory must not take a purge that runs for one that was cut short.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0 || fchown(fd_, owner, group) != 0) return errno;
  Record record;
  record.type = kCopying;
  record.value[0] = std::int64_t(device);
  record.value[1] = std::int64_t(oldInode);
  record.value[2] = std::int64_t(newInode);
  record.value[3] = keptStart;
  record.value[4] = std::int64_t(owner);
  if (const int error = write(record)) return error;
  if (fsync(fd_) != 0) return errno;
  if (const int error = nameUnnamed(fd_, kName)) return error;
  named_ = true;
  return 0;
}

PurgeJournal::Found PurgeJournal::resume() {
  const auto notOurs = [this](const std::string& why) {
    why_ = std::string(kName) + " is in the way: " + why;
    return Found::NotOurs;
  };
  struct stat named;
  if (lstat(kName, &named) != 0)
    return errno == ENOENT
               ? Found::None
               : notOurs(std::string("it cannot be looked at: ") + std::strerror(errno));
  if (S_ISLNK(named.st_mode)) return notOurs("it is a symbolic link");
  if (!S_ISREG(named.st_mode)) return notOurs("it is no regular file");
  if (named.st_nlink != 1) return notOurs("it has another hard link");
  // Not blocking, so that a pipe put there between the look and the open cannot hold start-up.
  const int fd = open(kName, O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return notOurs(std::string("it cannot be opened: ") + std::strerror(errno));
  struct stat file;
  if (fstat(fd, &file) != 0 || file.st_dev != named.st_dev || file.st_ino != named.st_ino) {
    close(fd);
    return notOurs("it changed while it was looked at");
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return Found::Busy;
    return notOurs(std::string("it cannot be locked: ") + std::strerror(error));
  }
  fd_ = fd;
  fileOwner_ = file.st_uid;
  const char* why = nullptr;
  if (file.st_size == 0)
    why = "it is empty";
  else if (file.st_size % off_t(sizeof(Record)) != 0)
    why = "its last record is cut short";
  else if (!readRecords(file.st_size))
    why = "it holds records that are not the purge's";
  if (!why) {
    named_ = true;
    return Found::Ours;
  }
  // Not the purge's: left as it is, and never written or deleted by this object.
  close(fd_);
  fd_ = -1;
  state_ = PurgeJournalState{};
  return notOurs(why);
}

bool PurgeJournal::readRecords(off_t size) {
  Record records[kRecordsARead];
  for (off_t at = 0; at < size;) {
    const std::size_t want =
        std::size_t(std::min<off_t>(off_t(sizeof records), size - at)) / sizeof(Record);
    const ssize_t got = pread(fd_, records, want * sizeof(Record), at);
    if (got != ssize_t(want * sizeof(Record))) return false;
    for (std::size_t i = 0; i < want; ++i)
      if (records[i].magic != kMagic || records[i].check != records[i].checksum() ||
          !apply(records[i]))
        return false;
    at += got;
  }
  return true;
}

int PurgeJournal::swapping(off_t copied) {
  Record record;
  record.type = kSwapping;
  record.value[0] = copied;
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

int PurgeJournal::done(const FileMark& other) {
  Record record;
  record.type = kDone;
  record.value[0] = std::int64_t(other.inode);
  record.value[1] = other.size;
  record.value[2] = other.changedSeconds;
  record.value[3] = other.changedNanoseconds;
  return write(record);
}

int PurgeJournal::remove() {
  // Only a journal this process made or proved its own is its to delete.
  if (fd_ < 0) return 0;
  close(fd_);
  fd_ = -1;
  if (!named_) return 0;
  named_ = false;
  return unlink(kName) == 0 ? 0 : errno;
}

int PurgeJournal::write(const Record& record) {
  static_assert(sizeof(Record) == 128);
  Record sealed = record;
  sealed.check = sealed.checksum();
  struct stat before;
  if (fstat(fd_, &before) != 0) return errno;
  if (const int error = writeAll(fd_, reinterpret_cast<const char*>(&sealed), sizeof sealed)) {
    // A record cut short (a full disk) is taken back, or the journal would be no journal.
    if (ftruncate(fd_, before.st_size) != 0) return errno;
    return error;
  }
  return apply(sealed) ? 0 : EINVAL;
}

bool PurgeJournal::apply(const Record& record) {
  const auto* v = record.value;
  const bool begun = state_.oldInode != 0;
  if (state_.done || (record.type != kCopying && !begun)) return false;
  switch (record.type) {
    case kCopying:
      if (begun || v[1] == 0 || v[2] == 0 || v[1] == v[2] || v[3] <= 0 || v[4] < 0) return false;
      state_.device = dev_t(v[0]);
      state_.oldInode = ino_t(v[1]);
      state_.newInode = ino_t(v[2]);
      state_.keptStart = v[3];
      state_.owner = uid_t(v[4]);
      return true;
    case kSwapping:
      if (state_.swapping || v[0] < state_.keptStart) return false;
      state_.swapping = true;
      state_.copied = v[0];
      state_.oldTakenTo = state_.copied;
      state_.newMovedTo = state_.newCopied();
      return true;
    case kAppending:
      if (!state_.swapping) return false;
      if (v[0] != std::int64_t(PurgeSide::Old) && v[0] != std::int64_t(PurgeSide::New))
        return false;
      if (v[1] < 0 || v[2] < 0 || v[3] < v[2] || v[3] - v[2] > kMostAppended) return false;
      state_.pending = PendingAppend{PurgeSide(v[0]), v[1], v[2], v[3]};
      return true;
    case kAppended: {
      if (!state_.swapping) return false;
      if (v[0] != std::int64_t(PurgeSide::Old) && v[0] != std::int64_t(PurgeSide::New))
        return false;
      const Stretch landed{v[1], v[2]};
      if (landed.begin < 0 || landed.end < landed.begin ||
          landed.end - landed.begin > kMostAppended || v[3] < 0)
        return false;
      const off_t sourceEnd = v[3] + (landed.end - landed.begin);
      if (PurgeSide(v[0]) == PurgeSide::New) {
        // The purge's appends to one file follow each other.
        if (!state_.ownInNew.empty() && landed.begin < state_.ownInNew.back().end) return false;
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
      if (ino_t(v[0]) != state_.oldInode && ino_t(v[0]) != state_.newInode) return false;
      if (v[1] < 0) return false;
      state_.done = true;
      state_.other = FileMark{ino_t(v[0]), v[1], v[2], v[3]};
      return true;
  }
  return false;
}

}  // namespace kdw
