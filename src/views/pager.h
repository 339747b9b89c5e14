// The modal full-screen pager that every viewer runs: the double frame, the
// keys, the walk back, the sideways scroll and the plain paint. A page built on
// it adds only how it paints and what it opens on.
#pragma once

#include <cstdint>
#include <cstdio>

#include "log/log_source.h"
#include "log/log_stream.h"
#include "screen/screen_window.h"
#include "views/attribute_escape.h"
#include "views/pager_search.h"
#include "views/viewed_text.h"

namespace kdw {

class Pager : public ScreenWindow {
 public:
  explicit Pager(Rect rect = kWholeScreen);
  virtual ~Pager() = default;

  // Pages through `stream` (owned by the caller) from a little above `homeOffset`
  // until Enter or Esc; the stream is left at the top line's position.
  void view(FileOffset homeOffset, std::FILE* stream);
  // Pages through the log's source, as above.
  void view(FileOffset homeOffset, LogSource* source);
  // Draws the interior rows from the text's position, shows the buffer, and
  // leaves the position where it found it. Plain: each row the next line as it stands.
  virtual void paint();

 protected:
  // A plain key (not Enter, Esc or a prefixed key) that the loop does not know;
  // the loop repaints after it. Nothing by default.
  virtual void otherKey(int /*key*/) {}
  // Moves the text back `count` lines, never before its start.
  void backLines(std::uint16_t count);
  // Draws zero-terminated text from (row, column), decoding escapes, cut at
  // `horizontalOffset` cells from the left and 78 cells wide.
  void drawLine(const char* line, Row row, Column column, std::uint8_t baseAttribute);
  // Interior row i blanked in the base colour, then `line` drawn on it when there is one.
  void paintRow(int i, const char* line);
  // The interior rows, 0 to this, that a paint fills.
  int lastInteriorRow() const { return y2 - y1 - 2; }
  // The most bytes of a line that one painted row takes; the rest comes on the next rows.
  virtual std::size_t rowBytes() const;

  ViewedText text;                    // what is viewed; the caller's stream
  FileOffset fileSize = 0;            // measured at each opening
  std::int16_t horizontalOffset = 0;  // cells cut from the left, 0 to 255; kept between openings
  FileOffset homeOffset = 0;          // where the opening placed the view; Home returns there

  // A whole interior row of blanks: the full-screen window's inside, whatever the rectangle.
  static constexpr std::uint16_t kInteriorWidth = 78;

 private:
  // The pager's loop over what was attached, from a little above `home`.
  void run(FileOffset home);
  // Acts on the scan code after the cursor-block prefix.
  void cursorBlockKey(int code);

  // The search keys (/ ? n N); false for any other key. In pager_search.cpp.
  bool searchKey(int key);
  // Looks for the last text from the top row (`fromTop`) or from the row after it.
  void runSearch(bool forward, bool fromTop);
  // Scrolls sideways just far enough that the hit's first row shows it.
  void scrollToHit();
  // After a paint: the hit drawn reversed, or "Not found" on the frame.
  void markSearch();
  // At the next key: the marks go.
  void clearSearchMarks();
  // After a paint: a read that failed is named on the bottom frame row until the next key.
  void markReadError();
  PagerSearch search_;
  RowNote readError_;
};

}  // namespace kdw
