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

// Writes a directory's entries out to disk. 0, or an errno value.
int syncDirectory(const std::string& name);
std::string directoryOf(const std::string& name);

}  // namespace kdw
