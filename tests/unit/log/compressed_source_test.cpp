// The log's sources against the bytes they hold: a plain file and an archive in each of the
// four formats give the same bytes at any offset and length, in any order of reading, through
// access points and across concatenated members; a damaged archive gives what it holds and
// says why; a decompression bomb costs no more memory than any other log.
#include "log/compressed_source.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "log/open_log_source.h"
#include "log/plain_file_source.h"
#include "support/archives.h"
#include "support/fixture.h"
#include "support/random_log.h"
#include "support/source_reads.h"

namespace kdw::test {
namespace {

constexpr Compression kFormats[] = {Compression::Gzip, Compression::Xz, Compression::Zstd,
                                    Compression::Bzip2};
constexpr Compression kPlainAndFormats[] = {Compression::None, Compression::Gzip, Compression::Xz,
                                            Compression::Zstd, Compression::Bzip2};

std::string nameOf(const ::testing::TestParamInfo<Compression>& info) {
  return formatName(info.param);
}

class SourceTest : public KdwTest, public ::testing::WithParamInterface<Compression> {
 protected:
  // Writes `bytes` under a name that says nothing true: an archive as orvex.log, the plain
  // log as orvex.log.gz, so that only the first bytes can tell.
  std::unique_ptr<LogSource> open(const std::string& bytes) {
    const std::string name = GetParam() == Compression::None ? "orvex.log.gz" : "orvex.log";
    writeFile(name, bytes);
    OpenedSource opened = openLogSource(name);
    EXPECT_EQ(opened.error, 0);
    return std::move(opened.source);
  }
  std::unique_ptr<LogSource> open() { return open(compress(GetParam(), text_)); }

  // More than two of gzip's 4 MiB point spacings, so that points lie inside the member.
  const std::string text_ = randomLog(22, (std::size_t{9} << 20) + 4321);
};

TEST_P(SourceTest, ReadsTheBytesItHoldsToTheEnd) {
  const auto source = open();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->compressed(), GetParam() != Compression::None);
  const Got whole = readWhole(*source);
  EXPECT_EQ(whole.error, 0);
  EXPECT_TRUE(whole.bytes == text_) << "read " << whole.bytes.size() << " of " << text_.size();
  EXPECT_EQ(source->size().bytes, FileOffset(text_.size()));
  EXPECT_TRUE(source->size().complete);
  EXPECT_EQ(source->damage(), "");
  for (const FileOffset past : {FileOffset(text_.size()), FileOffset(text_.size()) + 12345})
    EXPECT_TRUE(readAt(*source, past, 100).ended) << past;
  // What identifies the file is the file on disk, an archive's own size and all.
  struct stat st {};
  ASSERT_EQ(::stat(GetParam() == Compression::None ? "orvex.log.gz" : "orvex.log", &st), 0);
  EXPECT_EQ(source->identity(), identityOf(st));
}

TEST_P(SourceTest, ReadsAnyOffsetAndLengthInAnyOrder) {
  const auto source = open();
  ASSERT_TRUE(source);
  ASSERT_EQ(readWhole(*source).bytes.size(), text_.size());
  std::vector<FileOffset> edges = {0, FileOffset(text_.size()) - 1};
  if (auto* archive = dynamic_cast<CompressedSource*>(source.get())) {
    const auto points = archive->points();
    EXPECT_EQ(points.front().out, 0);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const auto& a, const auto& b) { return a.out < b.out; }));
    // gzip keeps points inside its one member; bzip2 at its block starts.
    if (GetParam() == Compression::Gzip || GetParam() == Compression::Bzip2) {
      EXPECT_GE(points.size(), 3u);
    }
    for (const AccessPoint& point : points) edges.push_back(point.out);
  }
  // Reads that start and end on either side of every point (a block edge).
  for (const FileOffset edge : edges) {
    for (const FileOffset from : {edge - 1, edge, edge + 1}) {
      if (from < 0 || from >= FileOffset(text_.size())) continue;
      EXPECT_TRUE(readSpan(*source, from, 70000).bytes == text_.substr(std::size_t(from), 70000))
          << "at " << from;
    }
  }
  std::mt19937 random(7);
  for (int i = 0; i < 150; ++i) {
    const auto at = FileOffset(random() % text_.size());
    const std::size_t n = 1 + random() % 200000;
    ASSERT_TRUE(readSpan(*source, at, n).bytes == text_.substr(std::size_t(at), n))
        << "at " << at << ", " << n << " bytes";
  }
  // A viewer's steps back, a block at a time from the end (PgUp), then a day's jump back.
  for (auto at = FileOffset(text_.size()); at > 0;) {
    at = std::max<FileOffset>(0, at - 65536);
    ASSERT_TRUE(readSpan(*source, at, 65536).bytes == text_.substr(std::size_t(at), 65536))
        << "back at " << at;
  }
  // Stretches decoded again keep no point twice.
  if (auto* archive = dynamic_cast<CompressedSource*>(source.get())) {
    const auto points = archive->points();
    EXPECT_EQ(std::adjacent_find(points.begin(), points.end(),
                                 [](const auto& a, const auto& b) { return a.out >= b.out; }),
              points.end());
  }
}

