// The purge of old days: what the rewritten log holds, and that a refused or
// failed purge leaves every byte of the log where it was.
#include "app/purge.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "log/day_index.h"
#include "log/log_stream.h"
#include "support/fixture.h"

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
                     const std::function<void()>& before = {}) {
    writeFile("test.log", log);
    if (before) before();
    EXPECT_TRUE(openLogStream("test.log"));
    dayCount() = buildDayIndex();
    return purgeLog(age, "test.log");
  }

  int start(const std::string& log, const std::string& config) {
    writeFile("kdw.cfg", config);
    writeFile("test.log", log);
    std::string program = "kdw2", name = "test.log";
    char* argv[] = {program.data(), name.data(), nullptr};
    return runStartup(2, argv);
  }

  // What a refused purge leaves: the log as it was, its stream closed, no file of the purge's.
  void expectNotPurged(PurgeOutcome outcome, const std::string& log, const std::string& why) {
    EXPECT_EQ(outcome, PurgeOutcome::NotPurged);
    EXPECT_EQ(readFile("test.log"), log);
    const std::string& out = screen().output();
    const std::string tail = "Log not purged: " + why + "\n\r";
    EXPECT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), tail.size())), tail) << out;
    EXPECT_EQ(logStream(), nullptr);
  }
};

TEST_F(PurgeTest, PurgeAppliesOnlyWhenTheAgeIsBelowTheDayCount) {
  struct Case {
    std::uint16_t age;
    std::uint32_t days;
    bool applies;
  };
  for (const Case& c : {Case{0, 5, false}, Case{1, 2, true}, Case{4, 5, true}, Case{5, 5, false},
                        Case{6, 5, false}, Case{1, 1, false}, Case{65535, kMaxDays, false}})
    EXPECT_EQ(purgeApplies(c.age, c.days), c.applies) << c.age << " of " << c.days;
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
  EXPECT_EQ(dayCount(), 3u);
  EXPECT_FALSE(exists("plog.tmp"));
  EXPECT_FALSE(exists("plog.new"));
}

TEST_F(PurgeTest, NoPurgeWhenNoDayIsToGo) {
  const std::string log = datedLog(10, 5);
  for (const char* age : {"0", "10", "11", "65535", "-1"}) {
    EXPECT_EQ(start(log, std::string("Purge ") + age + "\n"), 0) << age;
    EXPECT_EQ(screen().output().find("Purging"), std::string::npos) << age;
    EXPECT_EQ(readFile("test.log"), log) << age;
    EXPECT_EQ(dayCount(), 10u);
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
  EXPECT_FALSE(exists("plog.tmp"));
}

TEST_F(PurgeTest, DatesOfSeveralRecordsArePurgedUntilTheTestNoLongerApplies) {
  // A line of another form inside each day cuts it into two records.
  std::string log;
  for (int day = 1; day <= 6; ++day)
    log += line(day, 1) + line(day, 2) + line(day, 3) + "----------\r\n" + line(day, 4) +
           line(day, 5) + line(day, 6);
  EXPECT_EQ(start(log, "Purge 1\n"), 0);
  const std::string& out = screen().output();
  // The last record is cut loose from the separator in a second pass.
  EXPECT_EQ(out,
            "Opening \"test.log\"\n\r"
            "Creating index...Done \n\r"
            "Purging 11 day(s)... Done\n\r"
            "Creating index...Done \n\r"
            "Purging 1 day(s)... Done\n\r"
            "Creating index...Done \n\r");
  EXPECT_EQ(readFile("test.log"), line(6, 4) + line(6, 5) + line(6, 6));
  EXPECT_EQ(dayCount(), 1u);
}

TEST_F(PurgeTest, AnEmptyLineInsideADayEndsThePurging) {
  std::string log;
  for (int day = 1; day <= 6; ++day)
    log += line(day, 1) + line(day, 2) + line(day, 3) + "\r\n" + line(day, 4) + line(day, 5);
  for (const char* age : {"1", "2", "3"}) {
    EXPECT_EQ(start(log, std::string("Purge ") + age + "\n"), 0) << age;
    const std::string kept = readFile("test.log");
    // Whole lines of the old log, its last ones among them.
    EXPECT_EQ(log.substr(log.size() - kept.size()), kept) << age;
    EXPECT_TRUE(log.size() == kept.size() || log[log.size() - kept.size() - 1] == '\n') << age;
    EXPECT_NE(kept.find(line(6, 5)), std::string::npos) << age;
    EXPECT_LE(dayCount(), std::uint32_t(std::stoi(age))) << age;
  }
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
    for (const char* name : {"plog.tmp", "plog.new"}) std::remove(name);
  }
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
  ASSERT_TRUE(openLogStream(path.c_str()));
  dayCount() = buildDayIndex();
  EXPECT_EQ(purgeLog(3, path.c_str()), PurgeOutcome::NotPurged);
  EXPECT_EQ(fileContents(path), log);
  std::remove(path.c_str());
  const std::string why = "the log lies on another file system than the current directory";
  EXPECT_NE(screen().output().find("Log not purged: " + why + "\n\r"), std::string::npos);
  EXPECT_FALSE(exists("plog.tmp"));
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
  pid_t holder = -1;
  const PurgeOutcome held = purge(log, 3, [&] { holder = holdLog(-1); });
  endProcess(holder);
  expectNotPurged(held, log, "another process holds the log open");

  // One that opens the log for a line and lets go is no reason to refuse.
  const PurgeOutcome released = purge(log, 3, [&] { holder = holdLog(200); });
  endProcess(holder);
  EXPECT_EQ(released, PurgeOutcome::Purged);
  EXPECT_EQ(readFile("test.log"), log.substr(log.find(date(8))));
}

