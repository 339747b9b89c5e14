// The keys of the main screen and of the viewers, as the user is told of them:
// --help is printed from this table, and a test holds the man page and
// read.me to it.
#pragma once

#include <span>

namespace kdw {

struct KeyHelp {
  const char* keys;    // one key, or several by the keyboard's names: "Up, Down", "0 to 9"
  const char* action;  // what they do, in a short line
};

std::span<const KeyHelp> mainScreenKeys();
// The raw log, the report, the help page and the analyzer page.
std::span<const KeyHelp> viewerKeys();

}  // namespace kdw
