// The purge of old days: what the rewritten log holds, and that a refused or
// failed purge leaves every byte of the log where it was.
#include "purge/purge.h"
#include "purge/purge_recovery.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "log/day_index.h"
#include "log/log_stream.h"
#include "support/failing_read.h"
#include "support/fixture.h"
#include "support/random_log.h"
#include "support/reference_index.h"

namespace kdw::test {
namespace {

std::string date(int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/01/26", day);
  return text;
}

std::string line(int day, int n, const std::string& text = "Event") {
  char time[32];
  std::snprintf(time, sizeof time, "00:%02d:%02d", n / 60 % 60, n % 60);
  return date(day) + " " + time + " [1,ABC] " + text + " " + std::to_string(n) + "\r\n";
}

// `dates` dates of `lines` lines each: each date is one record of the index.
std::string datedLog(int dates, int lines) {
  std::string log;
  for (int day = 1; day <= dates; ++day)
    for (int n = 1; n <= lines; ++n) log += line(day, n);
  return log;
}

bool exists(const char* name) {
  struct stat s;
  return lstat(name, &s) == 0;
}

// For forked children: whether the file came within the limit.
bool waitForFile(const char* name, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!exists(name)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(100);
  }
  return true;
}

void expectNoPurgeFiles() {
  for (const char* name : {"plog.tmp", "plog.new", "plog.jnl"})
    EXPECT_FALSE(exists(name)) << name << " left behind";
}

// Every line of `text` and how often it occurs.
std::map<std::string, int> lineCounts(const std::string& text) {
  std::map<std::string, int> counts;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    ++counts[text.substr(at, next - at)];
    at = next;
  }
  return counts;
}

class PurgeTest : public KdwTest {
 protected:
  // Indexes the log and purges it as start-up does; `before` runs when the log is on disk.
  PurgeOutcome purge(const std::string& log, std::uint16_t age,
                     const std::function<void()>& before = {},
                     const PurgeOptions& options = PurgeOptions{}) {
    writeFile("test.log", log);
    if (before) before();
    EXPECT_TRUE(testLog().stream.open("test.log"));
    buildDayIndex(testLog());
    return purgeLog(testLog(), age, "test.log", options);
  }

  int start(const std::string& log, const std::string& config) {
    writeFile("test.log", log);
    return startOnTheLog(config);
  }

  int startOnTheLog(const std::string& config) {
    writeFile("kdw.cfg", config);
    std::string program = "kdw2", name = "test.log";
    char* argv[] = {program.data(), name.data(), nullptr};
    return runStartup(2, argv, log());
  }

  // What a refused purge leaves: the log as it was, its stream closed, no file of the purge's.
  void expectNotPurged(PurgeOutcome outcome, const std::string& log, const std::string& why) {
    EXPECT_EQ(outcome, PurgeOutcome::NotPurged);
    EXPECT_EQ(readFile("test.log"), log);
    const std::string& out = screen().output();
    const std::string tail = "Log not purged: " + why + "\n\r";
    EXPECT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), tail.size())), tail) << out;
    EXPECT_EQ(testLog().stream.get(), nullptr);
  }
};

TEST_F(PurgeTest, PurgeAppliesOnlyWhenTheAgeIsBelowTheNumberOfDates) {
  struct Case {
    std::uint16_t age;
    std::vector<const char*> dates;  // of the records, in file order
    bool applies;
  };
  const char* a = "01/01/99";
  const char* b = "02/01/99";
  const char* c = "03/01/99";
  const std::vector<const char*> five = {a, b, c, "04/01/99", "05/01/99"};
  // A date that came back makes a record more, not a date more.
  for (const Case& t :
       {Case{0, five, false}, Case{1, {a, b}, true}, Case{4, five, true}, Case{5, five, false},
        Case{6, five, false}, Case{1, {a}, false}, Case{2, {a, b, a}, false},
        Case{1, {a, b, a}, true}, Case{65535, five, false}}) {
    DayTable table;
    for (std::size_t i = 0; i < t.dates.size(); ++i)
      std::memcpy(table.grownTo(i).date, t.dates[i], 9);
    table.count = std::uint32_t(t.dates.size());
    table.linkRuns();
    EXPECT_EQ(purgeApplies(t.age, table), t.applies) << t.age << " of " << t.dates.size();
  }
}

TEST_F(PurgeTest, TenDatesKeepTheirLastThreeWholeAndTheScreenIsBuilt) {
  const std::string log = datedLog(10, 5);
  EXPECT_EQ(start(log, "Purge 3\n"), 0);
  EXPECT_EQ(screen().output(),
            "Opening \"test.log\"\n\r"
            "Creating index...Done \n\r"
            "Purging 7 day(s)... Done\n\r"
            "Creating index...Done \n\r");
  EXPECT_EQ(readFile("test.log"), log.substr(log.find(date(8))));
  EXPECT_EQ(testLog().days.count, 3u);
  expectNoPurgeFiles();
}

TEST_F(PurgeTest, NoPurgeWhenNoDayIsToGo) {
  const std::string log = datedLog(10, 5);
  for (const char* age : {"0", "10", "11", "65535", "-1"}) {
    EXPECT_EQ(start(log, std::string("Purge ") + age + "\n"), 0) << age;
    EXPECT_EQ(screen().output().find("Purging"), std::string::npos) << age;
    EXPECT_EQ(readFile("test.log"), log) << age;
    EXPECT_EQ(testLog().days.count, 10u);
  }
}

TEST_F(PurgeTest, ALogNotReadWholeIsShownAndNeverPurged) {
  // A read error inside the sixth date: the pass must not take it for the log's end.
  const std::string log = datedLog(10, 400);
  const off_t bad = off_t(log.find(date(6)) + 1000);
  for (const int times : {1, 1000}) {
    SCOPED_TRACE(std::to_string(times) + " failed read(s)");
    KdwTest::TearDown();
    KdwTest::SetUp();
    const FailingRead failing(bad, times);
    testing::internal::CaptureStderr();
    const int status = start(log, "Purge 3\n");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << "the main screen was not reached";
    EXPECT_EQ(errors, "kdw2: test.log: Input/output error\n");
    EXPECT_EQ(screen().output(), "Opening \"test.log\"\n\rCreating index...Done \n\r");
    EXPECT_EQ(readFile("test.log"), log);
    // The days read before the error are there to be shown, and no more.
    EXPECT_EQ(testLog().days.count, 6u);
    expectNoPurgeFiles();
  }
}

