#include "screen/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kdw {
namespace {

// Both flags make the rename refuse, rather than fall back to a plain one,
// where the file system cannot honour them.
int renameWithFlags(const char* from, const char* to, unsigned flags) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags) == 0 ? 0 : errno;
}

}  // namespace

int DosMove(const char* oldName, const char* newName) {
  return renameWithFlags(oldName, newName, RENAME_NOREPLACE);
}

int DosExchange(const char* firstName, const char* secondName) {
  return renameWithFlags(firstName, secondName, RENAME_EXCHANGE);
}

int DosDelete(const char* name) { return unlink(name) == 0 ? 0 : errno; }

}  // namespace kdw
