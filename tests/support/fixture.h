// The base of unit tests: a fresh in-memory console, every process-wide
// setting at its default, a log model of the test's own, and a scratch directory as the
// current directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "log/log_model.h"
#include "screen/memory_console.h"

namespace kdw::test {

class KdwTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  MemoryConsole& screen() { return *console_; }
  // Writes `bytes` to a file in the scratch directory and returns its path.
  std::string writeFile(const std::string& name, std::string_view bytes);
  std::string readFile(const std::string& name) const;
  // Writes a log and opens it as the model's log stream.
  void openLog(std::string_view bytes, const std::string& name = "test.log");
  LogModel& log() { return *log_; }
  const std::filesystem::path& dir() const { return dir_; }
  // XDG_CACHE_HOME of the test: a folder beside dir().
  std::string cacheHome() const { return dir_.string() + "-cache"; }

 private:
  std::unique_ptr<MemoryConsole> console_;
  std::unique_ptr<LogModel> log_;
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// The log model of the test that runs, for the helpers a test file keeps beside its tests.
LogModel& testLog();

// The contents of a file, or an empty string when it cannot be read.
std::string fileContents(const std::filesystem::path& path);
// Appends `bytes` to the file at `path`, as the mailer writes its log.
void appendToFile(const std::string& path, std::string_view bytes);
// The name the kept index of the plain log at `log` has in the kept folder `folder`.
std::string keptIndexFile(const std::string& folder, const std::string& log);

}  // namespace kdw::test
