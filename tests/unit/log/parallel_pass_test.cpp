// The pass on threads against the pass on one thread and the plain reference: the same table,
// byte for byte (the records and their run links, the IndexEnd a refresh goes on from, the
// stream's place), with chunk edges forced small so that they fall in every kind of place; and
// a full table, a read error and the pass check as on one thread.
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "log/day_index.h"
#include "log/line_reader.h"
#include "log/log_stream.h"
#include "log/pass_check.h"
#include "log/pass_threads.h"
#include "screen/termination.h"
#include "support/failing_read.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/random_log.h"
#include "support/reference_index.h"

namespace kdw::test {
namespace {

const PassThreads kOneThread{.leastBytes = std::numeric_limits<FileOffset>::max()};

PassThreads onThreads(unsigned threads, FileOffset chunkBytes) {
  return {.leastBytes = 0, .threads = threads, .chunkBytes = chunkBytes};
}

std::string text(const PassThreads& way) {
  return std::to_string(way.threads) + " threads, chunks of " + std::to_string(way.chunkBytes);
}

// All that a pass leaves behind, as lines of text: the records up to the terminator, the count,
// where a refresh goes on from, the read error, and the stream's place.
std::vector<std::string> outcome(LogModel& log, std::uint32_t days) {
  std::vector<std::string> lines = tableText(log.days, days);
  const IndexEnd& end = log.days.indexEnd();
  const std::hash<std::string> hash;
  lines.push_back("returned " + std::to_string(days) + " count " + std::to_string(log.days.count));
  lines.push_back("valid " + std::to_string(end.valid) + " size " + std::to_string(end.size) +
                  " resumeAt " + std::to_string(end.resumeAt) + " days " +
                  std::to_string(end.days) + " continues " + std::to_string(end.continues) +
                  " error " + std::to_string(end.readError));
  lines.push_back("last day " + dayText(end.lastDay));
  lines.push_back("head " + std::to_string(hash(end.head)) + " tail " +
                  std::to_string(hash(end.tail)));
  // A history of several files has no stream.
  lines.push_back("stream at " +
                  (log.stream.get() ? std::to_string(ftello(log.stream.get())) : "none"));
  return lines;
}

class ParallelPassTest : public KdwTest {
 protected:
  // A whole pass over the log file in `way`, in a model of its own.
  std::vector<std::string> passOver(const PassThreads& way, const char* path = "test.log") {
    setPassThreads(way);
    LogModel log;
    EXPECT_TRUE(log.stream.open(path));
    const std::uint32_t days = buildDayIndex(log);
    return outcome(log, days);
  }

