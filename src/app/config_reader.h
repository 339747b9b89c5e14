// The configuration file kdw.cfg: colours, log keywords, the log name and the purge age.
#pragma once

namespace kdw {

// Sets every default, then reads the file over them. A missing file is no
// failure. Returns false for an unknown key, after its message and one key.
bool readConfiguration(const char* fileName = "kdw.cfg");

}  // namespace kdw
