// kdw2-first-screen: what kdw2 costs as its user meets it, measured on a pseudo-terminal.
//
//   kdw2-first-screen screen [--rounds N] [--until TEXT] KDW2 LOG...
//   kdw2-first-screen exec [--rounds N] [--out FILE] [--hwm] -- COMMAND [ARG...]
//
// "screen" starts KDW2 on LOG (or on several files shown as one log) on a pty of 80 x 25 with
// TERM=xterm-256color, in an empty directory of its own (so no kdw.cfg is read), and times exec to
// the first screen: the last byte kdw2 writes before it falls quiet for kQuietMs after it has
// switched to the alternate screen. Quiet is the robust end: kdw2 then sits in its key read, and
// the time taken is that of the last byte, so the wait itself is never counted. It then types Down,
// PgDn, F3 (a viewer page) and Down in the viewer, counting the bytes each one makes kdw2
// write, and Esc Esc to leave; the peak resident memory is the child's ru_maxrss, and its
// VmHWM read from /proc while it waits after the last key (hwm_kib).
//
// With --until, for another viewer (one that takes other keys than kdw2's), the first screen
// is complete when TEXT has been written to the terminal, escape sequences aside: the time is
// that of the byte that completes it, and the program is then ended with SIGTERM; only the
// time and the memory count. A viewer that redraws while it loads (lnav repaints every 350 ms)
// falls quiet between its repaints, so quiet alone would stop its clock too early; the log's
// last line on its screen means that it has read the whole log.
//
// "exec" runs COMMAND to its exit, its output into FILE (a file, not /dev/null: GNU grep
// stops at the first match when it writes to /dev/null), and reports the same figures, so
// that the anchors are timed from fork to exit as kdw2 is. With --hwm the command runs traced
// (stopped only at its execs and its exit), and hwm_kib is its VmHWM read at its exit: the
// peak of the program itself, where ru_maxrss also counts the pages the child had from this
// process before its exec.
//
// Both print one line of "name=value" fields: best and median seconds of the rounds, the
// peak RSS in KiB (the largest of the rounds), and for "screen" the byte counts.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long kdw2 must stay quiet before a picture counts as complete; long beside the few
// milliseconds a redraw takes, short enough that a run of rounds stays quick.
constexpr int kQuietMs = 300;
// Longest wait for a picture at all; a hung kdw2 fails the run instead of hanging it.
constexpr int kGiveUpMs = 20000;
constexpr std::string_view kAlternateScreen = "\x1b[?1049h";

// What the terminal sends for each key: the xterm keypad-mode forms that ncurses asks for.
struct Key {
  const char* name;
  const char* bytes;
};
constexpr Key kKeys[] = {
    {"down", "\x1bOB"}, {"pgdn", "\x1b[6~"}, {"f3", "\x1bOR"}, {"viewer_down", "\x1bOB"}};

double secondsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

struct Picture {
  long bytes = 0;
  Clock::time_point last{};  // when its last byte came
  bool complete = false;
};

// Keeps what a program writes to the terminal without its escape sequences and control bytes,
// so that a text it draws is found whatever colours and charset switches surround it.
class ScreenText {
 public:
  void add(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) step(static_cast<unsigned char>(bytes[i]));
  }
  // Whether `wanted` has been written; each byte is searched once.
  bool found(std::string_view wanted) {
    const std::size_t from = searched_ > wanted.size() ? searched_ - wanted.size() : 0;
    searched_ = text_.size();
    return text_.find(wanted, from) != std::string::npos;
  }

 private:
  enum class State { kText, kEscape, kCsi, kString, kStringEscape, kCharset };
  void step(unsigned char c) {
    switch (state_) {
      case State::kText:
        if (c == 0x1b) {
          state_ = State::kEscape;
        } else if (c >= 0x20 && c != 0x7f) {
          text_ += char(c);
        }
        return;
      case State::kEscape:  // ESC [ starts a control sequence, ESC ] a string, ESC ( a charset
        state_ = c == '['                                       ? State::kCsi
                 : c == ']' || c == 'P' || c == '_'             ? State::kString
                 : c == '(' || c == ')' || c == '*' || c == '+' ? State::kCharset
                                                                : State::kText;
        return;
      case State::kCsi:  // parameters until a final byte
        if (c >= 0x40 && c <= 0x7e) state_ = State::kText;
        return;
      case State::kString:  // up to BEL or ESC backslash
        if (c == 0x07) state_ = State::kText;
        if (c == 0x1b) state_ = State::kStringEscape;
        return;
      case State::kStringEscape: state_ = c == '\\' ? State::kText : State::kString; return;
      case State::kCharset: state_ = State::kText; return;
    }
  }

  State state_ = State::kText;
  std::string text_;
  std::size_t searched_ = 0;
};

