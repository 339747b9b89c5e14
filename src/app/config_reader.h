// The configuration file kdw.cfg: colours, log keywords, the log name and the purge age.
#pragma once

namespace kdw {

// Whether each LogFileName line is announced on the console ("In config: ..."), as start-up
// does; a command that prints on standard output keeps quiet.
enum class ConfigNotes { Shown, Quiet };

// Sets every default, then reads the file over them. A missing file is no
// failure. Returns false for an unknown key, after its message and one key.
bool readConfiguration(const char* fileName = "kdw.cfg", ConfigNotes notes = ConfigNotes::Shown);

}  // namespace kdw
