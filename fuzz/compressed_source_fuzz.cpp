// Any bytes as a log file, opened as a plain or compressed source by its first bytes (the seeds
// are small archives of the four formats, whole, concatenated, cut short and spoilt, so that
// mutations reach every decoder and the access points). The file is read to its end, then at
// offsets and lengths the input chooses, then joined with a plain file behind it. No read may
// fail (the file is there); every read gives the bytes the first pass gave at that offset; the
// end stays where it was found; a damaged archive names the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_harness.h"
#include "log/joined_source.h"
#include "log/open_log_source.h"

namespace {

using namespace kdw;
using kdw::fuzz::require;

// A bomb is read this far and no further: enough to pass many access points.
constexpr std::size_t kMostRead = 6 << 20;
// Each read does bounded work, so an archive of kMostRead bytes needs at most this many.
constexpr int kMostAgains = 4096;

struct Read {
  std::string bytes;
  bool ended = false;
};

Read readAt(LogSource& source, FileOffset at, std::size_t n) {
  std::string buffer(n, '\0');
  for (int agains = 0;; ++agains) {
    const SourceRead got = source.read(at, buffer.data(), n);
    require(got.error == 0, "a read of a file that is there never fails");
    require(!got.again || got.size == 0, "'again' comes without bytes");
    require(got.size <= n, "a read gives at most what was asked");
    if (!got.again) return {buffer.substr(0, got.size), got.atEnd()};
    require(agains < kMostAgains, "a read gets there in a bounded number of calls");
  }
}

// The first pass, in blocks of `block` bytes: everything up to kMostRead; true at the end.
bool readFirstPass(LogSource& source, std::size_t block, std::string& all) {
  while (all.size() < kMostRead) {
    const Read got =
        readAt(source, FileOffset(all.size()), std::min(block, kMostRead - all.size()));
    if (got.ended) return true;
    all += got.bytes;
  }
  return false;
}

void checkDamage(const LogSource& source, bool ended) {
  const std::string damage = source.damage();
  require(!source.compressed() ? damage.empty() : damage.empty() || ended,
          "only an archive read to its end is damaged");
  require(damage.empty() || damage.starts_with("fuzz.log: "), "the damage names the file");
  require(damage.find('\n') == std::string::npos, "one file's damage is one line");
}

// Reads at offsets and lengths drawn from the input give the first pass's bytes.
void checkRandomReads(LogSource& source, const std::string& all, bool ended, std::uint32_t seed) {
  std::mt19937 random(seed);
  for (int i = 0; i < 12; ++i) {
    const std::size_t span = all.size() + (ended ? 100 : 0);
    const std::size_t at = span == 0 ? 0 : random() % span;
    const std::size_t n = 1 + random() % 20000;
    const Read got = readAt(source, FileOffset(at), n);
    if (at >= all.size()) {
      require(ended && got.ended, "past the end is the end");
      continue;
    }
    require(!got.bytes.empty(), "inside the log a read gives bytes");
    require(std::string_view(all).substr(at, got.bytes.size()) == got.bytes,
            "a read gives the first pass's bytes at its offset");
  }
}

// The file joined with a plain file behind it reads as the two, one after the other, with a line
// end between them where the first ends inside a line.
void checkJoin(const std::string& all) {
  require(
      fuzz::FuzzHarness::writeFile("after.log", reinterpret_cast<const std::uint8_t*>("tail\n"), 5),
      "the second file can be written");
  std::vector<std::unique_ptr<LogSource>> parts;
  for (const char* name : {"fuzz.log", "after.log"}) {
    OpenedSource opened = openLogSource(name);
    require(opened.source != nullptr, "each file opens");
    parts.push_back(std::move(opened.source));
  }
  JoinedSource join(std::move(parts));
  std::string joined;
  require(readFirstPass(join, 50000, joined), "the join ends");
  const std::string first = all.empty() || all.back() == '\n' ? all : all + "\n";
  require(joined == first + "tail\n", "the join is the files one after the other");
  require(join.partStart(1) == FileOffset(first.size()), "the join lies where the first file ends");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzHarness harness;
  require(fuzz::FuzzHarness::writeFile("fuzz.log", data, size), "the file can be written");
  OpenedSource opened = openLogSource("fuzz.log");
  require(opened.source != nullptr, "a regular file opens");
  LogSource& source = *opened.source;
  const std::uint32_t seed = size == 0 ? 0 : std::uint32_t(data[size - 1]) * 2654435761u;
  std::string all;
  const bool ended = readFirstPass(source, 256 + seed % 90000, all);
  checkDamage(source, ended);
  if (ended) {
    require(source.size().bytes == FileOffset(all.size()) && source.size().complete,
            "at the end the size is what was read");
  }
  checkRandomReads(source, all, ended, seed);
  // Read again from the start, the end and the damage are where they were.
  std::string again;
  require(readFirstPass(source, 1 << 20, again) == ended && again == all,
          "a second pass reads the same bytes");
  if (ended && all.size() <= (1 << 20)) checkJoin(all);
  return 0;
}
