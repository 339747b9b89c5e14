// Several files read as one log, in the order given (oldest first): the first file's bytes,
// then the second's, and so on. Where a file ends is known once a read has passed its end
// (a compressed file's length is known only then); from that moment the join's offsets of
// the later files hold still, and what a file other than the last gains after it is not read.
// The last file is read as it grows, as the mailer appends to it. A damaged file that ends
// inside a line is followed by a line end the join adds, one byte of the join's own.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "log/log_source.h"

namespace kdw {

class JoinedSource final : public LogSource {
 public:
  // At least one part.
  explicit JoinedSource(std::vector<std::unique_ptr<LogSource>> parts);

  // Reads from the part that holds `at`; never across a join, so a read that reaches one
  // gives fewer bytes than asked.
  SourceRead read(FileOffset at, char* buffer, std::size_t n) override;
  // The parts up to the first whose length is not yet known, that one as far as it is.
  SourceSize size() const override;
  bool compressed() const override;
  std::string damage() const override;
  FileIdentity identity() const override { return parts_.back()->identity(); }
  void rest() override;

  std::size_t partCount() const { return parts_.size(); }
  const LogSource& part(std::size_t i) const { return *parts_[i]; }
  LogSource& part(std::size_t i) { return *parts_[i]; }
  // Where part i starts in the join, once the parts before it have been read to their ends.
  std::optional<FileOffset> partStart(std::size_t i) const;
  // The part that holds byte `at`, as far as the joins are known: the last known to start at
  // or before it.
  std::size_t partAt(FileOffset at) const;

  // When every part is a plain file: learns where each one ends, so that the joins hold still,
  // and returns true. False, reading nothing, when a part is an archive (its end is known only
  // once it was decompressed), or when a join could not be learnt.
  bool fixJoins();
  // Once the joins are fixed: the same join over the same descriptors, which another thread
  // may read beside this one (a plain file's reads move no offset). Else nullptr.
  std::unique_ptr<JoinedSource> twin() const;

 private:
  std::vector<std::unique_ptr<LogSource>> parts_;
  std::size_t reading_ = 0;  // the part read last, the one that may hold memory
  // starts_[i] is part i's start; it holds one entry more than the parts whose length is
  // known, so starts_.back() is the start of the first part not yet read to its end.
  std::vector<FileOffset> starts_;
  // ended_[i]: part i's length is known and the join gave it a line end of its own after it.
  std::vector<bool> ended_;
};

}  // namespace kdw
