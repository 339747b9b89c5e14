// Signals: a termination signal only sets a flag; the program acts on it when
// it looks, restoring the terminal, removing its work files and ending with
// the signal. A crash puts the terminal back from inside the handler.
#include "screen/termination.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace kdw::test {
namespace {

using TerminationDeathTest = KdwTest;

void announceRestore() { std::fputs("restored\n", stderr); }

constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Whether a process that leaves the signal at its default is ended by it (rather than
// going on, or being stopped).
bool endsAProcessByDefault(int signal) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

TEST(TerminationSignalsTest, AreEverySignalThatEndsAProcessButTheUncatchableAndTheCrashes) {
  std::set<int> expected;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal > SIGSYS && signal < SIGRTMIN) continue;  // the C library's own
    if (signal == SIGKILL || signal == SIGSTOP || signal == SIGXFSZ) continue;
    if (std::find(std::begin(kCrashes), std::end(kCrashes), signal) != std::end(kCrashes)) continue;
    if (endsAProcessByDefault(signal)) expected.insert(signal);
  }
  EXPECT_TRUE(expected.count(SIGPIPE) && expected.count(SIGRTMAX)) << "the probe found too little";
  const std::set<int> listed(kTerminationSignals.begin(), kTerminationSignals.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(listed.size(), kTerminationSignals.size()) << "a signal listed twice";
}

TEST_F(TerminationDeathTest, ATerminationSignalIsActedOnWhenTheProgramLooks) {
  std::vector<int> signals(kTerminationSignals.begin(), kTerminationSignals.end());
  signals.push_back(SIGXFSZ);
  for (int signal : signals) {
    const std::string report = writeFile("shortorx.log", "report");
    const std::string kept = writeFile("logr.txt", "page");
    EXPECT_EXIT(
        {
          installSignalHandlers();
          setRestoreHook(announceRestore);
          addWorkFile(report.c_str());
          addWorkFile(kept.c_str());
          removeWorkFile(kept.c_str());
          checkTermination();  // nothing came yet
          raise(signal);
          if (pendingTerminationSignal() != signal) std::_Exit(3);
          std::fputs("still running\n", stderr);
          checkTermination();
          std::_Exit(4);
        },
        testing::KilledBySignal(signal), "still running\nrestored\n");
    EXPECT_FALSE(std::filesystem::exists(report)) << "signal " << signal;
    EXPECT_TRUE(std::filesystem::exists(kept)) << "signal " << signal;
  }
}

TEST_F(TerminationDeathTest, ASignalTheParentIgnoredStaysIgnored) {
  for (int signal : {SIGHUP, SIGPIPE, SIGXFSZ, int(SIGRTMIN)}) {
    EXPECT_EXIT(
        {
          ::signal(signal, SIG_IGN);
          installSignalHandlers();
          raise(signal);
          checkTermination();
          std::_Exit(pendingTerminationSignal() == 0 ? 7 : 8);
        },
        testing::ExitedWithCode(7), "")
        << "signal " << signal;
  }
}

bool wakeReadable() {
  pollfd wake{signalWakeFd(), POLLIN, 0};
  return poll(&wake, 1, 0) == 1;
}

volatile sig_atomic_t gResizesSeen = 0;
void countResize(int) { gResizesSeen = gResizesSeen + 1; }

// A key wait blocks with no timeout: a signal that came before it began must still end it, so
// the descriptor it polls stays readable until the wait has looked.
TEST_F(TerminationDeathTest, ASignalLeavesTheWakeReadableUntilItIsDrained) {
  EXPECT_EXIT(
      {
        installSignalHandlers();
        if (signalWakeFd() < 0) std::_Exit(2);
        if (wakeReadable()) std::_Exit(3);
        raise(SIGTERM);
        if (!wakeReadable() || pendingTerminationSignal() != SIGTERM) std::_Exit(4);
        drainSignalWake();
        if (wakeReadable()) std::_Exit(5);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A resize wakes the wait too, and the handler it had (ncurses' own) still runs, once a signal.
TEST_F(TerminationDeathTest, ASignalHandedToTheWakeStillReachesItsOwnHandler) {
  EXPECT_EXIT(
      {
        installSignalHandlers();
        ::signal(SIGWINCH, countResize);
        wakeWaitsOnSignal(SIGWINCH);
        wakeWaitsOnSignal(SIGWINCH);  // a second full screen: taken once
        raise(SIGWINCH);
        if (gResizesSeen != 1) std::_Exit(2);
        if (!wakeReadable()) std::_Exit(3);
        drainSignalWake();
        raise(SIGWINCH);
        if (gResizesSeen != 2 || !wakeReadable()) std::_Exit(4);
        if (pendingTerminationSignal() != 0) std::_Exit(5);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The restore writes to the pipe whose closing raised the signal: the program still ends, once.
TEST_F(TerminationDeathTest, AWriteToAClosedPipeEndsTheProgramWithSigpipe) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(2);
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        installSignalHandlers();
        setRestoreHook([] {
          std::fputs("restored\n", stderr);
          [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, "\033[?25h", 6);
        });
        if (write(STDOUT_FILENO, "x", 1) != -1 || errno != EPIPE) std::_Exit(3);
        if (pendingTerminationSignal() != SIGPIPE) std::_Exit(4);
        checkTermination();
        std::_Exit(5);
      },
      testing::KilledBySignal(SIGPIPE), "^restored\n$");
}

TEST_F(TerminationDeathTest, ACrashPutsTheTerminalBackAndEndsWithTheSignal) {
  for (int signal : kCrashes) {
    const std::string report = writeFile("shortorx.log", "report");
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);  // the restore sequence goes to standard output
          installSignalHandlers();
          addWorkFile(report.c_str());
          setCrashRestoreSequence("<normal screen>\n");
          raise(signal);
          std::_Exit(4);
        },
        testing::KilledBySignal(signal), "<normal screen>\n");
    EXPECT_FALSE(std::filesystem::exists(report)) << "signal " << signal;
  }
  // Before the terminal was changed there is nothing to write.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        installSignalHandlers();
        setCrashRestoreSequence("<normal screen>");
        setCrashRestoreSequence({});
        raise(SIGSEGV);
        std::_Exit(4);
      },
      testing::KilledBySignal(SIGSEGV), "^$");
}

}  // namespace
}  // namespace kdw::test