TEST_F(PurgeTest, AFailedWriteLeavesTheLogAsItWas) {
  const std::string log = datedLog(10, 400);
  const std::size_t kept = log.size() - log.find(date(8));
  for (const rlim_t limit : {rlim_t(0), rlim_t(100), rlim_t(kept - 1)}) {
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    writeFile("test.log", log);
    ASSERT_TRUE(openLogStream("test.log"));
    dayCount() = buildDayIndex();
    rlimit small = previous;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const PurgeOutcome outcome = purgeLog(3, "test.log");
    setrlimit(RLIMIT_FSIZE, &previous);

    expectNotPurged(outcome, log, "cannot write plog.new: File too large");
    EXPECT_FALSE(exists("plog.new")) << limit;
    EXPECT_FALSE(exists("plog.tmp")) << limit;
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
  EXPECT_FALSE(exists("plog.new"));
  EXPECT_FALSE(exists("plog.tmp"));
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
  // file across the swap and longer than the purge waits: the purge is undone.
  // Its first line lands once the copy is complete, mostly before the swap, so
  // that the purge has appended it to the new log too; it must not come twice.
  // Lines that another writer put into the new log meanwhile move to the old one.
  const std::string log = datedLog(10, 20000);
  const off_t kept = off_t(log.size() - log.find(date(8)));
  writeFile("test.log", log);
  const pid_t holder = fork();
  if (holder == 0) {
    while (access("plog.new", F_OK) != 0) usleep(100);
    const int fd = open("test.log", O_WRONLY | O_APPEND);
    struct stat copy {};
    for (int wait = 0; wait < 20000 && stat("plog.new", &copy) == 0 && copy.st_size < kept; ++wait)
      usleep(100);
    for (const std::string held : {"held line\r\n", "held line later\r\n"}) {
      if (write(fd, held.data(), held.size()) != ssize_t(held.size())) _exit(2);
      usleep(100 * 1000);
    }
    usleep(3500 * 1000);
    close(fd);
    _exit(0);
  }
  const pid_t byName = fork();
  if (byName == 0) {
    while (access("plog.new", F_OK) != 0) usleep(100);
    for (int n = 0; n < 100; ++n) {
      const int fd = open("test.log", O_WRONLY | O_APPEND);
      const std::string text = "by name " + std::to_string(n) + "\r\n";
      if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) _exit(2);
      close(fd);
      usleep(30 * 1000);
    }
    _exit(0);
  }
  ASSERT_TRUE(openLogStream("test.log"));
  dayCount() = buildDayIndex();
  const PurgeOutcome outcome = purgeLog(3, "test.log");
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(status, 0);
  waitpid(byName, &status, 0);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(outcome, PurgeOutcome::NotPurged);
  EXPECT_NE(screen().output().find("Log not purged: another process holds the log open\n\r"),
            std::string::npos);
  const std::string now = readFile("test.log");
  ASSERT_GE(now.size(), log.size());
  EXPECT_EQ(now.substr(0, log.size()), log);
  std::map<std::string, int> expected{{"held line\r\n", 1}, {"held line later\r\n", 1}};
  for (int n = 0; n < 100; ++n) expected["by name " + std::to_string(n) + "\r\n"] = 1;
  EXPECT_EQ(lineCounts(now.substr(log.size())), expected);
  EXPECT_FALSE(exists("plog.new"));
  EXPECT_FALSE(exists("plog.tmp"));
}

TEST_F(PurgeTest, ALogRotatedDuringThePurgeIsLeftAlone) {
  // The mailer's own rotation renames the log away and starts a new one while
  // the purge copies: the purge must not swap out, or delete, the new one.
  const std::string log = datedLog(10, 20000);
  writeFile("test.log", log);
  const pid_t rotator = fork();
  if (rotator == 0) {
    while (access("plog.new", F_OK) != 0) usleep(100);
    if (std::rename("test.log", "rotated.log") != 0) _exit(2);
    const int fd = open("test.log", O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, "fresh\n", 6) != 6) _exit(2);
    close(fd);
    _exit(0);
  }
  ASSERT_TRUE(openLogStream("test.log"));
  dayCount() = buildDayIndex();
  const PurgeOutcome outcome = purgeLog(3, "test.log");
  int status = 0;
  waitpid(rotator, &status, 0);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(outcome, PurgeOutcome::NotPurged);
  EXPECT_NE(screen().output().find("Log not purged: the log changed during the purge\n\r"),
            std::string::npos);
  EXPECT_EQ(readFile("rotated.log"), log);
  EXPECT_EQ(readFile("test.log"), "fresh\n");
  EXPECT_FALSE(exists("plog.new"));
  EXPECT_FALSE(exists("plog.tmp"));
}

}  // namespace
}  // namespace kdw::test
