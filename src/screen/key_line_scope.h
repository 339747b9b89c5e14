// The key line of a screen while the screen is in use: set when it opens, and the one
// of the screen beneath put back when it closes.
#pragma once

#include <string>
#include <string_view>

#include "screen/console.h"

namespace kdw {

// The keys of each screen, in code page 866 (24-27 are the arrows), at most 80 characters.
inline constexpr char kMainScreenKeys[] =
    "F1 Help  Enter Report  F3 Log  F4 Analyzer  F9 Index  0-9 Line  \x1b\x1a Day  Esc Quit";
inline constexpr char kViewerKeys[] =
    "\x18\x19 PgUp/PgDn Scroll  \x1b\x1a Sideways  Ctrl+PgUp/PgDn Top/End  Home Start  Esc Close";

static_assert(sizeof kMainScreenKeys - 1 <= kScreenColumns);
static_assert(sizeof kViewerKeys - 1 <= kScreenColumns);

class KeyLineScope {
 public:
  explicit KeyLineScope(std::string_view keys);
  ~KeyLineScope();
  KeyLineScope(const KeyLineScope&) = delete;
  KeyLineScope& operator=(const KeyLineScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace kdw