  // Each way gives what the pass on one thread gives, whose records are the reference's.
  void expectAsOneThread(const std::string& bytes, const std::vector<PassThreads>& ways) {
    writeFile("test.log", bytes);
    const std::vector<std::string> one = passOver(kOneThread);
    const std::vector<std::string> reference = tableText(referenceDayIndex("test.log"));
    ASSERT_GE(one.size(), reference.size());
    EXPECT_EQ(std::vector<std::string>(one.begin(), one.begin() + long(reference.size())),
              reference);
    for (const PassThreads& way : ways) {
      SCOPED_TRACE(text(way));
      EXPECT_EQ(passOver(way), one);
    }
  }
};

TEST_F(ParallelPassTest, RandomLogsInChunksSmallAndLarge) {
  std::vector<PassThreads> ways;
  for (const FileOffset chunk : {97, 1000, 1023, 4096, 65536, 200000})
    for (const unsigned threads : {2u, 5u}) ways.push_back(onThreads(threads, chunk));
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectAsOneThread(randomLog(seed, 20000 * seed), ways);
  }
}

// A log with a hard case at every turn, as three endings: a last line without a line feed, a
// last line of exactly 1023 bytes without one (its rest would come next), and a whole last line.
std::vector<std::string> handMadeLogs() {
  const std::string first = "Orvex 1.0 started\r\n";  // names its day by its first token
  std::string days = first + logLine("01/02/99", '1', "Human call") + "\r\n" +
                     "foreign line with Connect VOICE\r\n" +
                     logLine("01/02/99", "10:00:00", '2', "Connect OTHER", "\r") +
                     logLine("01/02/99", '3', "Done, 2:5020/1");
  // A line of 2500 bytes whose 1023-byte pieces begin with other dates: the rest of a line
  // begins no day, whatever it begins with.
  std::string longLine = "01/02/99 " + std::string(1023 - 9, 'a') + "02/02/99 Human call ";
  longLine += std::string(2 * 1023 - longLine.size(), 'b') + "03/02/99 Done, ";
  days += longLine + std::string(2500 - longLine.size(), 'c') + "\r\n";
  days += logLine("02/02/99", '4', "Human call") + "01/02/99 " + std::string(1014, 'x') + "\n" +
          logLine("01/02/99", '5', "Connect VOICE") + logLine("02/02/99", '6', "Done, back") +
          std::string("\n") + logLine("03/02/99", '7', "Human call") +
          logLine("03/02/99", '7', "Connect VOICE");
  return {days + "04/02/99 10:00:00 [8,ABC] Human call, no line feed",
          days + "04/02/99 " + std::string(1014, 'z'),
          days + logLine("04/02/99", '9', "Connect OTHER")};
}

TEST_F(ParallelPassTest, AChunkEdgeAtEveryByteOfAHandMadeLog) {
  for (const std::string& log : handMadeLogs()) {
    SCOPED_TRACE(log.substr(log.size() - 30));
    std::vector<PassThreads> ways;
    for (FileOffset chunk = 1; chunk <= FileOffset(log.size()); ++chunk)
      ways.push_back(onThreads(chunk % 2 ? 3 : 2, chunk));
    expectAsOneThread(log, ways);
  }
}

// Several plain files, shown as one log, are read on threads through the join: chunk edges
// at every byte, so about each join too, and files named newest first.
TEST_F(ParallelPassTest, AHistoryOfPlainFilesOnThreadsAsOnOneThread) {
  const std::string log = handMadeLogs()[2];
  const std::vector<std::string> names = {"orvex.log", "orvex.log.1", "orvex.log.2"};
  // Inside a line, and at the end of a line with the day and its call going on in the next file.
  const std::size_t lineEnd = log.find('\n', log.find("Connect OTHER")) + 1;
  for (const std::size_t cut : {log.find("Connect OTHER"), lineEnd}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::size_t later = log.find("\n03/02/99") + 1;
    writeFile("orvex.log.2", log.substr(0, cut));
    writeFile("orvex.log.1", log.substr(cut, later - cut));
    writeFile("orvex.log", log.substr(later));
    const auto passOverHistory = [&](const PassThreads& way) {
      setPassThreads(way);
      LogModel history;
      EXPECT_TRUE(history.stream.open(names));
      const std::uint32_t days = buildDayIndex(history);
      return outcome(history, days);
    };
    const std::vector<std::string> one = passOverHistory(kOneThread);
    for (FileOffset chunk = 1; chunk <= FileOffset(log.size()) + 1; ++chunk) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk));
      ASSERT_EQ(passOverHistory(onThreads(chunk % 2 ? 3 : 2, chunk)), one);
    }
  }
}

TEST_F(ParallelPassTest, ATableThatFillsUpStopsWhereItStopsOnOneThread) {
  // Every line begins a record: two dates by turns, past the table's room.
  std::string log;
  for (std::uint32_t n = 0; n < kMaxDays + 40; ++n)
    log += logLine(n % 2 ? "01/02/99" : "02/02/99", '1', n % 3 ? "Event" : "Human call");
  expectAsOneThread(log, {onThreads(4, 3000), onThreads(3, 400000), onThreads(2, 100)});
}

