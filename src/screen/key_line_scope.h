// The key line of a screen while the screen is in use: set when it opens, and the one
// of the screen beneath put back when it closes.
#pragma once

#include <string>
#include <string_view>

#include "screen/console.h"

namespace kdw {

// The keys of each screen, in code page 866 (24-27 are the arrows), at most 80 characters:
// each item its keys and a word, two blanks apart. For room, the main screen's leaves out the
// keys a new user finds alone (the bar's, Enter) and F4 and F9, which F1 lists.
inline constexpr char kMainScreenKeys[] =
    "F1 Help  F2 Stats  F3 Log  \x1b\x1a Day  0-9 Line  F Follow  / ? n N Find  Esc Quit";
inline constexpr char kViewerKeys[] =
    "\x18\x19\x1b\x1a PgUp/PgDn Move  Ctrl+PgUp/PgDn Top/End  Home Start  / ? n N Find  Esc Close";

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
