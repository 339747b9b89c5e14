#include "views/viewed_text.h"

namespace kdw {

FileOffset ViewedText::position() const { return ftello(stream_); }

void ViewedText::seek(FileOffset offset) { fseeko(stream_, offset, SEEK_SET); }

FileOffset ViewedText::seekEnd() {
  fseeko(stream_, 0, SEEK_END);
  return ftello(stream_);
}

bool ViewedText::readLine(char* line, int size) {
  return std::fgets(line, size, stream_) != nullptr;
}

std::size_t ViewedText::readBlock(FileOffset offset, char* block, std::size_t size) {
  if (fseeko(stream_, offset, SEEK_SET) != 0) return 0;
  return std::fread(block, 1, size, stream_);
}

}  // namespace kdw