TEST_F(ParallelPassTest, AReadErrorEndsThePassWhereItEndsOnOneThread) {
  const std::string log = randomLog(7, 300000);
  writeFile("test.log", log);
  // Before the first byte, inside the first and later chunks, about their edges, at the end.
  for (const off_t from : {0, 1, 40000, 49999, 50000, 50001, 123457, 250000, 299999}) {
    SCOPED_TRACE("reads fail from " + std::to_string(from));
    const FailingRead failing(from);
    const std::vector<std::string> one = passOver(kOneThread);
    EXPECT_NE(one[one.size() - 4].find("error " + std::to_string(EIO)), std::string::npos);
    for (const PassThreads& way : {onThreads(4, 50000), onThreads(3, 999)}) {
      SCOPED_TRACE(text(way));
      EXPECT_EQ(passOver(way), one);
    }
  }
}

TEST_F(ParallelPassTest, AReadThatFailsOnceStillEndsThePassAsAnError) {
  // Which thread meets the one failure depends on their timing; whichever it is, the pass ends
  // with the error and with less than the log, never as a log read whole.
  const std::string log = randomLog(8, 300000);
  writeFile("test.log", log);
  std::uint64_t lines = 0;
  for (const DayRecord& day : referenceDayIndex("test.log")) lines += day.lineCount;
  for (const off_t from : {1, 50000, 123457, 299000}) {
    SCOPED_TRACE("one read fails from " + std::to_string(from));
    setPassThreads(onThreads(4, 999));
    const FailingRead failing(from, 1);
    LogModel model;
    ASSERT_TRUE(model.stream.open("test.log"));
    const std::uint32_t days = buildDayIndex(model);
    EXPECT_EQ(lastPassError(model), EIO);
    std::uint64_t counted = 0;
    for (std::uint32_t d = 0; d < days; ++d) counted += model.days[d].lineCount;
    EXPECT_LT(counted, lines);
  }
}

TEST_F(ParallelPassTest, ARefreshGoesOnAsAfterAPassOnOneThread) {
  // A first pass and a refresh after an append, each on one thread or on threads.
  const PassThreads threads = onThreads(3, 3000);
  const std::pair<PassThreads, PassThreads> ways[] = {
      {threads, kOneThread}, {kOneThread, threads}, {threads, threads}};
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const std::string log = randomLog(seed, 90000);
    std::mt19937 random(seed);
    const std::size_t cut = random() % log.size();
    writeFile("whole.log", log);
    const std::vector<std::string> whole = passOver(kOneThread, "whole.log");
    for (const auto& [first, then] : ways) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", cut at " + std::to_string(cut) + ", " +
                   text(first) + ", then " + text(then));
      openLog(log.substr(0, cut));
      setPassThreads(first);
      buildDayIndex(testLog());
      std::FILE* mailer = std::fopen("test.log", "ab");
      ASSERT_NE(mailer, nullptr);
      std::fwrite(log.data() + cut, 1, log.size() - cut, mailer);
      std::fclose(mailer);
      setPassThreads(then);
      const std::uint32_t days = refreshDayIndex(testLog());
      EXPECT_EQ(outcome(testLog(), days), whole);
      testLog().stream.close();
    }
  }
}

// Which threads looked at the pass check, and which read the log.
std::thread::id gCaller;
std::atomic<int> gChecksElsewhere = 0;
std::atomic<int> gChecksHere = 0;
std::atomic<int> gReadsElsewhere = 0;

void forgetThreads() {
  gCaller = std::this_thread::get_id();
  gChecksElsewhere = gChecksHere = gReadsElsewhere = 0;
}

void countCheck() { ++(std::this_thread::get_id() == gCaller ? gChecksHere : gChecksElsewhere); }