TEST_P(SourceTest, ReachesAFarOffsetInBoundedReadsNeverTakenForTheEnd) {
  const auto source = open();
  ASSERT_TRUE(source);
  const auto far = FileOffset(text_.size() - 500);
  const Got got = readSpan(*source, far, 500);
  EXPECT_TRUE(got.bytes == text_.substr(std::size_t(far)));
  // An archive is decompressed up to the offset a share at a time: "again", not the end.
  if (GetParam() == Compression::None)
    EXPECT_EQ(got.agains, 0);
  else
    EXPECT_GT(got.agains, 0);
  // And back near the start, from the start's point.
  EXPECT_TRUE(readSpan(*source, 1000, 500).bytes == text_.substr(1000, 500));
}

INSTANTIATE_TEST_SUITE_P(Formats, SourceTest, ::testing::ValuesIn(kPlainAndFormats), nameOf);

class ArchiveTest : public SourceTest {};

// Two members, streams or frames one after another read as one text, with what a format
// allows between them: xz's stream padding, a zstd skippable frame.
TEST_P(ArchiveTest, ReadsConcatenatedMembersAsOne) {
  // The first member reaches past gzip's first point, so a read across the join starts inside
  // the member and checks its trailer from the CRC kept with the point.
  const std::string first = text_.substr(0, 5 * 1024 * 1024 + 17);
  const std::string second = text_.substr(first.size(), std::size_t{1} << 20);
  std::string between;
  if (GetParam() == Compression::Xz) between.assign(8, '\0');
  if (GetParam() == Compression::Zstd) between = std::string("\x50\x2a\x4d\x18\x03\0\0\0abc", 11);
  const auto source = open(compress(GetParam(), first) + between + compress(GetParam(), second));
  ASSERT_TRUE(source);
  const std::string both = first + second;
  const auto join = FileOffset(first.size());
  // Across the join before anything else was read, then after a whole pass.
  EXPECT_TRUE(readSpan(*source, join - 100, 300).bytes == both.substr(first.size() - 100, 300));
  const Got whole = readWhole(*source);
  EXPECT_TRUE(whole.bytes == both) << "read " << whole.bytes.size() << " of " << both.size();
  EXPECT_EQ(source->damage(), "");
  EXPECT_TRUE(readSpan(*source, join - 100, 300).bytes == both.substr(first.size() - 100, 300));
  EXPECT_TRUE(readSpan(*source, join, 1).bytes == both.substr(first.size(), 1));
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveTest, ::testing::ValuesIn(kFormats), nameOf);

// ---- damaged archives ------------------------------------------------------------------------

// The offset of an xz stream's last byte of block check, just before its index.
std::size_t xzCheckEnd(const std::string& archive) {
  const auto* footer = reinterpret_cast<const unsigned char*>(archive.data() + archive.size() - 12);
  const std::uint32_t backward = std::uint32_t(footer[4]) | std::uint32_t(footer[5]) << 8 |
                                 std::uint32_t(footer[6]) << 16 | std::uint32_t(footer[7]) << 24;
  return archive.size() - 12 - (std::size_t(backward) + 1) * 4 - 1;
}

