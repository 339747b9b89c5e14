// The key lists that the user reads (--help, the man page, read.me, the README
// and the key lines under the picture) against the program's one table of keys,
// so that none drifts from it.
#include "app/key_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/help_text.h"
#include "screen/key_line_scope.h"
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

using KeySet = std::set<std::string>;

// Every single key of a table: "Up, Down" is two, "0 to 9" ten.
KeySet tableKeySet(std::span<const KeyHelp> table) {
  KeySet keys;
  for (const KeyHelp& entry : table) {
    std::string_view rest = entry.keys;
    for (;;) {
      const std::size_t comma = rest.find(", ");
      const std::string_view key = rest.substr(0, comma);
      if (key.size() == 6 && key.substr(1, 4) == " to ")
        for (char c = key[0]; c <= key[5]; ++c) keys.insert(std::string(1, c));
      else
        keys.insert(std::string(key));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 2);
    }
  }
  return keys;
}

// One word of keys on a key line: arrows (code page 866 24-27), "0-9", "PgUp/PgDn" and
// "Ctrl+PgUp/PgDn" for two keys, else a key by its name ("F1", "/").
void addKeyWord(const std::string& word, KeySet& keys) {
  const std::string arrows[] = {"Up", "Down", "Right", "Left"};
  if (word[0] >= '\x18' && word[0] <= '\x1b') {
    for (char c : word)
      keys.insert(c >= '\x18' && c <= '\x1b' ? arrows[c - '\x18'] : std::string(1, c));
  } else if (word == "0-9") {
    for (char c = '0'; c <= '9'; ++c) keys.insert(std::string(1, c));
  } else if (const std::size_t slash = word.find('/'); slash > 0 && slash != std::string::npos) {
    const std::string prefix = word.starts_with("Ctrl+") ? "Ctrl+" : "";
    keys.insert(word.substr(0, slash));
    keys.insert(prefix + word.substr(slash + 1));
  } else {
    keys.insert(word);
  }
}

// A key line's items lie two blanks apart, each its keys and then one word of what they do.
KeySet keyLineKeys(const std::string& line) {
  KeySet keys;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find("  ", at), line.size());
    std::istringstream item(line.substr(at, end - at));
    std::vector<std::string> words;
    for (std::string word; item >> word;) words.push_back(word);
    EXPECT_GE(words.size(), 2u) << "an item without its word: " << line.substr(at, end - at);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) addKeyWord(words[i], keys);
    at = end + 2;
  }
  return keys;
}

TEST(KeyTableTest, KeyLinesNameKeysOfTheTableAndLeaveOutOnlyThese) {
  const struct {
    const char* line;
    std::span<const KeyHelp> table;
    KeySet leftOut;
  } screens[] = {
      {kMainScreenKeys, mainScreenKeys(), {"Up", "Down", "PgUp", "PgDn", "Enter", "F4", "F9"}},
      {kViewerKeys, viewerKeys(), {"Enter"}},
  };
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.line);
    const KeySet named = keyLineKeys(screen.line);
    const KeySet table = tableKeySet(screen.table);
    KeySet unknown, missing;
    std::set_difference(named.begin(), named.end(), table.begin(), table.end(),
                        std::inserter(unknown, unknown.end()));
    std::set_difference(table.begin(), table.end(), named.begin(), named.end(),
                        std::inserter(missing, missing.end()));
    EXPECT_EQ(unknown, KeySet{}) << "keys on the line that the table has not";
    EXPECT_EQ(missing, screen.leftOut) << "keys of the table that the line leaves out";
  }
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
