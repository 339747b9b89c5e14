// The raw log page: the log's fixed columns and the keyword of each message in
// their colours, with a scroll bar on the right edge.
#pragma once

#include <cstdint>

#include "log/log_stream.h"
#include "views/pager.h"

namespace kdw {

class LogView : public Pager {
 public:
  using Pager::Pager;
  // Each row a log line cut into its columns, then the scroll bar.
  void paint() override;

 protected:
  std::size_t rowBytes() const override;
  // span + 1 bar cells down from firstRow, the thumb at position within size.
  void drawScrollBar(Column column, Row firstRow, int span, FileOffset position, FileOffset size,
                     std::uint8_t attribute);
};

}  // namespace kdw
