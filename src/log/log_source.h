// Where the log's bytes come from: a plain file, an archive entered at access points, or
// several files read as one. Every reader of the log reads positioned blocks through this
// interface, so a new kind of log is a new source, not a change to every pass.
//
//   SourceRead got;
//   do {
//     checkPass();                              // signals (and Esc) between two blocks
//     got = source.read(at, block, size);
//   } while (got.again);
//   if (got.error) ...                          // the pass ends as an error, never as the end
//   else if (got.size == 0) ...                 // the end of the log
//
// A read gives fewer bytes than asked whenever that is cheaper (the end of a decoded stretch,
// the end of one file of a join), and each call does a bounded amount of work: a compressed
// source that must decompress far to reach `at` says "again" instead of working on unseen.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "log/log_stream.h"

namespace kdw {

// The outcome of one read.
struct SourceRead {
  std::size_t size = 0;  // bytes put in the buffer; 0 with no error and no `again` is the end
  int error = 0;         // the errno value of a read that failed; nothing was read
  // Nothing yet: the call spent its share of work on the way to the offset asked for. Never
  // set together with bytes or an error.
  bool again = false;

  bool atEnd() const { return size == 0 && error == 0 && !again; }
};

// How long the log is, as far as it is known.
struct SourceSize {
  FileOffset bytes = 0;
  // The bytes are the whole log's: always for a plain file (as it is now), and for an archive
  // once it has been decompressed to its end.
  bool complete = false;
};

// What tells a file on disk from another, for a kept index to know its log again.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileOffset size = 0;       // on disk: an archive's compressed size
  std::int64_t mtimeNs = 0;  // the last change of the contents, in nanoseconds since 1970

  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st);

class LogSource {
 public:
  virtual ~LogSource() = default;

  // Up to n (at least 1) bytes of the log from offset `at` into `buffer`.
  virtual SourceRead read(FileOffset at, char* buffer, std::size_t n) = 0;
  virtual SourceSize size() const = 0;
  virtual bool compressed() const = 0;
  // Empty while the bytes read whole; else one line a damaged file, each naming the file and
  // why its end came early ("orvex.log.2.gz: cut short"). What could be read stays readable.
  virtual std::string damage() const = 0;
  // The file's identity now (a join: its last file's, the one the mailer writes).
  virtual FileIdentity identity() const = 0;
  // Gives back what reading holds (an archive's decoder and the bytes it keeps), to be made
  // again at the next read: a history of many archives holds one archive's memory at a time.
  virtual void rest() {}
};

}  // namespace kdw
