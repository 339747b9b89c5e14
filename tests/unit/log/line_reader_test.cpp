// The line reader against fgets on the same file: the same lines, the same bytes in the
// buffer, the same positions, whatever the sizes, the texts and where the blocks end.
#include "log/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/failing_read.h"
#include "support/fixture.h"
#include "support/random_log.h"
#include "support/scan_levels.h"

namespace kdw::test {
namespace {

// One line as a reader hands it out; for fgets, `size` comes from ftello and `length` from
// strlen.
struct Read {
  FileOffset offset;
  std::size_t size;
  std::size_t length;
  bool operator==(const Read&) const = default;
};

std::vector<Read> byFgets(std::FILE* f, FileOffset from, std::size_t size, std::size_t most) {
  std::vector<Read> reads;
  fseeko(f, from, SEEK_SET);
  std::vector<char> buffer(size);
  for (FileOffset at = from; reads.size() < most && std::fgets(buffer.data(), int(size), f);) {
    const FileOffset after = ftello(f);
    reads.push_back({at, std::size_t(after - at), std::strlen(buffer.data())});
    at = after;
  }
  return reads;
}

std::vector<Read> byReader(LineReader& reader, const std::string& text, FileOffset from,
                           std::size_t size, std::size_t most) {
  std::vector<Read> reads;
  reader.seek(from);
  LineView line;
  while (reads.size() < most && reader.next(size, line)) {
    reads.push_back({line.offset, line.size, line.length});
    // The view holds the file's bytes, and the reader's position follows the line.
    EXPECT_EQ(std::string_view(line.data, line.size),
              std::string_view(text).substr(line.offset, line.size));
    EXPECT_EQ(reader.position(), line.offset + FileOffset(line.size));
  }
  return reads;
}

class LineReaderTest : public KdwTest {
 protected:
  void TearDown() override {
    if (file_) std::fclose(file_);
    KdwTest::TearDown();
  }
  // Writes the text and opens it both as a stream and for the reader.
  void use(const std::string& text) {
    if (file_) std::fclose(file_);
    writeFile("text.log", text);
    file_ = std::fopen("text.log", "rb");
    ASSERT_NE(file_, nullptr);
    fd_ = fileno(file_);
    text_ = text;
  }
  // Every line from `from` through a reader of `block` bytes, beside fgets.
  void expectSameLines(std::size_t block, FileOffset from = 0, std::size_t most = ~0u) {
    for (const std::size_t size : {2, 3, 255, 256, 1024}) {
      SCOPED_TRACE("size " + std::to_string(size) + ", block " + std::to_string(block) + ", from " +
                   std::to_string(from));
      LineReader reader(fd_, block);
      EXPECT_EQ(byReader(reader, text_, from, size, most), byFgets(file_, from, size, most));
    }
  }

  std::FILE* file_ = nullptr;
  int fd_ = -1;
  std::string text_;
};

// The tests that find line ends, at each level of the scans.
class LineReaderAtLevelTest : public AtScanLevel<LineReaderTest> {};

TEST_P(LineReaderAtLevelTest, HandsOutTheLinesOfFgets) {
  using namespace std::string_literals;
  const std::string x1023(1023, 'x');
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "a"},
      {"a line feed", "\n"},
      {"CR LF lines", "ab\r\ncd\r\n\r\n"},
      {"bare LF lines", "ab\ncd\n\n\nef\n"},
      {"no last line end", "ab\ncd"},
      {"CR only", "ab\rcd\ref\r"},
      {"NUL inside a line", "ab\0cd\nef\0\0\ngh"s},
      {"NUL first and last", "\0ab\n\0"s},
      {"1022, 1023, 1024 and 1025 bytes and the line feed",
       x1023.substr(1) + "\n" + x1023 + "\n" + x1023 + "y\n" + x1023 + "yz\n"},
      {"1023 bytes and CR LF", x1023 + "\r\n" + x1023.substr(1) + "\r\n"},
      {"a long line", std::string(5000, 'y') + "\nend\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use(c.text);
    expectSameLines(LineReader::kBlockSize);
    expectSameLines(4096);
  }
}

TEST_P(LineReaderAtLevelTest, ABlockEndInsideALineOrACrLfChangesNothing) {
  // The smallest block is 4096 bytes: lines that end just before, at and after that byte,
  // one of 1023 bytes across it, and CR LF split by it.
  const std::string head(4000, 'h');
  for (std::size_t last = 4090; last <= 4100; ++last) {
    std::string text = head.substr(0, last - 1 - 50) + "\n" + std::string(49, 'l') + "\r\n";
    text += std::string(1023, 'z') + "\n" + std::string(2000, 'w') + "\r\ntail";
    SCOPED_TRACE(last);
    use(text);
    expectSameLines(4096);
  }
}

TEST_P(LineReaderAtLevelTest, RandomLogsFromAnyStart) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    use(randomLog(seed, 40000 + seed * 1000));
    expectSameLines(4096);
    expectSameLines(LineReader::kBlockSize);
    std::mt19937 random(seed);
    for (int i = 0; i < 4; ++i) {
      // Positions are byte offsets: a start inside a line reads from there, as fgets does.
      expectSameLines(4096, FileOffset(random() % text_.size()), 40);
    }
  }
}

