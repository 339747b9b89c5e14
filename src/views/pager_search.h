// The search of the pager: a text looked for in the lines of what is viewed, forward or back
// from the top row, and what the pager keeps of it between keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "log/log_stream.h"
#include "log/text_match.h"
#include "views/search_prompt.h"
#include "views/search_watch.h"
#include "views/viewed_text.h"

namespace kdw {

// Where a text was found: the match's bytes, and the start of the row, as the painter reads
// rows of `rowBytes`, that holds its first byte.
struct TextHit {
  FileOffset top = 0;
  FileOffset from = 0;
  FileOffset to = 0;
};

// Looks for `match` in `text`, as the rows show it: an attribute escape and its byte are no
// part of the text. Forward: the first match at or after `from`; back: the last that starts
// before it. `progress` gets the offset reached when the watch shows progress. The text's
// position is left undefined.
SearchOutcome findInText(ViewedText& text, FileOffset size, FileOffset from, bool forward,
                         const TextMatch& match, std::size_t rowBytes, SearchWatch& watch,
                         const std::function<void(FileOffset)>& progress, TextHit& hit);

// A cell of a hit: its row from the hit's first, its cell counted from the row's first before
// the sideways scroll, and the carriage returns before it in the row from the scroll on (read
// as cells, not drawn).
struct HitCell {
  int row;
  std::size_t cell;
  int skipped;
};
// The cells of `hit` as the rows of `rowBytes` show them, from the text's bytes; leaves the
// text at the hit's row.
std::vector<HitCell> hitCells(ViewedText& text, const TextHit& hit, std::size_t rowBytes,
                              std::size_t scroll);

// What a pager keeps of its searches.
struct PagerSearch {
  std::string lastText;  // the last text searched for; an empty prompt searches for it again
  bool lastForward = true;
  bool marked = false;  // `hit` is drawn reversed until the next key
  TextHit hit;
  bool notFound = false;  // "Not found" on the frame until the next key
  RowNote note;
};

}  // namespace kdw