// Reads what a program writes until its picture is complete; returns the bytes and the time of
// the last one. With `text`, the picture is complete at the byte that puts the text on the
// terminal, escape sequences aside; otherwise once the program has been quiet for kQuietMs
// (after `seen` has been written, when given).
Picture readPicture(int master, std::string_view seen, std::string_view text = {}) {
  Picture picture;
  picture.last = Clock::now();
  const auto start = picture.last;
  bool found = seen.empty();
  std::string all;
  ScreenText screen;
  char buffer[65536];
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    const int ready = poll(&fd, 1, kQuietMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return picture;
    }
    if (ready == 0) {
      // A key may rightly write nothing; the first screen must write something.
      if (text.empty() && found && (picture.bytes > 0 || seen.empty())) {
        picture.complete = true;
        return picture;
      }
      if (secondsSince(start, Clock::now()) * 1000 > kGiveUpMs) return picture;
      continue;
    }
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return picture;  // the child closed the terminal
    picture.bytes += n;
    picture.last = Clock::now();
    if (!text.empty()) {
      screen.add(buffer, std::size_t(n));
      if (screen.found(text)) {
        picture.complete = true;
        return picture;
      }
    } else if (!found) {
      all.append(buffer, std::size_t(n));
      found = all.find(seen) != std::string::npos;
    }
  }
}

// Waits for the child; returns its peak RSS in KiB, or -1 when it did not end well.
long reap(pid_t child, int* status) {
  rusage usage{};
  if (wait4(child, status, 0, &usage) != child) return -1;
  return usage.ru_maxrss;
}

// The peak resident memory of a living process since its last exec (VmHWM), or -1.
long peakKibOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* status = std::fopen(path.c_str(), "r");
  if (!status) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// Waits for a child that asked to be traced and has not yet reached its exec; lets it run,
// reads its VmHWM at its exit stop into `hwm`, and returns its peak RSS as reap() does.
// Signals it receives are handed on; its own children are not traced.
long reapTraced(pid_t child, int* status, long* hwm) {
  bool optionsSet = false;
  for (;;) {
    rusage usage{};
    if (wait4(child, status, 0, &usage) != child) return -1;
    if (!WIFSTOPPED(*status)) return usage.ru_maxrss;
    const int event = *status >> 16;
    int handOn = 0;
    if (!optionsSet && WSTOPSIG(*status) == SIGTRAP && event == 0) {
      // The stop after the first exec: from now on execs and the exit stop as events, so
      // that no SIGTRAP of an exec is taken for a signal to hand on.
      ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACEEXEC | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      optionsSet = true;
    } else if (event == PTRACE_EVENT_EXIT) {
      *hwm = peakKibOf(child);
    } else if (event == 0) {
      handOn = WSTOPSIG(*status);
    }
    ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(std::intptr_t(handOn)));
  }
}

// Waits for the child on the pty, reading what it still writes so that it never blocks on a
// full terminal; SIGTERM first when asked, SIGKILL when it lingers. Returns the peak RSS.
long reapOnPty(pid_t child, int master, bool terminate, int* status) {
  if (terminate) kill(child, SIGTERM);
  const auto start = Clock::now();
  bool killed = false;
  for (;;) {
    rusage usage{};
    const pid_t done = wait4(child, status, WNOHANG, &usage);
    if (done == child) return usage.ru_maxrss;
    if (done < 0) return -1;
    if (!killed && secondsSince(start, Clock::now()) > 3) {
      kill(child, SIGKILL);
      killed = true;
    }
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 20) > 0) {
      char drain[4096];
      if (read(master, drain, sizeof drain) <= 0) poll(nullptr, 0, 20);  // closed: just wait
    }
  }
}

struct Round {
  double seconds = 0;
  long rss = -1;
  long hwm = -1;            // VmHWM, where it was read
  std::vector<long> bytes;  // first screen, then one count a key
  bool ok = false;
};

