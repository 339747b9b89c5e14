// The searches for a typed text against one plain search of the whole, folded at once: the fold
// that the compiler makes a vector loop, a field looked at in pieces, and a stretch of the file
// read a block at a time, with the text across the pieces' and the blocks' ends.
#include "log/text_match.h"
#include "log/plain_file_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "support/fixture.h"

namespace kdw::test {
namespace {

std::string plainFold(std::string_view bytes) {
  std::string folded(bytes);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

bool plainFound(std::string_view text, std::string_view bytes) {
  return !text.empty() && plainFold(bytes).find(plainFold(text)) != std::string::npos;
}

// Letters of both cases, their code page 866 neighbours above 127, and a blank.
std::string randomText(std::mt19937& random, std::size_t size) {
  static constexpr std::string_view kBytes = "aAbB zZ@[`{\xcf\xef\x80\xff";
  std::string text(size, ' ');
  for (char& c : text) c = kBytes[random() % kBytes.size()];
  return text;
}

TEST(FoldCase, FoldsOnlyAsciiLettersAtAnyLengthAndAlignment) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += char(c);
  const std::string want = plainFold(all);
  for (std::size_t from = 0; from < 40; ++from) {
    for (std::size_t size = 0; from + size <= all.size(); size += 1 + size / 8) {
      std::string out(size, '#');
      foldCase(all.data() + from, size, out.data());
      ASSERT_EQ(out, want.substr(from, size)) << "from " << from << ", size " << size;
    }
  }
}

TEST(TextMatch, FindsInAFieldWhatAPlainSearchOfTheFoldedFieldFinds) {
  std::mt19937 random(3);
  // Texts as the prompt takes them (a few to 78 bytes), and longer than a piece of 512.
  for (const std::size_t size : {0, 1, 2, 5, 30, 78, 511, 512, 513, 700}) {
    for (int trial = 0; trial < 200; ++trial) {
      const std::string text = randomText(random, size);
      std::string field = randomText(random, random() % 1600);
      // Planted at times, often across the end of the first or second piece.
      if (random() % 2 && field.size() >= size) {
        const std::size_t ends[] = {512, 1023 - size + 1, std::size_t(random())};
        const std::size_t at =
            (ends[random() % 3] - random() % (size + 1)) % (field.size() - size + 1);
        field.replace(at, size, random() % 2 ? text : plainFold(text));
      }
      ASSERT_EQ(TextMatch(text).foundIn(field), plainFound(text, field))
          << "text of " << size << " bytes in a field of " << field.size();
    }
  }
}

class FileTextScanTest : public KdwTest {
 protected:
  // Whether the scan of [from, to) finds the text, a block at a time, as the search steps.
  bool scanFinds(const std::string& name, const TextMatch& match, FileOffset from, FileOffset to) {
    const int fd = open(name.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    PlainFileSource file(fd, name, PlainFileSource::Descriptor::Borrowed);
    FileTextScan scan(file, match);
    scan.start(from, to);
    FileTextScan::Step step = FileTextScan::Step::More;
    for (int steps = 0; step == FileTextScan::Step::More && steps < 100; ++steps)
      step = scan.step();
    close(fd);
    EXPECT_NE(step, FileTextScan::Step::More);
    return step == FileTextScan::Step::Found;
  }
};

TEST_F(FileTextScanTest, FindsInAStretchWhatAPlainSearchOfItFinds) {
  constexpr FileOffset kBlock = FileTextScan::kBlockSize;
  const std::string text = "nEeDlE";
  const FileOffset s = FileOffset(text.size());
  const FileOffset kSize = 3 * kBlock;
  const FileOffset kAny = std::numeric_limits<FileOffset>::max();
  struct Case {
    const char* name;
    FileOffset at;  // where the text stands
    FileOffset from, to;
  };
  const Case cases[] = {
      {"across the first block's end", kBlock - 3, 0, kAny},
      {"ending at the first block's end", kBlock - s, 0, kAny},
      {"at the second block's start", kBlock - s + 1, 0, kAny},
      {"across the second block's end", 1000 + 2 * (kBlock - s + 1) - 2, 1000, kAny},
      {"ending at the stretch's end", 5000, 10, 5000 + s},
      {"across the stretch's end", 5000, 10, 5000 + s - 1},
      {"at the stretch's start", 5000, 5000, 9000},
      {"just before the stretch", 4999, 5000, 9000},
      {"ending at the file's end", kSize - s, kBlock, kAny},
      {"a stretch shorter than the text", 5000, 5000, 5000 + s - 1},
      {"a stretch past the file's end", 5000, kSize + 10, kAny},
  };
  std::mt19937 random(5);
  const std::string background = randomText(random, std::size_t(kSize));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log = background;
    log.replace(std::size_t(c.at), text.size(), random() % 2 ? "NeedLE" : "needle");
    writeFile("search.log", log);
    const std::size_t to = std::size_t(std::min<FileOffset>(c.to, kSize));
    const bool want =
        c.from < kSize && plainFound(text, std::string_view(log).substr(std::size_t(c.from),
                                                                        to - std::size_t(c.from)));
    EXPECT_EQ(scanFinds("search.log", TextMatch(text), c.from, c.to), want);
  }
}

}  // namespace
}  // namespace kdw::test
