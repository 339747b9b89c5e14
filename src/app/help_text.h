// What --help and --version print.
#pragma once

#include <string>

namespace kdw {

// The usage, the options, the keys of the main screen and the viewers, the
// files read and written, and the exit statuses; lines end in "\n".
std::string helpText();
// "kdw2 <version>\n".
std::string versionText();

}  // namespace kdw