// The byte to spoil so that the archive's last checksum fails: gzip's CRC-32, xz's CRC-64 of
// its block, zstd's content checksum, bzip2's stream CRC (in the last five bytes).
std::size_t checksumByte(Compression format, const std::string& archive) {
  switch (format) {
    case Compression::Gzip: return archive.size() - 8;
    case Compression::Xz: return xzCheckEnd(archive);
    case Compression::Zstd: return archive.size() - 1;
    default: return archive.size() - 2;
  }
}

class DamagedArchiveTest : public KdwTest {
 protected:
  std::unique_ptr<LogSource> open(const std::string& bytes) {
    writeFile("damaged.log", bytes);
    OpenedSource opened = openLogSource("damaged.log");
    EXPECT_TRUE(opened.source);
    return std::move(opened.source);
  }
};

TEST_F(DamagedArchiveTest, GivesWhatItHoldsThenTheEndAndSaysWhy) {
  const std::string text = randomLog(5, 700000);
  for (const Compression format : kFormats) {
    const std::string archive = compress(format, text);
    const std::string spoilt = [&] {
      std::string bytes = archive;
      bytes[checksumByte(format, archive)] ^= 0x10;
      return bytes;
    }();
    const bool namedCheck =
        format == Compression::Gzip || format == Compression::Zstd || format == Compression::Bzip2;
    // libzstd keeps the frame's last block back until its checksum is checked.
    const bool checkedLast = format == Compression::Zstd;
    struct Case {
      const char* what;
      std::string bytes;
      std::string reason;
      bool whole;  // every byte of the text comes before the fault shows
    } cases[] = {
        {"cut short", archive.substr(0, archive.size() * 2 / 3), "cut short", false},
        {"a bad checksum", spoilt, namedCheck ? "bad checksum" : "corrupt data or bad checksum",
         !checkedLast},
        {"garbage after it", archive + "no archive\n", "garbage after the compressed data", true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(formatName(format)) + ", " + c.what);
      const auto opened = open(c.bytes);
      ASSERT_TRUE(opened);
      LogSource& source = *opened;
      const Got got = readWhole(source, 10000);
      EXPECT_EQ(got.error, 0);
      EXPECT_TRUE(got.ended);
      EXPECT_EQ(source.damage(), "damaged.log: " + c.reason);
      EXPECT_TRUE(got.bytes == text.substr(0, got.bytes.size())) << "a prefix of the text";
      if (c.whole)
        EXPECT_EQ(got.bytes.size(), text.size());
      else
        EXPECT_TRUE(got.bytes.size() > 0 && got.bytes.size() < text.size()) << got.bytes.size();
      // The part read stays readable at any offset, and the end stays where it was found.
      EXPECT_EQ(source.size().bytes, FileOffset(got.bytes.size()));
      EXPECT_TRUE(source.size().complete);
      if (!got.bytes.empty()) {
        EXPECT_TRUE(readSpan(source, 3, 2000).bytes == got.bytes.substr(3, 2000));
      }
      EXPECT_TRUE(readAt(source, FileOffset(got.bytes.size()), 10).ended);
    }
  }
}

// Spoilt bytes in the middle give no crash and no hang: the reading ends with a reason.
TEST_F(DamagedArchiveTest, EndsWithAReasonWhereverTheBytesAreSpoilt) {
  const std::string text = randomLog(6, 300000);
  for (const Compression format : kFormats) {
    const std::string archive = compress(format, text);
    // Past gzip's header with its file name, inside every format's first block.
    for (const std::size_t at : {archive.size() / 3, archive.size() / 2, std::size_t(30)}) {
      SCOPED_TRACE(std::string(formatName(format)) + ", byte " + std::to_string(at));
      std::string spoilt = archive;
      spoilt[at] = char(~spoilt[at]);
      const auto source = open(spoilt);
      ASSERT_TRUE(source);
      const Got got = readWhole(*source, 10000);
      EXPECT_TRUE(got.ended);
      EXPECT_NE(source->damage(), "");
    }
  }
}