TEST_F(PurgeTest, ACopyThatIsNotThePartTheIndexNamedIsNeverSwappedIn) {
  // The log rewritten in place after it was indexed, the same file, as its index does not know.
  const std::string log = datedLog(10, 5);
  std::string otherDate = log;
  for (std::size_t at = otherDate.find(date(8)); at != std::string::npos;
       at = otherDate.find(date(8), at + 1))
    otherDate.replace(at, 8, "18/01/26");
  std::string longerLines = log;
  for (std::size_t at = longerLines.find("Event"); at < log.find(date(5));
       at = longerLines.find("Event", at + 7))
    longerLines.replace(at, 5, "Events");
  for (const std::string& rewritten : {otherDate, longerLines}) {
    writeFile("test.log", log);
    ASSERT_TRUE(testLog().stream.open("test.log"));
    buildDayIndex(testLog());
    // Rewritten once the purge has looked at the log and begun, before it copies.
    PurgeOptions options;
    options.atStep = [&](PurgeStep step) {
      if (step != PurgeStep::JournalMade) return;
      std::FILE* inPlace = std::fopen("test.log", "r+b");
      ASSERT_NE(inPlace, nullptr);
      std::fwrite(rewritten.data(), 1, rewritten.size(), inPlace);
      std::fclose(inPlace);
    };
    expectNotPurged(purgeLog(testLog(), 3, "test.log", options), rewritten,
                    "the copy in plog.new is not the part of the log that was indexed");
    expectNoPurgeFiles();
    // Rewritten before, it is refused before anything is made.
    writeFile("test.log", log);
    ASSERT_TRUE(testLog().stream.open("test.log"));
    buildDayIndex(testLog());
    writeFile("test.log", rewritten);
    expectNotPurged(purgeLog(testLog(), 3, "test.log"), rewritten,
                    "the log changed after it was indexed");
  }
}

TEST_F(PurgeTest, BytesFromTheKeptStartAreCopiedUnchanged) {
  // Lines longer than the read limit are counted in pieces; the kept start must
  // be found with the same pieces, or it falls inside a line.
  std::string longLine;
  while (longLine.size() < 3000) longLine += date(2) + " ";
  std::string last = line(3, 1) + date(3) + " 00:00:02 [1,ABC] a\rb\r\n";
  last += date(3) + " 00:00:03 [1,ABC] " + std::string("\0\xB0\xDB\x1B[2J\n", 8);
  std::string longLast;
  while (longLast.size() < 2500) longLast += date(3) + " ";
  last += longLast + "\r\n" + date(3) + " 00:00:04 [1,ABC] no line end";
  const std::string log =
      line(1, 1) + line(1, 2) + line(2, 1) + line(2, 2) + longLine + "\r\n" + line(2, 3) + last;

  EXPECT_EQ(purge(log, 1), PurgeOutcome::Purged);
  EXPECT_EQ(screen().output(), "Creating index...Done \n\rPurging 2 day(s)... Done\n\r");
  EXPECT_EQ(readFile("test.log"), last);
  expectNoPurgeFiles();
}

// Where the last `dates` dates of the reference index begin: the first record from which on
// the records hold that many dates.
std::size_t referenceKeptStart(const std::vector<DayRecord>& days, std::uint32_t dates) {
  std::set<std::string> seen;
  for (std::size_t i = days.size() - 1; i > 0; --i) {  // the last record is the terminator
    seen.insert(days[i - 1].date);
    if (seen.size() > dates) return std::size_t(days[i].offset);
  }
  return 0;
}

TEST_F(PurgeTest, TheKeptStartIsTheFirstLineOfTheFirstKeptDate) {
  // Logs with the hard cases strewn in them (dates that come back among them), and block
  // boundaries inside their lines: many records of each are the first kept one, once.
  PurgeOptions quick;
  quick.swapSettle = std::chrono::milliseconds(0);
  int purges = 0;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const std::string log = randomLog(seed, 50000 * seed);
    writeFile("test.log", log);
    const std::vector<DayRecord> days = referenceDayIndex("test.log");
    std::set<std::string> dates;
    for (std::size_t d = 0; d + 1 < days.size(); ++d) dates.insert(days[d].date);
    const std::uint32_t count = std::uint32_t(dates.size());
    for (std::uint32_t age = 1; age < count; age += 1 + count / 25) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", age " + std::to_string(age));
      writeFile("test.log", log);
      const std::size_t start = referenceKeptStart(days, age);
      ASSERT_GT(start, 0u);
      EXPECT_EQ(purge(log, std::uint16_t(age), {}, quick), PurgeOutcome::Purged)
          << screen().output().substr(0, 200);
      EXPECT_TRUE(readFile("test.log") == log.substr(start)) << "kept from " << start;
      ++purges;
    }
  }
  EXPECT_GT(purges, 100);
  expectNoPurgeFiles();
}

TEST_F(PurgeTest, OddLinesInsideADayAreKeptWithItAndTheLastDatesExactly) {
  // A line of another form, an empty line and a line of 1500 bytes inside each day: none of
  // them splits its day, so Purge N keeps exactly the last N dates.
  const std::string longLine = std::string(1500, 'x') + "\r\n";
  std::vector<std::string> days;
  for (int day = 1; day <= 6; ++day)
    days.push_back(line(day, 1) + "----------\r\n" + line(day, 2) + "\r\n" + longLine +
                   line(day, 3));
  std::string log;
  for (const std::string& d : days) log += d;
  for (const int age : {1, 3, 5}) {
    SCOPED_TRACE("Purge " + std::to_string(age));
    const std::size_t said = screen().output().size();
    EXPECT_EQ(start(log, "Purge " + std::to_string(age) + "\n"), 0);
    EXPECT_EQ(screen().output().substr(said),
              "Opening \"test.log\"\n\r"
              "Creating index...Done \n\r"
              "Purging " +
                  std::to_string(6 - age) +
                  " day(s)... Done\n\r"
                  "Creating index...Done \n\r");
    std::string kept;
    for (int d = 6 - age; d < 6; ++d) kept += days[std::size_t(d)];
    EXPECT_TRUE(readFile("test.log") == kept);
    EXPECT_EQ(testLog().days.count, std::uint32_t(age));
  }
}

