// The fixed-name files that the viewers write or read in the current directory.
#pragma once

#include <cstdio>

namespace kdw {

// A page's file, created or emptied for reading and writing ("w+b") at its
// name in the current directory, and closed when the object goes. Where the
// directory cannot take it (no permission, a read-only file system) the page
// is written to a private unnamed file in $TMPDIR instead, gone at the close.
// A symbolic link, a name with other hard links, or anything but a regular file
// at the name is left untouched: then there is no stream, as when nothing can
// be created at all.
class WorkFile {
 public:
  // What becomes of the file at its name when the page closes; a private one always goes.
  enum class AtClose { Kept, Removed };

  WorkFile(const char* name, AtClose atClose);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  // nullptr when there is no file to write.
  std::FILE* stream() const { return stream_; }

 private:
  const char* name_;
  AtClose atClose_;
  std::FILE* stream_ = nullptr;
  bool named_ = false;  // the file at its name, not the private one
};

// Opens an existing regular file for reading only ("rb"); nullptr when it is
// missing, unreadable, or no regular file (a pipe would never end), with errno set.
std::FILE* openRegularFile(const char* name);

}  // namespace kdw
