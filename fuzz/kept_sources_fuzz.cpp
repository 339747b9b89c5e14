// Any bytes in the kept files of a history (a gzip archive, a bzip2 archive, the plain log): the
// input patches an archive's kept points or the history's kept index, at an offset it chooses,
// or stands for either file whole. A start then takes what it trusts. Where the patch leaves the
// checksum wrong, the start gives the table and the bytes of a whole pass. Where the target made
// the checksum right again, so that every field reaches the checks behind it, a start may take
// points it cannot prove wrong (a block's offset moved, a CRC changed): it must still never
// crash, hang, fail a read of a file that is there, or allocate beyond its bounds; and what it
// refuses, it refuses for the whole pass.
#include <bzlib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/support/reference_index.h"
#include "fuzz_harness.h"
#include "log/day_index.h"
#include "log/index_cache.h"
#include "log/kept_file.h"
#include "log/kept_sources.h"
#include "log/session_loader.h"

namespace {

using namespace kdw;
using kdw::fuzz::require;

constexpr int kMostAgains = 1 << 16;

std::string logOf(int firstDay, int days) {
  static const char* const kMessages[] = {"Incoming call: CONNECT 33600",
                                          "Session with 2:5020/9 Late",
                                          "Done, 2:5020/9, 00:01:00, 1/0, 100/0",
                                          "Outgoing call to 2:5020/1",
                                          "Connect VOICE",
                                          "Human call"};
  std::string log;
  char line[128];
  for (int d = firstDay; d < firstDay + days; ++d)
    for (int i = 0; i < 40; ++i) {
      std::snprintf(line, sizeof line, "%02d/%02d/99 %02d:%02d:00 [%d,ABC] %s\r\n", d % 28 + 1,
                    d / 28 + 1, i / 2, i * 7 % 60, i % 3 + 1, kMessages[(d + i) % 6]);
      log += line;
    }
  return log;
}

std::string gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string bzip2(const std::string& text) {
  std::string out(text.size() + text.size() / 100 + 600, '\0');
  unsigned written = unsigned(out.size());
  BZ2_bzBuffToBuffCompress(out.data(), &written, const_cast<char*>(text.data()),
                           unsigned(text.size()), 1, 0, 0);
  out.resize(written);
  return out;
}

void write(const std::string& name, const std::string& bytes) {
  require(fuzz::FuzzHarness::writeFile(
              name.c_str(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
          "a file can be written");
}

// The log's bytes, read as the viewers read them: within bounded "again"s, never an error.
std::string wholeText(LogSource& source) {
  std::string text;
  char block[65536];
  for (int agains = 0;;) {
    const SourceRead got = source.read(FileOffset(text.size()), block, sizeof block);
    require(got.error == 0, "a read of files that are there never fails");
    if (got.again) {
      require(++agains < kMostAgains, "a read comes within bounded work");
      continue;
    }
    if (got.size == 0) return text;
    text.append(block, got.size);
  }
}

std::string tableOf(const LogModel& model) {
  std::string text;
  for (const std::string& line : test::tableText(model.days, model.days.count)) text += line;
  return text;
}

FileIdentity fileIdentity(const std::string& name) {
  struct stat st {};
  require(::stat(name.c_str(), &st) == 0, "the file is there");
  return identityOf(st);
}

std::string contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzHarness harness;
  if (size < 5) return 0;
  // The input: which file, how, and where; the rest is what goes there.
  const int target = data[0] & 1;  // 0: the gzip archive's points, 1: the history's index
  const bool whole = data[0] & 2;  // the rest is the file, not a patch
  const bool resealed = data[0] & 4;
  std::uint32_t at = 0;
  std::memcpy(&at, data + 1, sizeof at);
  const std::string patch(reinterpret_cast<const char*>(data + 5), size - 5);

  static const std::string oldest = logOf(0, 60), middle = logOf(60, 60), newest = logOf(120, 10);
  write("orvex.log.2.gz", gzip(oldest));
  write("orvex.log.1.bz2", bzip2(middle));
  write("orvex.log", newest);
  const std::vector<std::string> names = {"orvex.log.2.gz", "orvex.log.1.bz2", "orvex.log"};
  std::filesystem::create_directories("cache");
  ::chmod("cache", 0700);
  {
    LogModel first;
    require(first.stream.open(names), "the history opens");
    buildDayIndex(first);
    keepIndex(first, "cache");
  }
  std::vector<FileIdentity> ids;
  for (const std::string& name : names) ids.push_back(fileIdentity(name));
  const std::string file = "cache/" + (target == 0 ? keptPointsName(ids[0]) : keptSourcesName(ids));
  std::string bytes = whole ? patch : contents(file);
  if (!whole && !bytes.empty())
    bytes.replace(at % bytes.size(), std::min(patch.size(), bytes.size() - at % bytes.size()),
                  patch.substr(0, bytes.size() - at % bytes.size()));
  if (resealed && bytes.size() >= 8) {
    const std::uint64_t sum = kept::checksum(std::string_view(bytes).substr(0, bytes.size() - 8));
    std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
  }
  write(file, bytes);

  LogModel& model = harness.log();
  require(model.stream.open(names), "the history opens again");
  const bool taken = indexFromKept(model, "cache");
  if (!taken) buildDayIndex(model);
  const std::string text = wholeText(*model.stream.source());
  // Every day loads, whatever the table says of it.
  for (std::uint32_t day = 0; day < model.days.count; ++day) {
    SessionLoadState state;
    loadSessionsOfDay(model, state, day, '0');
  }
  if (taken && resealed) return 0;
  LogModel cold;
  require(cold.stream.open(names), "the history opens for a whole pass");
  buildDayIndex(cold);
  require(tableOf(model) == tableOf(cold), "the table of a whole pass");
  require(text == oldest + middle + newest, "the bytes of the files");
  return 0;
}
