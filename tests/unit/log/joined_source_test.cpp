// Several files read as one log: the join's bytes are the files' bytes one after another,
// whatever the order of reading, with the joins where the files end; a damaged archive among
// them gives what it holds and the next file follows; the last file grows as the mailer writes.
#include "log/joined_source.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "log/open_log_source.h"
#include "support/archives.h"
#include "support/fixture.h"
#include "support/random_log.h"
#include "support/source_reads.h"

namespace kdw::test {
namespace {

// A rotated file as the mailer leaves it: its last line ended.
std::string ended(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

struct Part {
  std::string name;
  Compression format;
  std::string text;
};

class JoinedSourceTest : public KdwTest {
 protected:
  // Writes each part (compressed as it says) and joins them in that order; the part named
  // `cut` loses the last quarter of its bytes.
  std::unique_ptr<JoinedSource> join(const std::vector<Part>& parts, const std::string& cut = "") {
    std::vector<std::unique_ptr<LogSource>> sources;
    for (const Part& part : parts) {
      std::string bytes = compress(part.format, part.text);
      if (part.name == cut) bytes.resize(bytes.size() * 3 / 4);
      writeFile(part.name, bytes);
      OpenedSource opened = openLogSource(part.name);
      EXPECT_TRUE(opened.source) << part.name;
      sources.push_back(std::move(opened.source));
    }
    return std::make_unique<JoinedSource>(std::move(sources));
  }

  // Three rotations, the oldest compressed, an empty one among them, and the log itself.
  const std::vector<Part> rotated_ = {
      {"orvex.log.3.gz", Compression::Gzip, ended(randomLog(1, 700000))},
      {"orvex.log.2.bz2", Compression::Bzip2, ended(randomLog(2, 600000))},
      {"orvex.log.1", Compression::None, ""},
      {"orvex.log.1.xz", Compression::Xz, ended(randomLog(3, 200000))},
      {"orvex.log", Compression::None, randomLog(4, 100000)},
  };
};

TEST_F(JoinedSourceTest, ReadsTheFilesAsOneTextWithTheJoinsWhereTheyEnd) {
  const auto source = join(rotated_);
  std::string all;
  std::vector<FileOffset> starts;
  for (const Part& part : rotated_) {
    starts.push_back(FileOffset(all.size()));
    all += part.text;
  }
  EXPECT_TRUE(source->compressed());
  const Got whole = readWhole(*source);
  ASSERT_TRUE(whole.bytes == all) << "read " << whole.bytes.size() << " of " << all.size();
  EXPECT_EQ(source->size().bytes, FileOffset(all.size()));
  EXPECT_EQ(source->damage(), "");
  for (std::size_t i = 0; i < rotated_.size(); ++i) {
    EXPECT_EQ(source->partStart(i), starts[i]) << i;
    if (i > 0) {
      EXPECT_EQ(source->partAt(starts[i] - 1), i == 3 ? 1u : i - 1);
    }
  }
  // The empty file's join is the next file's: its bytes belong to the next.
  EXPECT_EQ(source->partAt(starts[3]), 3u);
  EXPECT_EQ(source->identity(), source->part(4).identity());
  // A read stops at a join; the next one goes on in the next file.
  EXPECT_EQ(readAt(*source, starts[1] - 10, 100).bytes,
            all.substr(std::size_t(starts[1]) - 10, 10));
  EXPECT_TRUE(readSpan(*source, starts[3] - 10, 100).bytes ==
              all.substr(std::size_t(starts[3]) - 10, 100));
  std::mt19937 random(3);
  for (int i = 0; i < 100; ++i) {
    const auto at = FileOffset(random() % all.size());
    const std::size_t n = 1 + random() % 100000;
    ASSERT_TRUE(readSpan(*source, at, n).bytes == all.substr(std::size_t(at), n)) << at;
  }
}

TEST_F(JoinedSourceTest, ReachesALaterFileBeforeTheEarlierOnesWereRead) {
  const auto source = join(rotated_);
  EXPECT_FALSE(source->partStart(1));
  const std::string& log = rotated_[4].text;
  FileOffset start = 0;
  for (std::size_t i = 0; i < 4; ++i) start += FileOffset(rotated_[i].text.size());
  EXPECT_TRUE(readSpan(*source, start + 5, 1000).bytes == log.substr(5, 1000));
  EXPECT_EQ(source->partStart(4), start);
}

TEST_F(JoinedSourceTest, GoesOnAfterADamagedArchiveWithWhatItHeld) {
  const auto source = join(rotated_, "orvex.log.2.bz2");
  const Got whole = readWhole(*source);
  EXPECT_EQ(source->damage(), "orvex.log.2.bz2: cut short");
  const std::string& first = rotated_[0].text;
  const auto from = std::size_t(*source->partStart(1));
  const auto held = std::size_t(*source->partStart(2)) - from;
  EXPECT_GT(held, 1u);
  EXPECT_LT(held, rotated_[1].text.size());
  // What the archive held, then the line end the join gives the line the cut left open.
  const std::string kept = rotated_[1].text.substr(0, held - 1);
  ASSERT_NE(kept.back(), '\n');
  EXPECT_TRUE(whole.bytes == first + kept + "\n" + rotated_[3].text + rotated_[4].text);
}

// A damaged archive that ends inside a line is read with a line end after it: the next file's
// first line, with its own date, never runs into what is left of it. A whole file that ends
// inside a line reads on into the next, as one log holding both would.
TEST_F(JoinedSourceTest, EndsALineThatADamagedFileLeftOpen) {
  const std::string text = ended(randomLog(7, 100000));
  const std::vector<Part> parts = {
      {"orvex.log.2.gz", Compression::Gzip, text},
      {"orvex.log.1", Compression::None, "c\nd"},
      {"orvex.log", Compression::None, "e"},
  };
  const auto source = join(parts, "orvex.log.2.gz");
  const std::string whole = readWhole(*source).bytes;
  const auto held = std::size_t(*source->partStart(1));
  ASSERT_GT(held, 1u);
  const std::string kept = text.substr(0, held - 1);
  ASSERT_NE(kept.back(), '\n');
  EXPECT_TRUE(whole == kept + "\nc\nde");
  EXPECT_EQ(source->partAt(FileOffset(held) - 1), 0u);  // the added line end is the archive's
  EXPECT_EQ(readAt(*source, FileOffset(held) - 1, 10).bytes, "\n");
  EXPECT_EQ(source->size().bytes, FileOffset(whole.size()));
}

TEST_F(JoinedSourceTest, ReadsWhatTheMailerAppendsToTheLastFileOnly) {
  const auto source = join(rotated_);
  const std::string before = readWhole(*source).bytes;
  for (const char* name : {"orvex.log.1", "orvex.log"}) {
    FILE* f = std::fopen(name, "ab");
    ASSERT_TRUE(f);
    std::fputs(name, f);
    std::fputs("\n", f);
    std::fclose(f);
  }
  // What a rotated file gains after the join went past it is not read: the offsets hold.
  const Got after = readWhole(*source);
  EXPECT_TRUE(after.bytes == before + "orvex.log\n");
  EXPECT_EQ(source->size().bytes, FileOffset(before.size()) + 10);
}

// A pass on threads reads a history of plain files through twins of the join: each must see
// the same joins, fixed before the threads start, whatever the files do meanwhile.
TEST_F(JoinedSourceTest, FixesTheJoinsOfPlainFilesForTwinsThatReadBesideIt) {
  const std::vector<Part> parts = {
      {"orvex.log.3", Compression::None, ended(randomLog(5, 300000))},
      {"orvex.log.2", Compression::None, ""},
      {"orvex.log.1", Compression::None, randomLog(6, 200000) + "no line feed"},
      {"orvex.log", Compression::None, randomLog(7, 100000)},
  };
  const auto source = join(parts);
  ASSERT_TRUE(source->fixJoins());
  // A whole file that ends inside a line reads on into the next one.
  const std::string all = parts[0].text + parts[2].text + parts[3].text;
  EXPECT_EQ(source->partStart(1), FileOffset(parts[0].text.size()));
  EXPECT_EQ(source->partStart(3), FileOffset(all.size() - parts[3].text.size()));
  EXPECT_EQ(source->size().bytes, FileOffset(all.size()));
  EXPECT_TRUE(source->size().complete);
  // A rotated file that gains a line after the joins were fixed keeps its place in the join.
  FILE* f = std::fopen("orvex.log.3", "ab");
  ASSERT_TRUE(f);
  std::fputs("written late\n", f);
  std::fclose(f);
  const std::unique_ptr<JoinedSource> twin = source->twin();
  ASSERT_TRUE(twin);
  EXPECT_TRUE(readWhole(*twin).bytes == all);
  std::mt19937 random(5);
  for (int i = 0; i < 100; ++i) {
    const auto at = FileOffset(random() % all.size());
    const std::size_t n = 1 + random() % 100000;
    ASSERT_TRUE(readSpan(*twin, at, n).bytes == all.substr(std::size_t(at), n)) << at;
  }
  EXPECT_TRUE(readWhole(*source).bytes == all);
}

TEST_F(JoinedSourceTest, AHistoryWithAnArchiveFixesNoJoin) {
  const auto source = join(rotated_);
  EXPECT_FALSE(source->fixJoins());
  EXPECT_FALSE(source->partStart(1));
  EXPECT_FALSE(source->twin());
}

// A year of daily rotations, each archive unpacked to a MiB: read through to the end, the
// history holds one archive's ring and decoder at a time, not one for every file.
TEST_F(JoinedSourceTest, HoldsTheMemoryOfOneArchiveAtATime) {
  constexpr int kFiles = 48;
  std::vector<std::string> names;
  long long all = 0;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back("orvex.log." + std::to_string(kFiles - i) + ".gz");
    const std::string text = ended(randomLog(unsigned(i), 1 << 20));
    all += (long long)text.size();
    writeFile(names.back(), compress(Compression::Gzip, text));
  }
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The parent's freed heap goes back first, so that each page the reading touches is new.
    ::malloc_trim(0);
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    long long bytes = 0;
    {
      std::vector<std::unique_ptr<LogSource>> parts;
      for (const std::string& name : names) parts.push_back(openLogSource(name).source);
      JoinedSource history(std::move(parts));
      std::string block(65536, '\0');
      for (FileOffset at = 0;;) {
        const SourceRead r = history.read(at, block.data(), block.size());
        if (r.again) continue;
        if (r.size == 0) break;
        at += FileOffset(r.size);
      }
      bytes = history.size().bytes;
    }
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    const long long got[2] = {bytes, after.ru_maxrss - before.ru_maxrss};
    (void)!::write(ends[1], got, sizeof got);
    ::_exit(0);
  }
  ::close(ends[1]);
  long long got[2] = {-1, -1};
  EXPECT_EQ(::read(ends[0], got, sizeof got), ssize_t(sizeof got));
  ::close(ends[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  EXPECT_EQ(got[0], all);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory aside, so the peak says nothing of the program's own.
#else
  EXPECT_LT(got[1], 16 * 1024) << "KiB more at the peak";
#endif
}

}  // namespace
}  // namespace kdw::test