TEST_F(PurgeTest, ADateThatComesBackCountsOnce) {
  // The clock set back: 02/01/26 stands again after 03/01/26. The log holds three dates in
  // four records; Purge 2 keeps the last two dates, both runs of 02/01/26 with them.
  const std::string log = line(1, 1) + line(2, 1) + line(3, 1) + line(2, 2);
  EXPECT_EQ(start(log, "Purge 2\n"), 0);
  EXPECT_EQ(readFile("test.log"), line(2, 1) + line(3, 1) + line(2, 2));
  EXPECT_EQ(testLog().days.count, 3u);
  // Two dates in three records: nothing to go.
  const std::size_t said = screen().output().size();
  EXPECT_EQ(start(line(1, 1) + line(2, 1) + line(1, 2), "Purge 2\n"), 0);
  EXPECT_EQ(screen().output().find("Purging", said), std::string::npos);
}

TEST_F(PurgeTest, RefusedWithoutTouchingAnything) {
  const std::string log = datedLog(10, 5);
  struct Case {
    const char* why;
    std::function<void()> before;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"plog.tmp already exists", [this] { writeFile("plog.tmp", "left by a crash\n"); },
       [this] { EXPECT_EQ(readFile("plog.tmp"), "left by a crash\n"); }},
      {"plog.new already exists", [this] { writeFile("plog.new", "left by a crash\n"); },
       [this] { EXPECT_EQ(readFile("plog.new"), "left by a crash\n"); }},
      {"plog.jnl already exists", [this] { writeFile("plog.jnl", "someone's\n"); },
       [this] { EXPECT_EQ(readFile("plog.jnl"), "someone's\n"); }},
      // The other name would keep the old file, and its writers would write outside the log.
      {"the log has more than one hard link", [] { EXPECT_EQ(link("test.log", "other.log"), 0); },
       [this] {
         EXPECT_EQ(readFile("other.log"), readFile("test.log"));
         std::remove("other.log");
       }},
      {"the log is not a plain file",
       [] {
         std::rename("test.log", "real.log");
         EXPECT_EQ(symlink("real.log", "test.log"), 0);
       },
       [this] {
         EXPECT_EQ(readFile("real.log"), readFile("test.log"));
         std::remove("test.log");
         std::rename("real.log", "test.log");
       }},
  };
  for (const Case& c : cases) {
    expectNotPurged(purge(log, 3, c.before), log, c.why);
    c.check();
    EXPECT_NE(screen().output().find("Purging 7 day(s)... Log not purged"), std::string::npos);
    for (const char* name : {"plog.tmp", "plog.new", "plog.jnl"}) std::remove(name);
  }
}

TEST_F(PurgeTest, RefusedOnALogOpenedForReadingOnly) {
  // Start-up opens the log so where the user may not write it; the file itself may be writable.
  const std::string log = datedLog(10, 5);
  writeFile("test.log", log);
  testLog().stream.adopt(std::fopen("test.log", "rb"));
  ASSERT_NE(testLog().stream.get(), nullptr);
  buildDayIndex(testLog());
  expectNotPurged(purgeLog(testLog(), 3, "test.log"), log, "the log is read-only");
  expectNoPurgeFiles();
}

TEST_F(PurgeTest, RefusedWhenTheLogLiesOnAnotherFileSystem) {
  struct stat here, shm;
  if (stat("/dev/shm", &shm) != 0 || stat(".", &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string path = "/dev/shm/kdw-purge-" + std::to_string(getpid()) + ".log";
  const std::string log = datedLog(10, 5);
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(log.data(), 1, log.size(), file);
    std::fclose(file);
  }
  ASSERT_TRUE(testLog().stream.open(path.c_str()));
  buildDayIndex(testLog());
  EXPECT_EQ(purgeLog(testLog(), 3, path.c_str()), PurgeOutcome::NotPurged);
  EXPECT_EQ(fileContents(path), log);
  std::remove(path.c_str());
  const std::string why = "the log lies on another file system than the current directory";
  EXPECT_NE(screen().output().find("Log not purged: " + why + "\n\r"), std::string::npos);
  expectNoPurgeFiles();
}

// A process that opens the log, holds it for `holdMs` (or until killed) and closes it.
pid_t holdLog(int holdMs) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open("test.log", O_RDONLY);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (holdMs < 0) pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    close(fd);
    pause();
  }
  char c;
  if (read(ready[0], &c, 1) != 1) return -1;
  close(ready[0]);
  close(ready[1]);
  return child;
}

void endProcess(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(PurgeTest, AnotherProcessHoldingTheLogOpenIsWaitedForAWhile) {
  const std::string log = datedLog(10, 5);
  PurgeOptions briefly;
  briefly.waitBefore = std::chrono::milliseconds(100);
  pid_t holder = -1;
  const PurgeOutcome held = purge(
      log, 3, [&] { holder = holdLog(-1); }, briefly);
  endProcess(holder);
  expectNotPurged(held, log, "another process holds the log open");

  // One that opens the log for a line and lets go is no reason to refuse.
  PurgeOptions patiently;
  patiently.waitBefore = std::chrono::seconds(5);
  const PurgeOutcome released = purge(
      log, 3, [&] { holder = holdLog(50); }, patiently);
  endProcess(holder);
  EXPECT_EQ(released, PurgeOutcome::Purged);
  EXPECT_EQ(readFile("test.log"), log.substr(log.find(date(8))));
}

TEST_F(PurgeTest, AFailedWriteLeavesTheLogAsItWas) {
  const std::string log = datedLog(10, 400);
  const std::size_t kept = log.size() - log.find(date(8));
  // Too small for the journal's first record, or for the copy.
  const std::pair<rlim_t, const char*> cases[] = {
      {0, "cannot create plog.jnl: File too large"},
      {100, "cannot create plog.jnl: File too large"},
      {kept - 1, "cannot write plog.new: File too large"},
  };
  for (const auto& [limit, why] : cases) {
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    writeFile("test.log", log);
    ASSERT_TRUE(testLog().stream.open("test.log"));
    buildDayIndex(testLog());
    rlimit small = previous;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const PurgeOutcome outcome = purgeLog(testLog(), 3, "test.log");
    setrlimit(RLIMIT_FSIZE, &previous);

    expectNotPurged(outcome, log, why);
    expectNoPurgeFiles();
    struct sigaction fileSize;
    sigaction(SIGXFSZ, nullptr, &fileSize);
    EXPECT_EQ(fileSize.sa_handler, SIG_DFL) << "the file-size signal is not given back";
  }
}

TEST_F(PurgeTest, ASignalDuringTheCopyUndoesThePurgeAndStaysPending) {
  const std::string log = datedLog(10, 5);
  sigset_t term, previous;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &term, &previous), 0);
  raise(SIGTERM);
  const PurgeOutcome outcome = purge(log, 3);
  sigset_t pending;
  sigpending(&pending);
  const bool stillPending = sigismember(&pending, SIGTERM) == 1;
  timespec now{};
  sigtimedwait(&term, nullptr, &now);
  sigprocmask(SIG_SETMASK, &previous, nullptr);

  expectNotPurged(outcome, log, "interrupted by a signal");
  EXPECT_TRUE(stillPending) << "the signal must end the process once the purge is undone";
  expectNoPurgeFiles();
}

