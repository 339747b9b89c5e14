// File operations of the purge and of its recovery.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace kdw {

// The old log while the purge runs, and the new one until it takes the log's name.
inline constexpr char kPurgeCopyName[] = "plog.tmp";
inline constexpr char kPurgeNewName[] = "plog.new";

std::string errorText(const std::string& what, int error);

bool sameFile(const struct stat& a, const struct stat& b);

// Why the purge stopped when a termination signal came.
inline constexpr char kInterruptedBySignal[] = "interrupted by a signal";

// Whether a process other than this one has the file open.
bool heldByOthers(const struct stat& file);

enum class WaitEnd { Free, StillHeld, Interrupted };
// Waits until no other process has the file open, the limit passes, or a
// termination signal waits: a signal never waits for the limit.
WaitEnd waitUntilFree(const struct stat& file, std::chrono::milliseconds limit,
                      std::chrono::milliseconds pollStep);

// 0, or the errno value of the failed write.
int writeAll(int fd, const char* bytes, std::size_t size);
// 0, or the errno value of the failed read; `got` says how much was read (0 at the end).
int readAt(int fd, char* bytes, std::size_t size, off_t at, std::size_t* got);

// A file without a name in the current directory, open for reading and appending,
// readable and writable by this process's user alone; it is gone when closed
// unless it is named. -1 with errno set when it cannot be made.
int openUnnamed();
// Gives a file made by openUnnamed the name, which must not exist. 0, or an errno value.
int nameUnnamed(int fd, const char* name);

// A write lease on a file that only this process has open: while it is held,
// another process's open of the file waits (up to the kernel's lease-break
// time, 45 s unless set otherwise), so that no writer can write to it.
class WriteLease {
 public:
  WriteLease() = default;
  ~WriteLease() { release(); }
  WriteLease(WriteLease&& other) noexcept;
  WriteLease& operator=(WriteLease&& other) noexcept;

  // False when the file is open elsewhere, or the kernel gives no lease on it
  // (another user's file, a file system without leases): then nothing waits.
  bool take(int fd);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes a directory's entries out to disk. 0, or an errno value.
int syncDirectory(const std::string& name);
std::string directoryOf(const std::string& name);

}  // namespace kdw
