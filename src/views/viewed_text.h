// What a pager reads, behind one seam: lines forward from the position, and
// blocks at any offset for the walk back. Over the caller's stdio stream, which
// stays the caller's: the lines come through a line reader on its descriptor, and
// the stream's own position follows every move, so that a position set on the
// stream between calls is taken up and the stream is left where the text is.
// Or over the log's source (an archive, several files), which has no position
// but the text's own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <utility>

#include "log/line_reader.h"
#include "log/log_source.h"
#include "log/log_stream.h"

namespace kdw {

class ViewedText {
 public:
  // Takes up the stream at its position; what was written into it is handed to the file first.
  void attach(std::FILE* stream);
  // Takes up the log's source at its start.
  void attach(LogSource& source);
  std::FILE* stream() const { return stream_; }

  FileOffset position();
  void seek(FileOffset offset);
  // Moves to the end and returns the size.
  FileOffset seekEnd();
  // Reads up to and including the next line feed, at most size - 1 bytes, and a NUL.
  // False at the end of the stream, where the position does not move.
  bool readLine(char* line, int size);
  // Up to `size` bytes from `offset`, fewer at the end; the position does not move.
  std::size_t readBlock(FileOffset offset, char* block, std::size_t size);
  // 0, or the errno value of a read since the last call that failed: what was read before it
  // is what is shown.
  int takeError() { return std::exchange(error_, 0); }
  bool failed() const { return error_ != 0; }

 private:
  std::FILE* stream_ = nullptr;
  std::unique_ptr<LogSource> streamSource_;  // the stream's descriptor, read as a source
  LogSource* source_ = nullptr;
  std::unique_ptr<LineReader> reader_;
  int readerFd_ = -1;
  FileOffset at_ = 0;        // the text's position
  FileOffset streamAt_ = 0;  // the stream's position when this last set or saw it
  int error_ = 0;
};

}  // namespace kdw