TEST_F(PurgeTest, TheNewLogKeepsThePermissionsAndOwnerOfTheOldOne) {
  const std::string log = datedLog(10, 5);
  struct stat before {};
  const PurgeOutcome outcome = purge(log, 3, [&] {
    ASSERT_EQ(chmod("test.log", 02604), 0);
    // Only a privileged run can give the log to another user, as a mailer's log may be.
    if (geteuid() == 0) {
      ASSERT_EQ(chown("test.log", 65534, 65534), 0);
    }
    ASSERT_EQ(stat("test.log", &before), 0);
  });
  EXPECT_EQ(outcome, PurgeOutcome::Purged);
  struct stat after {};
  ASSERT_EQ(stat("test.log", &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_NE(after.st_ino, before.st_ino);
}

TEST_F(PurgeTest, AWriterThatHoldsTheOldLogAcrossTheSwapLosesNoLine) {
  // The writer opens the log while the purge copies it, so it holds the old
  // file across the swap, until the purge is over: the purge is undone. Its
  // first line lands once the copy is complete, before or after the swap, so
  // that the purge may have appended it to the new log too; it must not come
  // twice. Lines that another writer put into the new log meanwhile move to the old one.
  const std::string log = datedLog(10, 20000);
  const off_t kept = off_t(log.size() - log.find(date(8)));
  writeFile("test.log", log);
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  // Each writer says when it has seen plog.new (the holder: and opened the log), and the
  // purge waits for both there, so that a loaded machine cannot let it finish unseen.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    if (!waitForFile("plog.new")) _exit(3);
    const int fd = open("test.log", O_WRONLY | O_APPEND);
    if (fd < 0 || write(ready[1], "h", 1) != 1) _exit(5);
    struct stat copy {};
    for (int wait = 0; wait < 20000 && stat("plog.new", &copy) == 0 && copy.st_size < kept; ++wait)
      usleep(100);
    for (const std::string held : {"held line\r\n", "held line later\r\n"}) {
      if (write(fd, held.data(), held.size()) != ssize_t(held.size())) _exit(2);
      usleep(100 * 1000);
    }
    char done;
    if (read(release[0], &done, 1) != 1) _exit(4);
    close(fd);
    _exit(0);
  }
  const pid_t byName = fork();
  if (byName == 0) {
    if (!waitForFile("plog.new") || write(ready[1], "n", 1) != 1) _exit(3);
    for (int n = 0; n < 100; ++n) {
      const int fd = open("test.log", O_WRONLY | O_APPEND);
      const std::string text = "by name " + std::to_string(n) + "\r\n";
      if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) _exit(2);
      close(fd);
      usleep(5 * 1000);
    }
    _exit(0);
  }
  ASSERT_TRUE(testLog().stream.open("test.log"));
  buildDayIndex(testLog());
  PurgeOptions options;
  options.waitAfterSwap = std::chrono::milliseconds(300);
  options.atStep = [&](PurgeStep step) {
    if (step != PurgeStep::NewLogCreated) return;
    char seen[2];
    for (std::size_t got = 0; got < sizeof seen;) {
      pollfd wait{ready[0], POLLIN, 0};
      if (poll(&wait, 1, 10000) != 1) return;  // the writers' own checks then fail
      const ssize_t n = read(ready[0], seen + got, sizeof seen - got);
      if (n <= 0) return;
      got += std::size_t(n);
    }
  };
  const PurgeOutcome outcome = purgeLog(testLog(), 3, "test.log", options);
  int status = 0;
  waitpid(byName, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(write(release[1], "x", 1), 1);
  waitpid(holder, &status, 0);
  EXPECT_EQ(status, 0);
  close(release[0]);
  close(release[1]);
  close(ready[0]);
  close(ready[1]);

  EXPECT_EQ(outcome, PurgeOutcome::NotPurged);
  EXPECT_NE(screen().output().find("Log not purged: another process holds the log open\n\r"),
            std::string::npos);
  const std::string now = readFile("test.log");
  ASSERT_GE(now.size(), log.size());
  EXPECT_EQ(now.substr(0, log.size()), log);
  std::map<std::string, int> expected{{"held line\r\n", 1}, {"held line later\r\n", 1}};
  for (int n = 0; n < 100; ++n) expected["by name " + std::to_string(n) + "\r\n"] = 1;
  EXPECT_EQ(lineCounts(now.substr(log.size())), expected);
  expectNoPurgeFiles();
}

TEST_F(PurgeTest, ALogRotatedDuringThePurgeIsLeftAlone) {
  // The mailer's own rotation renames the log away and starts a new one while
  // the purge copies: the purge must not swap out, or delete, the new one.
  const std::string log = datedLog(10, 20000);
  writeFile("test.log", log);
  const pid_t rotator = fork();
  if (rotator == 0) {
    if (!waitForFile("plog.new")) _exit(3);
    if (std::rename("test.log", "rotated.log") != 0) _exit(2);
    const int fd = open("test.log", O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, "fresh\n", 6) != 6) _exit(2);
    close(fd);
    _exit(0);
  }
  ASSERT_TRUE(testLog().stream.open("test.log"));
  buildDayIndex(testLog());
  const PurgeOutcome outcome = purgeLog(testLog(), 3, "test.log");
  int status = 0;
  waitpid(rotator, &status, 0);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(outcome, PurgeOutcome::NotPurged);
  EXPECT_NE(screen().output().find("Log not purged: the log changed during the purge\n\r"),
            std::string::npos);
  EXPECT_EQ(readFile("rotated.log"), log);
  EXPECT_EQ(readFile("test.log"), "fresh\n");
  expectNoPurgeFiles();
}

// A purge cut short: the process is killed at one of its steps while a
// mailer writes numbered lines, and the next start-up finishes or undoes it.

std::string numberedLine(int n) {
  return "10/01/26 23:59:59 [1,ABC] numbered line " + std::to_string(n) + "\r\n";
}

