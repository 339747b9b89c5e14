// A full-screen viewer's picture, taken when the key script reaches a point:
// the interior rows 1 to 23 (columns 1 to 78) as text and attributes, and the
// right edge (column 79 of the same rows), where the raw log draws its bar.
#pragma once

#include <string>
#include <vector>

#include "screen/memory_console.h"

namespace kdw::test {

struct ViewerPicture {
  std::vector<std::string> rows, rowAttrs;
  std::string edge, edgeAttrs;
};

// Takes the picture into `picture` when the script gets here (each time anew).
void snapshotViewer(MemoryConsole& screen, ViewerPicture& picture);

// `text` padded with blanks to the 78 cells of a viewer's row.
std::string padded(const std::string& text);

}  // namespace kdw::test
