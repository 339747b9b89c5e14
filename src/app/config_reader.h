// The configuration file kdw.cfg: colours, log keywords, the log name and the purge age.
#pragma once

namespace kdw {

// Whether each LogFileName line is announced on the console ("In config: ..."), as start-up
// does; a command that prints on standard output keeps quiet.
enum class ConfigNotes { Shown, Quiet };

// The colour scheme, the keyword set and the settings at their defaults: what each start, and
// each test, begins from.
void setDefaultSettings();

// Sets every default, then reads the file over them. A missing file is no
// failure. Returns false for an unknown key, after its message and one key.
bool readConfiguration(const char* fileName = "kdw.cfg", ConfigNotes notes = ConfigNotes::Shown);

}  // namespace kdw
