/*
 * Takes a file's identity from its stat, and gathers a source's short reads into one string.
 */
#include "log/log_source.h"

#include "log/pass_check.h"

namespace kdw {

FileIdentity identityOf(const struct stat& st) {
  return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), FileOffset(st.st_size),
          std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::string bytesOf(LogSource& source, FileOffset at, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const SourceRead read = source.read(at + FileOffset(got), bytes.data() + got, size - got);
    // Tested before the size: such a read also has size 0 and would pass for the end.
    if (read.again) {
      checkPass();
      continue;
    }
    // A failed read stops here too, leaving the bytes before it.
    if (read.size == 0) break;
    got += read.size;
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace kdw
