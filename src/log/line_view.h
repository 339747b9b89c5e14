// One line as the line reader hands it out: a view into the reader's block.
#pragma once

#include <cstddef>
#include <string_view>

#include "log/log_stream.h"

namespace kdw {

struct LineView {
  const char* data = nullptr;  // the line's bytes; valid until the reader's next call
  std::size_t size = 0;        // bytes read: up to and including the line feed, or cut shorter
  std::size_t length = 0;      // what strlen would see: up to the first NUL, or `size`
  std::size_t held = 0;        // bytes the reader holds from `data` on (`size` or more)
  FileOffset offset = 0;       // where the line starts in the file
  bool cutByEnd = false;       // the file ended inside the line: appended bytes lengthen it

  // The line as the string functions see it.
  std::string_view text() const { return {data, length}; }
};

}  // namespace kdw