// A mailer that opens the log for each numbered line, appends it and closes it, until stopped.
class NumberedWriter {
 public:
  NumberedWriter() {
    if (pipe(stop_) != 0 || pipe(count_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    int n = 0;
    pollfd stop{stop_[0], POLLIN, 0};
    while (poll(&stop, 1, 0) == 0) {
      const std::string text = numberedLine(++n);
      const int fd = open("test.log", O_WRONLY | O_APPEND);
      if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) _exit(2);
      close(fd);
      usleep(200);
    }
    if (write(count_[1], &n, sizeof n) != sizeof n) _exit(2);
    _exit(0);
  }
  ~NumberedWriter() {
    if (pid_ > 0) stop();
    for (const int fd : {stop_[0], stop_[1], count_[0], count_[1]}) close(fd);
  }
  // Stops the writer; how many lines it wrote, or -1 when it failed.
  int stop() {
    int n = -1;
    if (write(stop_[1], "s", 1) != 1 || read(count_[0], &n, sizeof n) != sizeof n) n = -1;
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return n;
  }

 private:
  int stop_[2] = {-1, -1};
  int count_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// A process that opens the log when told and keeps it open, as a mailer that keeps its log does.
class KeeperOfTheLog {
 public:
  KeeperOfTheLog() {
    if (pipe(go_) != 0 || pipe(ready_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    char c;
    if (read(go_[0], &c, 1) != 1) _exit(2);
    const int fd = open("test.log", O_RDONLY);
    if (fd < 0 || write(ready_[1], "r", 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  ~KeeperOfTheLog() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    for (const int fd : {go_[0], go_[1], ready_[0], ready_[1]}) close(fd);
  }
  // Called in the purge's process: returns once the keeper holds the log.
  void take() {
    char c;
    if (write(go_[1], "g", 1) != 1 || read(ready_[0], &c, 1) != 1) _exit(5);
  }

 private:
  int go_[2] = {-1, -1};
  int ready_[2] = {-1, -1};
  pid_t pid_ = -1;
};

constexpr char kHeldLine[] = "held line\r\n";

// What is wrong with `now`: it must be `base` followed by numbered lines 1 to
// `written`, and the held line when `held`, each once and in any order.
std::string faultsAfter(const std::string& now, const std::string& base, int written, bool held) {
  if (now.compare(0, base.size(), base) != 0) return "the log does not begin as expected";
  std::map<std::string, int> expected;
  for (int n = 1; n <= written; ++n) expected[numberedLine(n)] = 1;
  if (held) expected[kHeldLine] = 1;
  std::string faults;
  const std::map<std::string, int> found = lineCounts(now.substr(base.size()));
  for (const auto& [line, count] : found)
    if (expected[line] != count) faults += std::to_string(count) + " x " + line;
  for (const auto& [line, count] : expected)
    if (count != 0 && found.count(line) == 0) faults += "missing " + line;
  return faults.substr(0, 500);
}

struct KillCase {
  PurgeStep step;
  std::optional<PurgeStep> after;  // the kill comes at the first `step` after this one
  bool keeper;                     // a process keeps the old log open: the purge undoes itself
  bool finished;                   // what the recovery says
  std::optional<PurgeStep> recoveryKill;  // the first recovery is cut short here too
};

// Ends the process at the first `step` after `after`.
std::function<void(PurgeStep)> killAt(PurgeStep step, std::optional<PurgeStep> after,
                                      std::function<void(PurgeStep)> also = {}) {
  auto armed = std::make_shared<bool>(!after);
  return [=](PurgeStep reached) {
    if (also) also(reached);
    if (after && reached == *after) *armed = true;
    if (*armed && reached == step) raise(SIGKILL);
  };
}

// Purges test.log by 3 days in a child process; its wait status.
int purgeInAChild(const PurgeOptions& options) {
  const pid_t purger = fork();
  if (purger == 0) {
    if (!testLog().stream.open("test.log")) _exit(7);
    buildDayIndex(testLog());
    purgeLog(testLog(), 3, "test.log", options);
    _exit(0);
  }
  int status = 0;
  waitpid(purger, &status, 0);
  return status;
}

TEST_F(PurgeTest, APurgeKilledAtAnyStepIsFinishedOrUndoneAtTheNextStart) {
  const std::string log = datedLog(10, 2000);
  const std::string kept = log.substr(log.find(date(8)));
  using S = PurgeStep;
  const std::vector<KillCase> cases = {
      {S::JournalMade, {}, false, false, {}},
      {S::NewLogCreated, {}, false, false, {}},
      {S::Copying, {}, false, false, {}},
      {S::Copied, {}, false, false, {}},
      {S::SwapRecorded, {}, false, false, {}},
      {S::Swapped, {}, false, true, {}},
      {S::OldRenamed, {}, false, true, {}},
      {S::AppendRecorded, {}, false, true, {}},
      {S::Appended, {}, false, true, {}},
      {S::Synced, {}, false, true, {}},
      {S::DoneRecorded, {}, false, true, {}},
      {S::OtherDeleted, {}, false, true, {}},
      {S::Appended, {}, false, true, S::DoneRecorded},
      // Undoing, because another process keeps the old log open.
      {S::OldRenamed, {}, true, false, {}},
      {S::SwappedBack, {}, true, false, {}},
      {S::AppendRecorded, S::SwappedBack, true, false, {}},
      {S::Appended, S::SwappedBack, true, false, {}},
      {S::DoneRecorded, {}, true, false, {}},
      {S::OtherDeleted, {}, true, false, {}},
      {S::SwappedBack, {}, true, false, S::Appended},
  };
  PurgeOptions quick;
  quick.waitAfterSwap = std::chrono::milliseconds(150);
  quick.swapSettle = std::chrono::milliseconds(2);
  quick.pollStep = std::chrono::milliseconds(1);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const KillCase& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    writeFile("test.log", log);
    const std::size_t shown = screen().output().size();
    std::optional<KeeperOfTheLog> keeper;
    if (c.keeper) keeper.emplace();
    NumberedWriter writer;

    // A writer that opened the old log before the swap appends its line after it.
    int heldFd = -1;
    const auto holdTheOldLog = [&](PurgeStep reached) {
      if (reached == PurgeStep::NewLogCreated && keeper) keeper->take();
      if (reached == PurgeStep::Copied) heldFd = open("test.log", O_WRONLY | O_APPEND);
      if (reached == PurgeStep::Swapped &&
          write(heldFd, kHeldLine, sizeof kHeldLine - 1) != ssize_t(sizeof kHeldLine - 1))
        _exit(6);
    };
    PurgeOptions options = quick;
    options.atStep = killAt(c.step, c.after, holdTheOldLog);
    int status = purgeInAChild(options);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the purge never reached the step; status " << status;

    if (c.recoveryKill) {
      PurgeOptions cut = quick;
      cut.atStep = killAt(*c.recoveryKill, {});
      const pid_t recoverer = fork();
      if (recoverer == 0) {
        recoverInterruptedPurge("test.log", cut);
        _exit(0);
      }
      waitpid(recoverer, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "the recovery never reached the step; status " << status;
    }
    recoverInterruptedPurge("test.log", quick);
    const int written = writer.stop();
    ASSERT_GT(written, 0);

    EXPECT_EQ(screen().output().substr(shown),
              c.finished ? "Interrupted purge finished\n\r" : "Interrupted purge undone\n\r");
    const bool held = c.step >= PurgeStep::Swapped || c.after;
    EXPECT_EQ(faultsAfter(readFile("test.log"), c.finished ? kept : log, written, held), "");
    expectNoPurgeFiles();
  }
}

// SIGTERM held back for the test's time, so that a raised one stays pending, as
// one that comes while the purge holds signals back.
class BlockedTerm {
 public:
  BlockedTerm() {
    sigemptyset(&term_);
    sigaddset(&term_, SIGTERM);
    sigprocmask(SIG_BLOCK, &term_, &previous_);
  }
  ~BlockedTerm() {
    drop();
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  // Takes a pending SIGTERM away.
  void drop() {
    timespec now{};
    sigtimedwait(&term_, nullptr, &now);
  }

 private:
  sigset_t term_, previous_;
};

TEST_F(PurgeTest, ASignalEndsEveryWaitForAHolderAtOnce) {
  // Waits of an hour: a wait that a signal does not end runs into the test's time-out.
  PurgeOptions patient;
  patient.waitBefore = std::chrono::hours(1);
  patient.waitAfterSwap = std::chrono::hours(1);
  const std::string log = datedLog(10, 5);
  const std::string kept = log.substr(log.find(date(8)));

  BlockedTerm blocked;
  // Before any change: refused, as if another process kept the log.
  pid_t holder = -1;
  const PurgeOutcome refused = purge(
      log, 3,
      [&] {
        holder = holdLog(-1);
        raise(SIGTERM);
      },
      patient);
  endProcess(holder);
  expectNotPurged(refused, log, "interrupted by a signal");
  expectNoPurgeFiles();
  blocked.drop();

  // After the swap: left with its journal, as a kill leaves it, for the next start-up to finish.
  writeFile("test.log", log);
  std::optional<KeeperOfTheLog> keeper;
  keeper.emplace();
  PurgeOptions options = patient;
  options.atStep = [&](PurgeStep step) {
    if (step == PurgeStep::Copied) keeper->take();
    if (step == PurgeStep::Swapped) raise(SIGTERM);
  };
  ASSERT_TRUE(testLog().stream.open("test.log"));
  buildDayIndex(testLog());
  EXPECT_EQ(purgeLog(testLog(), 3, "test.log", options), PurgeOutcome::NotPurged);
  EXPECT_NE(screen().output().find("Log not purged: interrupted by a signal; the next start-up "
                                   "finishes the purge\n\r"),
            std::string::npos)
      << screen().output();
  EXPECT_EQ(readFile("test.log"), kept);
  EXPECT_EQ(readFile("plog.tmp"), log);
  EXPECT_TRUE(exists("plog.jnl"));

  // A recovery that waits for the keeper is ended by a signal too, and keeps the journal.
  std::size_t shown = screen().output().size();
  recoverInterruptedPurge("test.log", patient);
  EXPECT_EQ(screen().output().substr(shown),
            "Interrupted purge not recovered: interrupted by a signal\n\r");
  EXPECT_TRUE(exists("plog.jnl"));

  blocked.drop();
  keeper.reset();
  shown = screen().output().size();
  recoverInterruptedPurge("test.log", patient);
  EXPECT_EQ(screen().output().substr(shown), "Interrupted purge finished\n\r");
  EXPECT_EQ(readFile("test.log"), kept);
  expectNoPurgeFiles();
}

TEST_F(PurgeTest, StartUpRecoversBeforeItOpensTheLog) {
  const std::string log = datedLog(10, 5);
  for (const auto& [step, recovered, next] :
       {std::tuple{PurgeStep::Copied, "Interrupted purge undone\n\r",
                   "Creating index...Done \n\rPurging 7 day(s)... Done\n\r"},
        std::tuple{PurgeStep::Swapped, "Interrupted purge finished\n\r", ""}}) {
    writeFile("test.log", log);
    PurgeOptions options;
    options.atStep = killAt(step, {});
    const int status = purgeInAChild(options);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const std::size_t shown = screen().output().size();
    EXPECT_EQ(startOnTheLog("Purge 3\n"), 0);
    EXPECT_EQ(screen().output().substr(shown), std::string("Opening \"test.log\"\n\r") + recovered +
                                                   next + "Creating index...Done \n\r");
    EXPECT_EQ(readFile("test.log"), log.substr(log.find(date(8))));
    EXPECT_EQ(testLog().days.count, 3u);
    expectNoPurgeFiles();
  }
}

// The hostile files: what anyone who can write the current directory may put
// beside the log, under the purge's names, or make of the files a purge that was
// cut short left there.

// Every file below the scratch directory but the log, as lstat sees it and with
// a digest of its bytes: what a start must leave exactly as it is.
std::map<std::string, std::string> filesBesideTheLog() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::string name = entry.path().lexically_normal().string();
    if (name == "test.log") continue;
    struct stat file;
    if (lstat(name.c_str(), &file) != 0) continue;
    std::string seen = std::to_string(file.st_mode) + " " + std::to_string(file.st_ino) + " " +
                       std::to_string(file.st_nlink) + " " + std::to_string(file.st_uid) + " " +
                       std::to_string(file.st_size) + "\n";
    // A digest, so that a failure does not print 50 MB.
    if (S_ISREG(file.st_mode)) seen += std::to_string(std::hash<std::string>{}(fileContents(name)));
    if (S_ISLNK(file.st_mode)) seen += std::filesystem::read_symlink(name).string();
    files[name] = seen;
  }
  return files;
}

// The journal's records as a forger who read the source writes them.
struct ForgedRecord {
  std::uint32_t type;  // 1 copying, 2 swapping, 3 appending, 4 appended, 5 done
  std::vector<std::int64_t> values;
};

std::string forgedJournal(const std::vector<ForgedRecord>& records) {
  std::string journal;
  for (const ForgedRecord& r : records) {
    unsigned char bytes[128] = {};
    const std::uint32_t magic = 0x324A444B;
    std::memcpy(bytes, &magic, 4);
    std::memcpy(bytes + 4, &r.type, 4);
    for (std::size_t i = 0; i < r.values.size() && i < 14; ++i)
      std::memcpy(bytes + 8 + 8 * i, &r.values[i], 8);
    std::uint32_t hash = 2166136261u;
    for (const unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
    std::memcpy(bytes + 120, &hash, 4);
    journal.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  return journal;
}

std::int64_t inodeOf(const char* name) {
  struct stat file {};
  lstat(name, &file);
  return std::int64_t(file.st_ino);
}

std::int64_t deviceOf(const char* name) {
  struct stat file {};
  lstat(name, &file);
  return std::int64_t(file.st_dev);
}

// What a start-up in a child process did, under an address-space limit of 64 MiB
// beyond what the process held when it began.
struct ChildStart {
  bool ended = false;  // within the time allowed
  int status = -1;
  std::string output;
};

ChildStart startInAChild(const std::function<int(std::string& output)>& start) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t size = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) size = rlim_t(std::stoull(line.substr(7))) * 1024;
    const rlimit limit{size + (64u << 20), size + (64u << 20)};
    if (size == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(90);
    std::string shown;
    const int result = start(shown);
    if (write(out[1], shown.data(), shown.size()) != ssize_t(shown.size())) _exit(91);
    _exit(result);
  }
  close(out[1]);
  ChildStart started;
  // Generous: a start takes a few milliseconds; one that reads or allocates what a hostile
  // file says runs for seconds, or into the limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char block[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&wait, 1, int(left.count())) != 1) break;
    const ssize_t n = read(out[0], block, sizeof block);
    if (n <= 0) {
      started.ended = true;
      break;
    }
    started.output.append(block, std::size_t(n));
  }
  close(out[0]);
  if (!started.ended) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  started.status = status;
  return started;
}

struct HostileCase {
  const char* what;
  std::function<void()> make;  // puts the files beside test.log, which holds the log
  bool purged;                 // the log holds the kept days when the start begins
  std::string why;             // the purge's refusal says so
  bool asRoot = false;         // gives a file to another user
};

TEST_F(PurgeTest, FilesThePurgeDidNotMakeAreNeverActedOn) {
  const std::string log = datedLog(10, 5);
  const std::string kept = log.substr(log.find(date(8)));
  const off_t keptStart = off_t(log.find(date(8)));
  // A purge killed at `step` leaves its files; `then` makes something else of them.
  const auto killedAt = [this, log](PurgeStep step, std::function<void()> then) {
    return [this, log, step, then] {
      writeFile("test.log", log);
      PurgeOptions options;
      options.atStep = killAt(step, {});
      ASSERT_TRUE(WIFSIGNALED(purgeInAChild(options)));
      ASSERT_EQ(mkdir("elsewhere", 0755), 0);
      then();
    };
  };
  const auto movedAway = [](const char* name) {
    ASSERT_EQ(std::rename(name, (std::string("elsewhere/") + name).c_str()), 0);
  };
  // The three ways to put a file of the purge's out of its reach, for each of its names.
  const auto hardLink = [](const char* name) {
    return [name] { ASSERT_EQ(link(name, "elsewhere/link"), 0); };
  };
  const auto symbolicLink = [movedAway](const char* name) {
    return [name, movedAway] {
      movedAway(name);
      ASSERT_EQ(symlink((std::string("elsewhere/") + name).c_str(), name), 0);
    };
  };
  const auto fifo = [movedAway](const char* name) {
    return [name, movedAway] {
      movedAway(name);
      ASSERT_EQ(mkfifo(name, 0600), 0);
    };
  };
  const auto directory = [movedAway](const char* name) {
    return [name, movedAway] {
      movedAway(name);
      ASSERT_EQ(mkdir(name, 0755), 0);
    };
  };
  const auto anotherUser = [](const char* name) {
    return [name] { ASSERT_EQ(lchown(name, 65534, 65534), 0); };
  };
  // A user's own file, and a journal a forger made beside it that names it.
  const auto forged = [this, log](const std::string& userFile,
                                  std::function<std::vector<ForgedRecord>()> records) {
    return [this, log, userFile, records] {
      writeFile("test.log", log);
      writeFile("plog.tmp", userFile);
      writeFile("plog.jnl", forgedJournal(records()));
    };
  };
  const auto copying = [keptStart](std::int64_t newInode) {
    return ForgedRecord{
        1,
        {deviceOf("test.log"), inodeOf("test.log"), newInode, keptStart, std::int64_t(getuid())}};
  };
  const std::string notes = "my own notes, not a log\n";
  const off_t swappedAt = keptStart + off_t(notes.size());

  using S = PurgeStep;
  const std::vector<HostileCase> cases = {
      // The journal.
      {"an empty journal beside a user's plog.new",
       [this, log] {
         writeFile("test.log", log);
         writeFile("plog.jnl", "");
         writeFile("plog.new", "a user's own file\n");
       },
       false, "plog.jnl is in the way: it is empty"},
      {"a journal torn in its second record",
       killedAt(S::SwapRecorded, [] { ASSERT_EQ(truncate("plog.jnl", 200), 0); }), false,
       "plog.jnl is in the way: its last record is cut short"},
      {"50 MB of random bytes as the journal",
       [this, log] {
         writeFile("test.log", log);
         std::mt19937_64 random(20);
         std::string bytes(50u << 20, '\0');
         for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
           const std::uint64_t word = random();
           std::memcpy(&bytes[i], &word, 8);
         }
         writeFile("plog.jnl", bytes);
       },
       false, "plog.jnl is in the way: it holds records that are not the purge's"},
      {"a forged journal that would append a user's file to the log",
       forged(notes,
              [&] {
                return std::vector{copying(inodeOf("plog.tmp")), ForgedRecord{2, {swappedAt}}};
              }),
       false, "plog.tmp is in the way: it is no copy of the log where the purge copied it"},
      {"a forged journal that would delete a copy of the log's kept days",
       forged(kept,
              [&] {
                struct stat copy {};
                lstat("plog.tmp", &copy);
                return std::vector{
                    copying(std::int64_t(copy.st_ino)), ForgedRecord{2, {off_t(log.size())}},
                    ForgedRecord{
                        5, {std::int64_t(copy.st_ino), copy.st_size, copy.st_ctim.tv_sec - 1, 0}}};
              }),
       false, "plog.tmp is in the way: it changed after the purge was done with it"},
      {"a pending append larger than any file",
       forged(kept,
              [&] {
                return std::vector{copying(inodeOf("plog.tmp")),
                                   ForgedRecord{2, {off_t(log.size())}},
                                   ForgedRecord{3, {1, off_t(kept.size()), 0, 8ll << 30}}};
              }),
       false, "plog.jnl is in the way: it holds records that are not the purge's"},
      {"a pending append beyond the end of the files",
       forged(kept,
              [&] {
                return std::vector{copying(inodeOf("plog.tmp")),
                                   ForgedRecord{2, {off_t(log.size())}},
                                   ForgedRecord{3, {1, 0, 1ll << 40, (1ll << 40) + 100}}};
              }),
       false, "plog.jnl is in the way: its sizes do not fit the files"},
      {"a journal of a log that was moved away",
       killedAt(S::SwapRecorded,
                [this, log] {
                  ASSERT_EQ(std::rename("test.log", "elsewhere/moved.log"), 0);
                  writeFile("test.log", log);
                }),
       false, "plog.jnl is in the way: it names another log"},
      {"the journal as a hard link", killedAt(S::SwapRecorded, hardLink("plog.jnl")), false,
       "plog.jnl is in the way: it has another hard link"},
      {"the journal as a symbolic link", killedAt(S::SwapRecorded, symbolicLink("plog.jnl")), false,
       "plog.jnl is in the way: it is a symbolic link"},
      {"a pipe as the journal", killedAt(S::SwapRecorded, fifo("plog.jnl")), false,
       "plog.jnl is in the way: it is no regular file"},
      {"a directory as the journal", killedAt(S::SwapRecorded, directory("plog.jnl")), false,
       "plog.jnl is in the way: it is no regular file"},
      {"the journal given to another user", killedAt(S::SwapRecorded, anotherUser("plog.jnl")),
       false, "plog.jnl is in the way: it belongs to another user than the log", true},
      // The copy, while the purge was copying: the recovery would delete it.
      {"plog.new as a hard link", killedAt(S::Copying, hardLink("plog.new")), false,
       "plog.new is in the way: it has another hard link"},
      {"plog.new as a symbolic link", killedAt(S::Copying, symbolicLink("plog.new")), false,
       "plog.new is in the way: it is a symbolic link"},
      {"a pipe as plog.new", killedAt(S::Copying, fifo("plog.new")), false,
       "plog.new is in the way: it is no regular file"},
      {"a directory as plog.new", killedAt(S::Copying, directory("plog.new")), false,
       "plog.new is in the way: it is no regular file"},
      {"plog.new given to another user", killedAt(S::Copying, anotherUser("plog.new")), false,
       "plog.new is in the way: it belongs to another user than the log", true},
      // The old log after the swap: the recovery would append its rest to the log and delete it.
      {"plog.tmp as a hard link", killedAt(S::OldRenamed, hardLink("plog.tmp")), true,
       "plog.tmp is in the way: it has another hard link"},
      {"plog.tmp as a symbolic link", killedAt(S::OldRenamed, symbolicLink("plog.tmp")), true,
       "plog.tmp is in the way: it is a symbolic link"},
      {"a pipe as plog.tmp", killedAt(S::OldRenamed, fifo("plog.tmp")), true,
       "plog.tmp is in the way: it is no regular file"},
      {"a directory as plog.tmp", killedAt(S::OldRenamed, directory("plog.tmp")), true,
       "plog.tmp is in the way: it is no regular file"},
      {"plog.tmp given to another user", killedAt(S::OldRenamed, anotherUser("plog.tmp")), true,
       "plog.tmp is in the way: it belongs to another user than the log", true},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asRoot && geteuid() != 0) {
      std::printf("skipped without root: %s\n", c.what);
      continue;
    }
    KdwTest::TearDown();
    KdwTest::SetUp();
    c.make();
    if (HasFatalFailure()) return;
    // A purge is due on the log as it is: 7 days of the whole log, 1 of the kept days.
    const char* config = c.purged ? "Purge 2\n" : "Purge 3\n";
    writeFile("kdw.cfg", config);
    const std::map<std::string, std::string> before = filesBesideTheLog();
    const ChildStart started = startInAChild([&](std::string& output) {
      const int status = startOnTheLog(config);
      output = screen().output();
      return status;
    });
    ASSERT_TRUE(started.ended) << "the start did not end within the time allowed";
    // Status 0: the keys ran out on the main screen, which Esc ends.
    EXPECT_TRUE(WIFEXITED(started.status) && WEXITSTATUS(started.status) == 0)
        << "wait status " << started.status;
    EXPECT_EQ(started.output, std::string("Opening \"test.log\"\n\rCreating index...Done \n\r") +
                                  "Purging " + (c.purged ? "1" : "7") +
                                  " day(s)... Log not purged: " + c.why + "\n\r");
    EXPECT_EQ(readFile("test.log"), c.purged ? kept : log);
    EXPECT_EQ(filesBesideTheLog(), before);
  }
}

TEST_F(PurgeTest, APurgeRunningInAnotherProcessIsNoInterruptedOne) {
  // Two start-ups in one directory: the second must leave the first one's purge alone.
  const std::string log = datedLog(10, 2000);
  writeFile("test.log", log);
  int reached[2], resume[2];
  ASSERT_EQ(pipe(reached), 0);
  ASSERT_EQ(pipe(resume), 0);
  PurgeOptions options;
  options.atStep = [&](PurgeStep step) {
    char c;
    if (step == PurgeStep::Copied &&
        (write(reached[1], "r", 1) != 1 || read(resume[0], &c, 1) != 1))
      _exit(8);
  };
  const pid_t purger = fork();
  if (purger == 0) {
    if (!testLog().stream.open("test.log")) _exit(7);
    buildDayIndex(testLog());
    _exit(purgeLog(testLog(), 3, "test.log", options) == PurgeOutcome::Purged ? 0 : 9);
  }
  char c;
  ASSERT_EQ(read(reached[0], &c, 1), 1);
  recoverInterruptedPurge("test.log");
  EXPECT_EQ(screen().output(), "");
  EXPECT_TRUE(exists("plog.new"));
  EXPECT_TRUE(exists("plog.jnl"));
  EXPECT_EQ(write(resume[1], "g", 1), 1);
  int status = 0;
  waitpid(purger, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile("test.log"), log.substr(log.find(date(8))));
  expectNoPurgeFiles();
  for (const int fd : {reached[0], reached[1], resume[0], resume[1]}) close(fd);
}

}  // namespace
}  // namespace kdw::test