// A read as the calling thread makes it in these tests: it first waits (a while at most) until
// another thread has read, so that the others surely take chunks of their own.
ssize_t readOnceOthersRead(int fd, void* bytes, std::size_t size, off_t at) {
  for (int wait = 0; gReadsElsewhere == 0 && wait < 2000; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return pread(fd, bytes, size, at);
}

// The others read slowly, so that the calling thread reads too and waits for them.
ssize_t countRead(int fd, void* bytes, std::size_t size, off_t at) {
  if (std::this_thread::get_id() == gCaller) return readOnceOthersRead(fd, bytes, size, at);
  ++gReadsElsewhere;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return pread(fd, bytes, size, at);
}

TEST_F(ParallelPassTest, OnlyTheCallingThreadLooksAtThePassCheck) {
  writeFile("test.log", randomLog(3, 400000));
  forgetThreads();
  const PassCheck previousCheck = setPassCheck(countCheck);
  const BlockRead previousRead = setBlockRead(countRead);
  passOver(onThreads(4, 2000));
  setBlockRead(previousRead);
  setPassCheck(previousCheck);
  EXPECT_GT(gReadsElsewhere, 0);
  EXPECT_GT(gChecksHere, 0);
  EXPECT_EQ(gChecksElsewhere, 0);
}

// A disk that the other threads find slow: each of their reads takes 150 ms, 50 ms into the
// first of which a termination signal comes to the process. The calling thread has read the rest
// of the chunks by then and only waits for them; it must act on the signal while they still read.
std::atomic<bool> gSignalSent = false;
ssize_t slowReadThatSignals(int fd, void* bytes, std::size_t size, off_t at) {
  if (std::this_thread::get_id() == gCaller) return readOnceOthersRead(fd, bytes, size, at);
  ++gReadsElsewhere;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!gSignalSent.exchange(true)) kill(getpid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return pread(fd, bytes, size, at);
}

TEST_F(ParallelPassTest, ATerminationSignalWhileOtherThreadsReadEndsThePass) {
  // Ends with a line feed, so that nothing is left to read on one thread after the chunks.
  writeFile("test.log", randomLog(5, 400000) + "\n");
  EXPECT_EXIT(
      {
        installSignalHandlers();
        setPassCheck(checkTermination);
        forgetThreads();
        setBlockRead(slowReadThatSignals);
        passOver(onThreads(4, 50000));
        std::fputs("the whole log was read\n", stderr);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
}

// What an observer (the statistics' count) sees of a pass.
class LineOrder : public IndexObserver {
 public:
  void line(const LineView& line, std::uint32_t record, bool) override {
    inOrder = inOrder && line.offset == next && record + 1 >= lastRecord;
    next = line.offset + FileOffset(line.size);
    lastRecord = record + 1;
  }
  bool inOrder = true;
  FileOffset next = 0;
  std::uint32_t lastRecord = 0;
};

TEST_F(ParallelPassTest, AnObserverSeesEveryLineInFileOrderWhateverTheSetting) {
  const std::string log = randomLog(9, 200000);
  openLog(log);
  setPassThreads(onThreads(4, 1000));
  LineOrder order;
  const std::uint32_t days = buildDayIndex(testLog(), &order);
  EXPECT_TRUE(order.inOrder);
  EXPECT_EQ(order.next, FileOffset(log.size()));
  EXPECT_EQ(order.lastRecord, days);
}

TEST_F(ParallelPassTest, OneCoreOrAShortStretchKeepsOneThread) {
  const FileOffset least = PassThreads{}.leastBytes;
  EXPECT_EQ(passThreadsFor(least - 1), 1u);
  EXPECT_EQ(passThreadsFor(least), std::min(usableCores(), PassThreads::kMostThreads));
  setPassThreads(onThreads(3, 0));
  EXPECT_EQ(passThreadsFor(1), 3u);
  EXPECT_EQ(passThreadsFor(0), 1u);  // nothing to read

  setPassThreads({});
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    CPU_SET(cpu, &one);
    break;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usableCores(), 1u);
  EXPECT_EQ(passThreadsFor(FileOffset(1) << 40), 1u);
  sched_setaffinity(0, sizeof all, &all);
}

}  // namespace
}  // namespace kdw::test
