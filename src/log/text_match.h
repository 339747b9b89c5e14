// A text looked for without regard to ASCII case, as the searches of the viewers and of the
// main screen look for what the user typed. Bytes outside ASCII (code page 866 Cyrillic among
// them) match only themselves.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "log/log_source.h"
#include "log/log_stream.h"

namespace kdw {

// `size` bytes of `in` into `out` with A-Z as a-z.
void foldCase(const char* in, std::size_t size, char* out);

class TextMatch {
 public:
  TextMatch() = default;
  explicit TextMatch(std::string_view text);

  bool empty() const { return folded_.empty(); }
  std::size_t size() const { return folded_.size(); }
  // The first place in folded bytes [begin, end) where the text stands, or nullptr.
  const char* findFolded(const char* begin, const char* end) const;
  // The text somewhere in `bytes`, as they are (a record's field).
  bool foundIn(std::string_view bytes) const;

 private:
  std::string folded_;
};

// Looks for a text in a stretch of a file, a block at a time, so that the caller can look at
// the clock and the keys between two blocks. Reads with pread: the stream on the same
// descriptor keeps its position.
class FileTextScan {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{256} * 1024;

  FileTextScan(LogSource& log, const TextMatch& match);

  // The stretch [from, to) to look in; `to` past the end reads to the end.
  void start(FileOffset from, FileOffset to);
  enum class Step { More, Found, NotFound };
  // Reads and looks at the next block.
  Step step();
  // How far the stretch has been read.
  FileOffset reached() const { return next_; }

 private:
  LogSource& log_;
  const TextMatch& match_;
  std::unique_ptr<char[]> block_;
  FileOffset next_ = 0;
  FileOffset to_ = 0;
};

}  // namespace kdw
