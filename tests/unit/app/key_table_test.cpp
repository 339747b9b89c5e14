// The key lists that the user reads (--help, the man page, read.me and the
// README) against the program's one table of keys, so that none drifts from it.
#include "app/key_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/help_text.h"
#include "screen/key_names.h"
#include "support/fixture.h"

namespace kdw::test {
namespace {

using Keys = std::vector<std::string>;

const std::filesystem::path kSourceRoot =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();

Keys tableKeys(std::span<const KeyHelp> table) {
  Keys keys;
  for (const KeyHelp& key : table) keys.push_back(key.keys);
  return keys;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// --help: the lines under a heading up to the next empty line, each "  <keys>  <action>".
Keys helpKeys(const std::string& heading) {
  Keys keys;
  bool inside = false;
  for (const std::string& line : lines(helpText())) {
    if (line.starts_with(heading)) {
      inside = true;
    } else if (inside && line.empty()) {
      break;
    } else if (inside) {
      keys.push_back(line.substr(2, line.find("  ", 2) - 2));
    }
  }
  return keys;
}

// The man page: the ".B <keys>" tag after each .TP of a subsection, up to the next one.
Keys manKeys(const std::string& subsection) {
  Keys keys;
  bool inside = false, tag = false;
  for (const std::string& line : lines(fileContents(kSourceRoot / "doc" / "kdw2.1"))) {
    if (line.starts_with(".SS") || line.starts_with(".SH")) {
      inside = line == ".SS " + subsection;
    } else if (inside && tag && line.starts_with(".B ")) {
      keys.push_back(line.substr(3));
    }
    tag = line == ".TP";
  }
  return keys;
}

// read.me: under a heading in colour 0x1E, the lines "ESC 1F <keys> ESC 17 <action>".
Keys readMeKeys(const std::string& heading) {
  Keys keys;
  bool inside = false;
  for (const std::string& line : lines(fileContents(kSourceRoot / "examples" / "read.me"))) {
    if (line.starts_with("\x1b\x1e")) {
      inside = line.starts_with("\x1b\x1e" + heading);
    } else if (inside && line.starts_with("\x1b\x1f")) {
      std::string key = line.substr(2, line.find("\x1b\x17") - 2);
      key.erase(key.find_last_not_of(' ') + 1);
      keys.push_back(key);
    }
  }
  return keys;
}

// README.md: the first column of each key table of its Keys section.
std::vector<Keys> readmeKeys() {
  std::vector<Keys> tables;
  bool inside = false, inTable = false;
  for (const std::string& line : lines(fileContents(kSourceRoot / "README.md"))) {
    if (line.starts_with("## ")) inside = line == "## Keys";
    const bool row = inside && line.starts_with("| ");
    if (row && !inTable) tables.emplace_back();
    if (row && line != "| Key | Action |")
      tables.back().push_back(line.substr(2, line.find(" |", 2) - 2));
    inTable = row || (inTable && line.starts_with("|---"));
  }
  return tables;
}

TEST(KeyTableTest, HelpManPageReadMeAndReadmeListTheKeysOfTheTable) {
  const Keys main = tableKeys(mainScreenKeys());
  const Keys viewer = tableKeys(viewerKeys());
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(viewer.empty());
  EXPECT_EQ(helpKeys("Keys of the main screen"), main);
  EXPECT_EQ(helpKeys("Keys of a viewer"), viewer);
  EXPECT_EQ(manKeys("Main screen"), main);
  EXPECT_EQ(manKeys("Viewers"), viewer);
  EXPECT_EQ(readMeKeys("Main screen"), main);
  EXPECT_EQ(readMeKeys("Viewers"), viewer);
  EXPECT_EQ(readmeKeys(), (std::vector<Keys>{main, viewer}));
}

TEST(KeyTableTest, EveryKeyOfTheTableIsOneTheKeyboardGives) {
  for (auto table : {mainScreenKeys(), viewerKeys()}) {
    for (const KeyHelp& entry : table) {
      // "Up, Down", "0 to 9", "Ctrl+PgUp": the names as the keyboard layer knows them.
      std::string names = entry.keys;
      for (const std::string& joint : {std::string(", "), std::string(" to ")})
        for (std::size_t at; (at = names.find(joint)) != std::string::npos;)
          names.replace(at, joint.size(), "\n");
      for (const std::string& name : lines(names)) {
        const std::string known = name.starts_with("Ctrl+") ? "C-" + name.substr(5) : name;
        EXPECT_TRUE(keyByName(known).has_value()) << entry.keys << ": " << name;
      }
    }
  }
}

TEST(KeyTableTest, HelpFitsAnEightyColumnTerminal) {
  for (const std::string& line : lines(helpText())) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace kdw::test
