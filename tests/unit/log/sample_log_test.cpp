// The sample-log generator, run as the program the e2e tests and benchmarks
// run: the layout of every line, well-formed sessions, and repeatable output.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "log/day_index.h"
#include "support/fixture.h"

namespace kdw::test {
namespace {

// The generator beside the build's test binary (build/tests/kdw_unit_tests).
std::string generatorPath() {
  // The error_code overload keeps a failed link read from throwing; failure ends as an empty path,
  // which SetUp turns into a skipped test.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // The first parent_path drops the binary's name and the second its directory:
  // build/tests/kdw_unit_tests leads to build/kdw2-sample-log.
  const std::filesystem::path path = self.parent_path().parent_path() / "kdw2-sample-log";
  return std::filesystem::exists(path) ? path.string() : std::string();
}

// Lines keep their line feed, so the layout test can check the ending itself. A last piece without
// one is still returned: "a\nb" gives "a\n" and "b", and empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class SampleLogTest : public KdwTest {
 protected:
  void SetUp() override {
    KdwTest::SetUp();
    // The path is looked up again for each test. GTEST_SKIP in SetUp keeps the test's body from
    // running, so `generate` is not called with an empty path.
    generator_ = generatorPath();
    if (generator_.empty()) GTEST_SKIP() << "kdw2-sample-log is not built beside the tests";
  }
  // Runs the generator with `args`; returns its exit status.
  int generate(const std::string& args) {
    // The quotes keep a path with blanks in one word; `args` stays unquoted so that the shell
    // splits it into separate arguments.
    const int status = std::system(("'" + generator_ + "' " + args + " 2>/dev/null").c_str());
    // std::system returns a wait status, from which the exit code must be taken. The -1 for an
    // abnormal end matches none of the codes 0, 1 and 2 that the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string generator_;
};

TEST_F(SampleLogTest, EveryLineHasTheMailersLayoutAndEverySessionCloses) {
  ASSERT_EQ(generate("--days 3 --lines 400 --end 01/03/24 --seed 5 out.log"), 0);
  const std::vector<std::string> lines = splitLines(readFile("out.log"));
  ASSERT_EQ(lines.size(), 1200u);
  // 2024 is a leap year, so three days that end on 1 March must include 29 February.
  const char* const dates[] = {"28/02/24", "29/02/24", "01/03/24"};
  std::string previousTime;
  int open[10] = {};  // sessions open on each modem line
  int done = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    SCOPED_TRACE(std::to_string(i) + ": " + l);
    // Stops the test before the fixed columns are indexed: 26 bytes of prefix and the two of the
    // line ending make 28.
    ASSERT_GE(l.size(), 28u);
    EXPECT_EQ(l.substr(l.size() - 2), "\r\n");
    // The first carriage return is the one in the ending, so there is none inside the text.
    EXPECT_EQ(l.find('\r'), l.size() - 2);
    EXPECT_EQ(l.substr(0, 8), dates[i / 400]);
    const std::string time = l.substr(9, 8);
    EXPECT_TRUE(isDigit(time[0]) && isDigit(time[1]) && time[2] == ':' && isDigit(time[3]) &&
                isDigit(time[4]) && time[5] == ':' && isDigit(time[6]) && isDigit(time[7]));
    // Two-digit fields of fixed width sort as text in the order of time, which the comparison with
    // the previous line relies on too.
    EXPECT_LE(time.compare("23:59:59"), 0);
    if (i % 400 != 0) {
      EXPECT_GE(time, previousTime);  // in order within a day
    }
    previousTime = time;
    EXPECT_EQ(l[8], ' ');
    EXPECT_EQ(l[17], ' ');
    EXPECT_EQ(l[18], '[');
    EXPECT_TRUE(l[19] >= '1' && l[19] <= '3');
    EXPECT_EQ(l[20], ',');
    EXPECT_EQ(l[24], ']');
    EXPECT_EQ(l[25], ' ');
    EXPECT_NE(l[26], ' ');
    const int line = l[19] - '0';
    const std::string message = l.substr(26);
    // From here `open` follows each modem line as a two-state switch: an opening line needs it at
    // 0, a Done line or a transfer report needs it at 1.
    if (message.starts_with("Incoming call: ") || message.starts_with("Outgoing call: ")) {
      EXPECT_EQ(open[line], 0);
      open[line] = 1;
    } else if (message.starts_with("Done, ")) {
      EXPECT_EQ(open[line], 1);
      open[line] = 0;
      ++done;
      // The comma pieces: remote (7 or more), length, files r/s, bytes r/s.
      std::vector<std::string> pieces;
      // Pieces keep the blank after their comma, and the sizes below count it. After the last
      // piece `q` is npos, which goes into `p` and ends the loop.
      for (std::size_t p = 0, q; p != std::string::npos; p = q == std::string::npos ? q : q + 1) {
        q = message.find(',', p);
        pieces.push_back(message.substr(p, q == std::string::npos ? q : q - p));
      }
      ASSERT_EQ(pieces.size(), 5u);
      EXPECT_GE(pieces[1].size(), 7u);
      EXPECT_EQ(pieces[2].size(), 9u);  // " hh:mm:ss"
      EXPECT_NE(pieces[3].find('/'), std::string::npos);
    } else if (message.starts_with("RE ") || message.starts_with("SE ")) {
      EXPECT_EQ(open[line], 1);
      const std::size_t cps = message.find("CPS ");
      // "CPS " at 36 takes bytes 36 to 39, the last that fit in 40. A missing keyword gives npos,
      // which fails here too, before `cps + 4` is used.
      ASSERT_LT(cps, 37u);  // the report reads the value inside the keyword's first 40 bytes
      const int value = std::atoi(message.c_str() + cps + 4);
      EXPECT_TRUE(value >= 0 && value <= 250);
    } else if (message.starts_with("Human call") || message.starts_with("Connect ")) {
      EXPECT_EQ(open[line], 0);
    }
  }
  // Without a least number of closed sessions, a log with no calls would pass the pairing checks.
  EXPECT_GT(done, 10);
  for (int n : open) EXPECT_EQ(n, 0);

