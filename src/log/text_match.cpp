#include "log/text_match.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kdw {

void foldCase(const char* in, std::size_t size, char* out) {
  // Branch-free, so that the compiler makes it a vector loop.
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    out[i] = char(c + (unsigned(c - 'A') < 26u ? 32 : 0));
  }
}

TextMatch::TextMatch(std::string_view text) : folded_(text) {
  foldCase(text.data(), text.size(), folded_.data());
}

const char* TextMatch::findFolded(const char* begin, const char* end) const {
  if (folded_.empty() || end - begin < std::ptrdiff_t(folded_.size())) return nullptr;
  return static_cast<const char*>(
      memmem(begin, std::size_t(end - begin), folded_.data(), folded_.size()));
}

bool TextMatch::foundIn(std::string_view bytes) const {
  char folded[512];
  const std::size_t piece = sizeof folded;
  if (folded_.size() > piece) {
    // No piece could hold it: the field folded whole.
    std::string all(bytes.size(), '\0');
    foldCase(bytes.data(), bytes.size(), all.data());
    return findFolded(all.data(), all.data() + all.size()) != nullptr;
  }
  // A field is far shorter; a longer field is looked at in overlapping pieces.
  for (std::size_t at = 0;; at += piece - folded_.size() + 1) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    foldCase(bytes.data() + at, n, folded);
    if (findFolded(folded, folded + n)) return true;
    if (at + n >= bytes.size()) return false;
  }
}

FileTextScan::FileTextScan(LogSource& log, const TextMatch& match)
    : log_(log), match_(match), block_(new char[kBlockSize]) {}

void FileTextScan::start(FileOffset from, FileOffset to) {
  next_ = from;
  to_ = to;
}

FileTextScan::Step FileTextScan::step() {
  if (match_.empty() || next_ >= to_) return Step::NotFound;
  const std::size_t want = std::size_t(std::min<FileOffset>(to_ - next_, FileOffset(kBlockSize)));
  std::size_t got = 0;
  bool ended = false;
  bool waiting = false;
  // A read gives less at a join of two files or where an archive is still being unpacked; a
  // step that would wait for the unpacking gives the caller its turn (Esc) first.
  while (got < want) {
    const SourceRead read = log_.read(next_ + FileOffset(got), block_.get() + got, want - got);
    if (read.again) {
      waiting = true;
      break;
    }
    if (read.size == 0) {
      ended = true;  // the end, or a read that failed: the rest cannot be looked at
      break;
    }
    got += read.size;
  }
  if (got < match_.size() && waiting) return Step::More;
  if (got < match_.size()) {
    next_ = to_;
    return Step::NotFound;
  }
  foldCase(block_.get(), got, block_.get());
  if (match_.findFolded(block_.get(), block_.get() + got)) return Step::Found;
  // The next block begins early enough to hold a text that this one cut.
  next_ += FileOffset(got - match_.size() + 1);
  if (ended) next_ = to_;
  return Step::More;
}

}  // namespace kdw
