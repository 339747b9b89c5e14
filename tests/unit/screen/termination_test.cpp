// Signals: a termination signal only sets a flag; the program acts on it when
// it looks, restoring the terminal, removing its work files and ending with
// the signal. A crash puts the terminal back from inside the handler.
#include "screen/termination.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "screen/terminal_console_impl.h"
#include "support/fixture.h"

namespace kdw::test {
namespace {

using TerminationDeathTest = KdwTest;

void announceRestore() { std::fputs("restored\n", stderr); }

TEST_F(TerminationDeathTest, ATerminationSignalIsActedOnWhenTheProgramLooks) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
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
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        installSignalHandlers();
        raise(SIGHUP);
        checkTermination();
        std::_Exit(pendingTerminationSignal() == 0 ? 7 : 8);
      },
      testing::ExitedWithCode(7), "");
}

TEST_F(TerminationDeathTest, ACrashPutsTheTerminalBackAndEndsWithTheSignal) {
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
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
