#include "fuzz_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_reader.h"
#include "log/log_messages.h"
#include "views/search_watch.h"

namespace kdw::fuzz {
namespace {

void toConsole(std::string_view text) { console().message(text); }

std::string& scratchDirectory() {
  static std::string path;
  return path;
}

void removeScratchDirectory() {
  std::error_code ignored;
  if (!scratchDirectory().empty()) std::filesystem::remove_all(scratchDirectory(), ignored);
}

// One directory for the whole process, made at the first input and removed at exit.
const std::string& ensureScratchDirectory() {
  std::string& path = scratchDirectory();
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kdw-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
    path = pattern;
    std::atexit(removeScratchDirectory);
  }
  return path;
}

LogModel* gInput = nullptr;

}  // namespace

LogModel& fuzzLog() { return *gInput; }

FuzzHarness::FuzzHarness()
    : console_(std::make_unique<MemoryConsole>()), log_(std::make_unique<LogModel>()) {
  setConsole(console_.get());
  setLogMessageSink(toConsole);
  setDefaultSettings();
  resetSearchHooks();
  gInput = log_.get();
  // Back to where the fuzzer was afterwards: it writes its findings and corpus by relative names.
  previousDirectory_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  require(previousDirectory_ >= 0, "the current directory can be opened");
  require(::chdir(ensureScratchDirectory().c_str()) == 0, "the scratch directory can be entered");
}

FuzzHarness::~FuzzHarness() {
  // Freed within the input that took it: libFuzzer reads more mallocs than frees as a leak.
  log_.reset();
  gInput = nullptr;
  setLogMessageSink(nullptr);
  setConsole(nullptr);
  require(::fchdir(previousDirectory_) == 0, "the fuzzer's directory can be entered again");
  ::close(previousDirectory_);
}

bool FuzzHarness::writeFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* out = std::fopen(name, "wb");
  if (!out) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

}  // namespace kdw::fuzz