Round screenRound(const std::string& kdw2, const std::vector<std::string>& logs,
                  const std::string& directory, const char* until) {
  std::vector<char*> arguments{const_cast<char*>(kdw2.c_str())};
  for (const std::string& log : logs) arguments.push_back(const_cast<char*>(log.c_str()));
  arguments.push_back(nullptr);
  Round round;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const auto start = Clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return round;
  }
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  const Picture first = readPicture(master, kAlternateScreen, until ? until : "");
  round.seconds = secondsSince(start, first.last);
  round.bytes.push_back(first.bytes);
  bool ok = first.complete;
  if (until) {
    round.hwm = peakKibOf(child);
    int status = 0;
    round.rss = reapOnPty(child, master, true, &status);
    close(master);
    round.ok = ok && round.rss >= 0;
    if (!round.ok) std::fprintf(stderr, "kdw2-first-screen: \"%s\" never on the screen\n", until);
    return round;
  }
  for (const Key& key : kKeys) {
    if (!ok) break;
    if (write(master, key.bytes, std::strlen(key.bytes)) < 0) ok = false;
    const Picture after = readPicture(master, {});
    round.bytes.push_back(after.bytes);
    ok = ok && after.complete;
  }
  if (ok) round.hwm = peakKibOf(child);
  // Esc closes the viewer, the next one leaves; then what remains is read until the end.
  for (int i = 0; i < 2 && ok; ++i) {
    if (write(master, "\x1b", 1) < 0) break;
    readPicture(master, {});
  }
  int status = 0;
  round.rss = reapOnPty(child, master, !ok, &status);
  close(master);
  round.ok = ok && round.rss >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!round.ok) {
    std::fprintf(stderr, "kdw2-first-screen: kdw2 gave no complete screen or failed (status %d)\n",
                 status);
  }
  return round;
}

Round execRound(char** command, const char* out, bool traced) {
  Round round;
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return round;
  }
  if (child == 0) {
    const int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  round.rss = traced ? reapTraced(child, &status, &round.hwm) : reap(child, &status);
  round.seconds = secondsSince(start, Clock::now());
  // grep ends with 1 when it finds nothing: a run, not a failure.
  round.ok =
      round.rss >= 0 && WIFEXITED(status) && WEXITSTATUS(status) <= 1 && (!traced || round.hwm > 0);
  if (!round.ok) std::fprintf(stderr, "kdw2-first-screen: %s failed\n", command[0]);
  return round;
}

int usage() {
  std::fputs(
      "Usage: kdw2-first-screen screen [--rounds N] [--until TEXT] KDW2 LOG...\n"
      "       kdw2-first-screen exec [--rounds N] [--out FILE] [--hwm] -- COMMAND [ARG...]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  if (mode != "screen" && mode != "exec") return usage();
  int rounds = 5;
  const char* until = nullptr;
  const char* out = "/tmp/kdw-first-screen.out";
  bool traced = false;
  int i = 2;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--until") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
      until = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--hwm") == 0) {
      traced = true;
    } else if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      break;
    }
  }
  if (argc - i < (mode == "screen" ? 2 : 1)) return usage();

  std::string directory;
  if (mode == "screen") {
    char pattern[] = "/tmp/kdw-first-screen-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      return 1;
    }
    directory = pattern;
  }
  // The paths must hold from the scratch directory too.
  std::string program;
  std::vector<std::string> logs;
  if (mode == "screen") {
    for (int k = i; k < argc; ++k) {
      char* full = realpath(argv[k], nullptr);
      if (!full) {
        std::fprintf(stderr, "kdw2-first-screen: no file \"%s\"\n", argv[k]);
        return 1;
      }
      (k == i ? program : logs.emplace_back()) = full;
      std::free(full);
    }
  }

  std::vector<double> seconds;
  long rss = 0;
  long hwm = -1;
  std::vector<long> bytes;
  for (int r = 0; r < rounds; ++r) {
    const Round round = mode == "screen" ? screenRound(program, logs, directory, until)
                                         : execRound(argv + i, out, traced);
    if (!round.ok) {
      if (!directory.empty()) rmdir(directory.c_str());
      return 1;
    }
    seconds.push_back(round.seconds);
    rss = std::max(rss, round.rss);
    hwm = std::max(hwm, round.hwm);
    if (bytes.empty()) {
      bytes = round.bytes;
    } else if (bytes != round.bytes) {
      std::fputs("kdw2-first-screen: the byte counts differ between rounds\n", stderr);
    }
  }
  if (!directory.empty()) rmdir(directory.c_str());
  std::sort(seconds.begin(), seconds.end());
  std::printf("best=%.4f median=%.4f rss_kib=%ld", seconds.front(), seconds[seconds.size() / 2],
              rss);
  if (hwm > 0) std::printf(" hwm_kib=%ld", hwm);
  if (!bytes.empty()) {
    std::printf(" first_screen_bytes=%ld", bytes[0]);
    for (std::size_t k = 1; k < bytes.size(); ++k) {
      std::printf(" %s_bytes=%ld", kKeys[k - 1].name, bytes[k]);
    }
  }
  std::printf("\n");
  return 0;
}