// An archive whose dictionary or window would take more than the decoders may is refused
// before anything is unpacked: xz's preset 9 (64 MiB), a zstd frame with a 128 MiB window.
TEST_F(DamagedArchiveTest, RefusesWhatWouldTakeMoreMemoryThanAllowed) {
  // A zstd frame by hand: no checksum nor size, window 2^(10 + 17), then one raw block.
  const std::string zstdFrame("\x28\xb5\x2f\xfd\x00\x88\x29\x00\x00hello", 13);
  for (const std::string& archive :
       {compress(Compression::Xz, "18/10/24 a line\n", 9), zstdFrame}) {
    const auto source = open(archive);
    ASSERT_TRUE(source);
    const Got got = readWhole(*source);
    EXPECT_TRUE(got.ended);
    EXPECT_EQ(got.bytes, "");
    EXPECT_EQ(source->damage(),
              "damaged.log: needs more memory to unpack than kdw2 allows (40 MiB)");
  }
}

// ---- a read error, and memory ----------------------------------------------------------------

TEST(SourceReadErrorTest, IsAnErrorNeverTheEnd) {
  // A directory's descriptor: every pread of it fails with EISDIR.
  for (const Compression format : kPlainAndFormats) {
    SCOPED_TRACE(formatName(format));
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::unique_ptr<LogSource> source;
    if (format == Compression::None)
      source = std::make_unique<PlainFileSource>(fd, ".");
    else
      source = std::make_unique<CompressedSource>(fd, ".", format, makeDecoder(format, fd));
    for (int i = 0; i < 2; ++i) {
      const Got got = readAt(*source, 0, 4096);
      EXPECT_EQ(got.error, EISDIR);
      EXPECT_FALSE(got.ended);
    }
    EXPECT_EQ(readAt(*source, -1, 10).error, EINVAL);
  }
}

class BombTest : public KdwTest, public ::testing::WithParamInterface<Compression> {};

struct BombRead {
  long long bytes = -1;    // the size the source knows at the end
  long long nonZero = -1;  // bytes read that were not 0
  long peakGrowthKib = -1;
};

// Reads `path` to its end through its source in a child process, and what that cost.
BombRead readInAChild(const char* path) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    // The parent's freed heap goes back first, so that each page the reading touches is new.
    ::malloc_trim(0);
    BombRead got{0, 0, 0};
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    {
      OpenedSource opened = openLogSource(path);
      std::string block(65536, '\0');
      for (FileOffset at = 0; opened.source;) {
        const SourceRead r = opened.source->read(at, block.data(), block.size());
        if (r.again) continue;
        if (r.size == 0) break;
        got.nonZero += std::count_if(block.begin(), block.begin() + long(r.size),
                                     [](char c) { return c != 0; });
        at += FileOffset(r.size);
      }
      got.bytes = opened.source ? opened.source->size().bytes : -1;
      struct rusage after {};
      ::getrusage(RUSAGE_SELF, &after);
      got.peakGrowthKib = after.ru_maxrss - before.ru_maxrss;
    }
    (void)!::write(ends[1], &got, sizeof got);
    ::_exit(0);
  }
  ::close(ends[1]);
  BombRead got;
  if (child < 0 || ::read(ends[0], &got, sizeof got) != ssize_t(sizeof got)) got = {};
  ::close(ends[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return got;
}

// 1 GiB of zeros, as 16 members of 64 MiB: read to its end, the peak resident memory grows by
// less than 16 MiB (the ring, the points' ceiling, the library's own state), where the
// program may take 64 MB in all.
TEST_P(BombTest, CostsNoMoreMemoryThanAnyOtherLog) {
  const std::string member = compress(GetParam(), std::string(64 << 20, '\0'), 0);
  std::string bomb;
  for (int i = 0; i < 16; ++i) bomb += member;
  writeFile("bomb.log", bomb);
  const BombRead got = readInAChild("bomb.log");
  EXPECT_EQ(got.bytes, 1ll << 30);
  EXPECT_EQ(got.nonZero, 0);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory aside, so the peak says nothing of the program's own.
  (void)got.peakGrowthKib;
#else
  EXPECT_LT(got.peakGrowthKib, 16 * 1024) << "KiB more at the peak";
#endif
}

INSTANTIATE_TEST_SUITE_P(Formats, BombTest, ::testing::ValuesIn(kFormats), nameOf);

}  // namespace
}  // namespace kdw::test
