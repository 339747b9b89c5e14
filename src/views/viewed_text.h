// What a pager reads, behind one seam: lines forward from the position, and
// blocks at any offset for the walk back. Over the caller's stdio stream, which
// stays the caller's; the position between paints is the stream's own.
#pragma once

#include <cstddef>
#include <cstdio>

#include "log/log_stream.h"

namespace kdw {

class ViewedText {
 public:
  void attach(std::FILE* stream) { stream_ = stream; }
  std::FILE* stream() const { return stream_; }

  FileOffset position() const;
  void seek(FileOffset offset);
  // Moves to the end and returns the size.
  FileOffset seekEnd();
  // Reads up to and including the next line feed, at most size - 1 bytes, and a NUL.
  // False at the end of the stream, where the position does not move.
  bool readLine(char* line, int size);
  // Up to `size` bytes from `offset`, fewer at the end; the position is then undefined.
  std::size_t readBlock(FileOffset offset, char* block, std::size_t size);

 private:
  std::FILE* stream_ = nullptr;
};

}  // namespace kdw