  // The index finds the three days whole.
  openLog(readFile("out.log"), "indexed.log");
  ASSERT_EQ(buildDayIndex(testLog()), 3u);
  for (std::uint32_t d = 0; d < 3; ++d) EXPECT_EQ(testLog().days[d].lineCount, 400u);
}

// Two runs with one seed must agree, and a third that differs in its seed alone must not, so the
// seed really reaches the output.
TEST_F(SampleLogTest, TheSameArgumentsGiveTheSameBytes) {
  ASSERT_EQ(generate("--days 2 --end 31/12/99 --seed 9 a.log"), 0);
  ASSERT_EQ(generate("--days 2 --end 31/12/99 --seed 9 b.log"), 0);
  ASSERT_EQ(generate("--days 2 --end 31/12/99 --seed 10 c.log"), 0);
  EXPECT_EQ(readFile("a.log"), readFile("b.log"));
  EXPECT_NE(readFile("a.log"), readFile("c.log"));
  // Without --lines a day has 60 to 150 lines.
  const std::vector<std::string> lines = splitLines(readFile("a.log"));
  // Ends as the number of lines of the first day; what remains is the second day's count.
  std::size_t first = 0;
  while (first < lines.size() && lines[first].starts_with("30/12/99")) ++first;
  EXPECT_TRUE(first >= 60 && first <= 150) << first;
  EXPECT_TRUE(lines.size() - first >= 60 && lines.size() - first <= 150) << lines.size() - first;
  EXPECT_TRUE(lines.back().starts_with("31/12/99"));
}

// Status 2 stands for arguments that are refused, before an output file appears; status 1 is for
// good arguments whose file can't be created, as the last check shows.
TEST_F(SampleLogTest, BadArgumentsWriteNothing) {
  const char* const cases[] = {
      "",
      "--days 0 x.log",
      "--days x.log",
      "--lines -1 x.log",
      "--end 30/02/24 x.log",
      "--end 1/2/24 x.log",
      "--seed x x.log",
      "--colour x.log",
      "x.log y.log",
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    EXPECT_EQ(generate(args), 2);
    EXPECT_FALSE(std::filesystem::exists(dir() / "x.log"));
  }
  EXPECT_EQ(generate("no/such/dir/x.log"), 1);
}

}  // namespace
}  // namespace kdw::test
