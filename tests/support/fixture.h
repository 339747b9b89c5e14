// The base of unit tests: a fresh in-memory console, every process-wide
// setting at its default, and a scratch directory as the current directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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
  // Writes a log and opens it as the log stream.
  void openLog(std::string_view bytes, const std::string& name = "test.log");
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::unique_ptr<MemoryConsole> console_;
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// The contents of a file, or an empty string when it cannot be read.
std::string fileContents(const std::filesystem::path& path);

}  // namespace kdw::test
