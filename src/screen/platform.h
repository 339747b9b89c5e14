// The file operations that the console services stand in for.
#pragma once

namespace kdw {

// Renames a file; never replaces an existing one. 0 on success, else an errno value.
int DosMove(const char* oldName, const char* newName);
// Swaps two existing names in one step, so that neither is ever missing.
// 0 on success, else an errno value.
int DosExchange(const char* firstName, const char* secondName);
// Deletes a file. 0 on success, else an errno value.
int DosDelete(const char* name);

}  // namespace kdw