TEST_P(LineReaderAtLevelTest, ReadFillsTheBufferAsFgetsDoes) {
  using namespace std::string_literals;
  use("ab\0cd\r\nlonger than the buffer\nz"s);
  LineReader reader(fd_);
  for (const std::size_t size : {2, 8, 1024}) {
    SCOPED_TRACE(size);
    reader.seek(0);
    std::fseek(file_, 0, SEEK_SET);
    std::vector<char> mine(size, '#');
    std::vector<char> theirs(size, '#');
    for (;;) {
      const bool read = reader.read(mine.data(), size);
      ASSERT_EQ(read, std::fgets(theirs.data(), int(size), file_) != nullptr);
      if (!read) break;
      EXPECT_EQ(mine, theirs);  // the bytes after a NUL as well
      EXPECT_EQ(reader.position(), ftello(file_));
    }
  }
}

TEST_F(LineReaderTest, TellsALineThatTheEndCutShort) {
  use("one\ntwo\r\nthree\r");
  LineReader reader(fd_);
  reader.seek(0);
  LineView line;
  struct Expected {
    std::size_t size;
    bool cut;
  };
  const Expected lines[] = {{4, false}, {5, false}, {6, true}};
  for (const Expected& e : lines) {
    ASSERT_TRUE(reader.next(1024, line));
    EXPECT_EQ(line.size, e.size);
    EXPECT_EQ(line.cutByEnd, e.cut);
  }
  EXPECT_FALSE(reader.next(1024, line));

  // Cut by the size, a line is whole: appended bytes cannot lengthen it.
  reader.seek(9);
  ASSERT_TRUE(reader.next(4, line));
  EXPECT_EQ(line.size, 3u);
  EXPECT_FALSE(line.cutByEnd);

  // An end set short of the file's end cuts there.
  reader.seek(0);
  reader.endAt(6);
  ASSERT_TRUE(reader.next(1024, line));
  ASSERT_TRUE(reader.next(1024, line));
  EXPECT_EQ(std::string(line.data, line.size), "tw");
  EXPECT_TRUE(line.cutByEnd);
  EXPECT_FALSE(reader.next(1024, line));
}

TEST_F(LineReaderTest, ReadsWhatWasAppendedAfterItsEnd) {
  use("one\ntw");
  LineReader reader(fd_);
  reader.seek(0);
  LineView line;
  ASSERT_TRUE(reader.next(1024, line));
  ASSERT_TRUE(reader.next(1024, line));
  EXPECT_FALSE(reader.next(1024, line));
  std::FILE* writer = std::fopen("text.log", "ab");
  ASSERT_NE(writer, nullptr);
  std::fputs("o\nthree\n", writer);
  std::fclose(writer);
  ASSERT_TRUE(reader.next(1024, line));
  EXPECT_EQ(std::string(line.data, line.size), "o\n");
  // A seek reads the bytes as the file holds them now.
  reader.seek(4);
  ASSERT_TRUE(reader.next(1024, line));
  EXPECT_EQ(std::string(line.data, line.size), "two\n");
}

TEST_F(LineReaderTest, AReadErrorEndsTheReadingUntilTheReaderIsPositionedAgain) {
  std::string text;
  for (int n = 0; n < 2000; ++n) text += "line " + std::to_string(n) + "\n";
  use(text);
  LineReader reader(fd_, 4096);
  reader.seek(0);
  LineView line;
  FileOffset reached = 0;
  {
    // One read fails, past the first block: every byte before it is handed out (the last
    // line cut short there), then nothing.
    const FailingRead bad(5000, 1);
    while (reader.next(1024, line)) reached = line.offset + FileOffset(line.size);
    EXPECT_EQ(FailingRead::failed(), 1);
    EXPECT_EQ(reader.error(), EIO);
    EXPECT_EQ(reached, 5000);
    EXPECT_EQ(reached, reader.position());
    // The next read would succeed, but the reader does not read on past the error.
    EXPECT_FALSE(reader.next(1024, line));
    EXPECT_EQ(reader.error(), EIO);
  }
  reader.seek(reached);
  EXPECT_EQ(reader.error(), 0);
  std::string rest;
  while (reader.next(1024, line)) rest.append(line.data, line.size);
  EXPECT_EQ(rest, text.substr(std::size_t(reached)));
  EXPECT_EQ(reader.error(), 0);
}

TEST_F(LineReaderTest, AReadErrorEndsTheReading) {
  const int directory = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  LineReader reader(directory);
  reader.seek(0);
  LineView line;
  EXPECT_FALSE(reader.next(1024, line));
  EXPECT_EQ(reader.error(), EISDIR);
  close(directory);
  LineReader closed(-1);
  closed.seek(0);
  EXPECT_FALSE(closed.next(1024, line));
  EXPECT_EQ(closed.error(), EBADF);
}

INSTANTIATE_TEST_SUITE_P(Scan, LineReaderAtLevelTest, ::testing::ValuesIn(kScanLevels),
                         scanLevelParamName);

}  // namespace
}  // namespace kdw::test
