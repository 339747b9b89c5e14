/*
 * Hooks the taking of a picture into the key script. The callback holds the screen and the picture
 * by reference and runs later, so both must outlive the script.
 */
#include "support/viewer_picture.h"

#include "support/screen_text.h"

namespace kdw::test {

void snapshotViewer(MemoryConsole& screen, ViewerPicture& picture) {
  screen.whenReached([&screen, &picture] {
    picture = {};
    for (int row = 1; row <= 23; ++row) {
      picture.rows.push_back(rowText(screen, row, 1, 78));
      picture.rowAttrs.push_back(rowAttrs(screen, row, 1, 78));
      picture.edge += rowText(screen, row, 79, 79);
      picture.edgeAttrs += rowAttrs(screen, row, 79, 79);
    }
  });
}

// A text longer than the row comes back whole, not cut.
std::string padded(const std::string& text) {
  return text.size() >= 78 ? text : text + std::string(78 - text.size(), ' ');
}

}  // namespace kdw::test
