#include "screen/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kdw {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFixedTerminationSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTRAP,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// The real-time signals are numbered only when the program runs.
std::span<const int> terminationSignals() {
  static const std::vector<int> all = [] {
    std::vector<int> list(std::begin(kFixedTerminationSignals), std::end(kFixedTerminationSignals));
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) list.push_back(signal);
    return list;
  }();
  return all;
}

volatile sig_atomic_t gPending = 0;
RestoreHook gRestoreHook = nullptr;

// Work files in fixed slots, so that the crash handler can read them as they are.
constexpr std::size_t kWorkFileSlots = 8;
constexpr std::size_t kWorkFileNameSize = 256;
char gWorkFiles[kWorkFileSlots][kWorkFileNameSize];
volatile sig_atomic_t gWorkFileUsed[kWorkFileSlots];

termios gCrashTermios;
volatile sig_atomic_t gHaveCrashTermios = 0;
char gCrashSequence[128];
volatile sig_atomic_t gCrashSequenceLength = 0;

// The pipe behind signalWakeFd: a handler writes a byte, a wait polls the other end.
int gWakeRead = -1;
int gWakeWrite = -1;
// The handlers that wakeWaitsOnSignal found, run before the wake.
struct sigaction gHandedOn[NSIG];

void wakeWaits() {
  const int saved = errno;  // the interrupted code may be about to read it
  if (gWakeWrite >= 0) {
    const char byte = 0;
    // A full pipe is readable already: the wait wakes all the same.
    [[maybe_unused]] const ssize_t written = write(gWakeWrite, &byte, 1);
  }
  errno = saved;
}

void onTermination(int signal) {
  gPending = signal;
  wakeWaits();
}

void onWakingSignal(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = gHandedOn[signal];
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    if (before.sa_sigaction != nullptr) before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
  }
  wakeWaits();
}

void openWakePipe() {
  if (gWakeRead >= 0) return;
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
  gWakeRead = ends[0];
  gWakeWrite = ends[1];
}

void removeWorkFiles() {
  for (std::size_t i = 0; i < kWorkFileSlots; ++i)
    if (gWorkFileUsed[i]) unlink(gWorkFiles[i]);
}

// Async-signal-safe calls only: the program's state cannot be trusted here.
void onCrash(int signal) {
  if (gHaveCrashTermios) tcsetattr(STDIN_FILENO, TCSANOW, &gCrashTermios);
  const sig_atomic_t length = gCrashSequenceLength;
  if (length > 0) {
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, gCrashSequence, size_t(length));
  }
  removeWorkFiles();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  // A signal that the parent set to be ignored (nohup, a background job) stays ignored.
  if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
  action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

}  // namespace

const std::span<const int> kTerminationSignals = terminationSignals();

void installSignalHandlers() {
  openWakePipe();
  // No SA_RESTART: a blocking read wakes up and the key wait looks at the flag.
  for (int signal : kTerminationSignals) install(signal, onTermination, 0);
  install(SIGXFSZ, onTermination, 0);
  // SA_NODEFER: the re-raise inside the handler ends the process at once.
  for (int signal : kCrashSignals) install(signal, onCrash, SA_NODEFER);
}

int pendingTerminationSignal() { return gPending; }

int signalWakeFd() { return gWakeRead; }

void drainSignalWake() {
  if (gWakeRead < 0) return;
  char bytes[64];
  while (read(gWakeRead, bytes, sizeof bytes) > 0) {
  }
}

void wakeWaitsOnSignal(int signal) {
  if (signal <= 0 || signal >= NSIG) return;
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return;
  // One that the parent set to be ignored stays so; one handed on already is not taken twice.
  if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onWakingSignal) return;
  gHandedOn[signal] = current;
  struct sigaction waking = current;  // the mask and the restart of the handler handed on to
  waking.sa_sigaction = onWakingSignal;
  waking.sa_flags = SA_SIGINFO | (current.sa_flags & SA_RESTART);
  sigaction(signal, &waking, nullptr);
}

void checkTermination() {
  const int signal = gPending;
  if (signal == 0) return;
  if (gRestoreHook) gRestoreHook();
  removeWorkFiles();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  // Only a signal that does not end a process by default gets here.
  _exit(128 + signal);
}

void setRestoreHook(RestoreHook hook) { gRestoreHook = hook; }

void addWorkFile(const char* name) {
  if (name == nullptr || std::strlen(name) >= kWorkFileNameSize) return;
  for (std::size_t i = 0; i < kWorkFileSlots; ++i)
    if (gWorkFileUsed[i] && std::strcmp(gWorkFiles[i], name) == 0) return;
  for (std::size_t i = 0; i < kWorkFileSlots; ++i) {
    if (gWorkFileUsed[i]) continue;
    std::strcpy(gWorkFiles[i], name);
    gWorkFileUsed[i] = 1;  // after the copy: a handler never sees half a name
    return;
  }
}

void removeWorkFile(const char* name) {
  if (name == nullptr) return;
  for (std::size_t i = 0; i < kWorkFileSlots; ++i)
    if (gWorkFileUsed[i] && std::strcmp(gWorkFiles[i], name) == 0) gWorkFileUsed[i] = 0;
}

void setCrashTermios(const termios* saved) {
  gHaveCrashTermios = 0;
  if (saved == nullptr) return;
  gCrashTermios = *saved;
  gHaveCrashTermios = 1;
}

void setCrashRestoreSequence(std::string_view bytes) {
  gCrashSequenceLength = 0;
  const std::size_t n = std::min(bytes.size(), sizeof gCrashSequence - 1);
  if (n > 0) std::memcpy(gCrashSequence, bytes.data(), n);
  gCrashSequenceLength = sig_atomic_t(n);
}

}  // namespace kdw
