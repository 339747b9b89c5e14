/*
 * Gives each test its own process-wide state and scratch files. SetUp puts pointers to objects the
 * fixture owns into globals, and TearDown clears them before those objects' memory can go stale.
 * The console is set before the model is made and outlives it, so messages have somewhere to go
 * throughout. The file helpers resolve names against the scratch directory or take a full path.
 */
#include "support/fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/config_reader.h"
#include "log/day_index.h"
#include "log/log_messages.h"
#include "views/search_watch.h"

namespace kdw::test {
namespace {

void toConsole(std::string_view text) { console().message(text); }

LogModel* gRunning = nullptr;

}  // namespace

// Valid only between SetUp and TearDown; outside them the pointer is null.
LogModel& testLog() { return *gRunning; }

void KdwTest::SetUp() {
  console_ = std::make_unique<MemoryConsole>();
  setConsole(console_.get());
  setLogMessageSink(toConsole);
  setDefaultSettings();
  setPassThreads({});
  resetSearchHooks();
  log_ = std::make_unique<LogModel>();
  gRunning = log_.get();

  previous_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "kdw-test-XXXXXX").string();
  // mkdtemp replaces the X's in `pattern` itself, so the real path is known only afterwards. FAIL
  // leaves SetUp here, before the current directory is changed.
  if (!mkdtemp(pattern.data())) FAIL() << "cannot make a scratch directory";
  dir_ = pattern;
  // Kept indexes go beside the scratch directory, out of the files a test looks at: no test
  // reads or writes the user's.
  setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
  unsetenv("KDW2_CACHE");
  std::filesystem::current_path(dir_);
}

void KdwTest::TearDown() {
  // The model goes first, while the console and the message sink still stand and its files still
  // exist.
  log_.reset();
  gRunning = nullptr;
  setLogMessageSink(nullptr);
  setConsole(nullptr);
  // Leave the scratch directory before it is deleted, or the process would be left in a directory
  // that no longer exists.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
  std::filesystem::remove_all(cacheHome(), ignored);
}

std::string KdwTest::writeFile(const std::string& name, std::string_view bytes) {
  // An absolute `name` would replace dir_ altogether, so names should be relative.
  const std::filesystem::path path = dir_ / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return path.string();
}

std::string KdwTest::readFile(const std::string& name) const { return fileContents(dir_ / name); }

void KdwTest::openLog(std::string_view bytes, const std::string& name) {
  const std::string path = writeFile(name, bytes);
  // A failed assertion returns from this helper only; the calling test runs on unless it checks
  // for the failure.
  ASSERT_TRUE(testLog().stream.open(path.c_str()));
}

void appendToFile(const std::string& path, std::string_view bytes) {
  std::FILE* mailer = std::fopen(path.c_str(), "ab");
  ASSERT_NE(mailer, nullptr) << path;
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), mailer), bytes.size());
  // Buffered bytes may reach the file only here, so a write error can first show at the close.
  EXPECT_EQ(std::fclose(mailer), 0);
}

std::string keptIndexFile(const std::string& folder, const std::string& log) {
  struct stat st {};
  EXPECT_EQ(::stat(log.c_str(), &st), 0) << log;
  char name[96];
  // Device and inode in hex: device 2049 and inode 255 give "/log-801-ff.kdw2idx". The name thus
  // follows the file, not its path.
  std::snprintf(name, sizeof name, "/log-%llx-%llx.kdw2idx",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return folder + name;
}

std::string fileContents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace kdw::test
