// The configuration reader: which line sets which setting, the messages, the
// stop at an unknown key, and bytes that are no configuration at all.
#include "app/config_reader.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "log/keyword_set.h"
#include "support/fixture.h"
#include "views/color_scheme.h"

namespace kdw::test {
namespace {

using namespace std::string_literals;
using Settings = std::map<std::string, std::string>;

// The configurable keywords by their keys, written out here so that a wrong
// entry in the reader's own table shows up as a setting changed by the wrong line.
const std::vector<std::pair<std::string, Keyword>> kKeywordNames{
    {"Flags", Keyword::Flags},
    {"Mailer", Keyword::Mailer},
    {"RSystem", Keyword::RSystem},
    {"Sysop", Keyword::Sysop},
    {"Phone", Keyword::Phone},
    {"Rtime", Keyword::Rtime},
    {"Outsession", Keyword::Outsession},
    {"Insession", Keyword::Insession},
    {"Sessionwith", Keyword::Sessionwith},
    {"Done", Keyword::Done},
    {"Human", Keyword::Human},
    {"Other", Keyword::Other},
    {"HR", Keyword::HR},
    {"HS", Keyword::HS},
    {"ZS", Keyword::ZS},
    {"ZR", Keyword::ZR},
    {"SE", Keyword::SE},
    {"REXX", Keyword::REXX},
    {"RE", Keyword::RE},
    {"PassPr", Keyword::PassPr},
    {"CarrierLost", Keyword::CarrierLost},
    {"Stat", Keyword::Stat},
    {"CLIP", Keyword::CLIP},
    {"Exec", Keyword::Exec},
    {"Event", Keyword::Event},
    {"ModemRep", Keyword::ModemRep},
    {"Searching", Keyword::Searching},
    {"AltSearch", Keyword::AltSearch},
};

// Every setting as text, by its key; the keywords without a key under their own names.
Settings currentSettings() {
  Settings s;
  for (const ColorKey& key : kColorKeys) s[key.name] = std::to_string(colors().*key.field);
  for (const auto& [name, k] : kKeywordNames) s[name] = keyword(k);
  s["(Incoming)"] = keyword(Keyword::Incoming);
  s["(Outgoing)"] = keyword(Keyword::Outgoing);
  s["(Voice)"] = keyword(Keyword::Voice);
  s["LogFileName"] = settings().logFileName ? *settings().logFileName : "(none)";
  s["Purge"] = std::to_string(settings().purgeAge);
  return s;
}

Settings changedFrom(const Settings& before, const Settings& after) {
  Settings changed;
  for (const auto& [key, value] : after)
    if (before.at(key) != value) changed[key] = value;
  return changed;
}

class ConfigReaderTest : public KdwTest {
 protected:
  void SetUp() override {
    KdwTest::SetUp();
    defaults_ = currentSettings();
  }
  // Reads `text` as kdw.cfg and gives the settings that differ from the defaults.
  Settings readAndDiff(const std::string& text, bool expectKnown = true) {
    writeFile("kdw.cfg", text);
    EXPECT_EQ(readConfiguration("kdw.cfg"), expectKnown);
    return changedFrom(defaults_, currentSettings());
  }
  Settings defaults_;
};

TEST_F(ConfigReaderTest, LinesSetWhatTheirKeyAndValueSay) {
  struct Case {
    std::string text;
    Settings changed;
  };
  const std::vector<Case> cases{
      // Colours: decimal digits only, low 8 bits.
      {"CWinAttr 112\n", {{"CWinAttr", "112"}}},
      {"CWinAttr 0x1F\n", {{"CWinAttr", "0"}}},
      {"CIncAttr 287\n", {{"CIncAttr", "31"}}},
      {"CWinAttr -1\n", {{"CWinAttr", "255"}}},
      {"CWinAttr   +12abc\n", {{"CWinAttr", "12"}}},
      {"CWinAttr 4294967333\n", {{"CWinAttr", "37"}}},
      // A blank and nothing else is an empty value; no blank is no setting.
      {"CWinAttr \n", {{"CWinAttr", "0"}}},
      {"CWinAttr\n", {}},
      {"CWinAttr", {}},
      {"CWinAttr\t5\n", {}},
      {"\n   \n\r\n", {}},
      {"NoSuchKey\n", {}},
      // Comments.
      {"; CWinAttr 5\n;CWinAttr 5\n", {}},
      {"CWinAttr 5 ; the frame\n", {{"CWinAttr", "5"}}},
      // Leading blanks, a key that only contains the name, line ends, the last line wins.
      {"   xCWinAttr 5\n", {{"CWinAttr", "5"}}},
      {"CWinAttr 5\r\n", {{"CWinAttr", "5"}}},
      {"CWinAttr 5", {{"CWinAttr", "5"}}},
      {"CWinAttr 1\nCWinAttr 2\n", {{"CWinAttr", "2"}}},
      // Names inside other names: the order of the search decides.
      {"CLogREXXAttr 30\n", {{"CLogREXXAttr", "30"}}},
      {"REXX \"x\"\nRE \"y\"\n", {{"REXX", "x"}, {"RE", "y"}}},
      // Keywords: the text between the first quote and the next one, or the end.
      {"Mailer = \"Mail:\"\n", {{"Mailer", "Mail:"}}},
      {"Mailer \"Mail:\"\n", {{"Mailer", "Mail:"}}},
      {"Mailer  \"Mail:\"\n", {{"Mailer", "Mail:"}}},
      {"Mailer \"Mail:\r\n", {{"Mailer", "Mail:"}}},
      {"Mailer Mail:\n", {}},
      {"Mailer \"\"\n", {}},
      {"Mailer \"\n", {}},
      {"Mailer \"a;b\"\n", {{"Mailer", "a"}}},
      {"Mailer \"M \" and more\n", {{"Mailer", "M "}}},
      {"HR \"HR\"\n", {{"HR", "HR"}}},
      {"Sysop \"SysOp:\"\nPhone \"Tel:\"\n", {{"Sysop", "SysOp:"}, {"Phone", "Tel:"}}},
      // The purge age: low 16 bits.
      {"Purge 7\n", {{"Purge", "7"}}},
      {"Purge -1\n", {{"Purge", "65535"}}},
      {"Purge 65543\n", {{"Purge", "7"}}},
      // The log name: the whole value, blanks and quotes included.
      {"LogFileName x.log\n", {{"LogFileName", "x.log"}}},
      {"LogFileName  x.log\n", {{"LogFileName", " x.log"}}},
      {"LogFileName \"x.log\"\n", {{"LogFileName", "\"x.log\""}}},
      {"LogFileName x.log ; my log\n", {{"LogFileName", "x.log "}}},
      {"LogFileName \n", {{"LogFileName", ""}}},
      {"LogFileName x.log", {{"LogFileName", "x.log"}}},
      // A NUL byte ends the line's text.
      {"CWinAttr 5\0 CIncAttr 9\nCOutAttr 7\n"s, {{"CWinAttr", "5"}, {"COutAttr", "7"}}},
      {"Mailer \"ab\0cd\"\n"s, {{"Mailer", "ab"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(readAndDiff(c.text), c.changed);
  }
}

TEST_F(ConfigReaderTest, EachOfTheSixtyOneNamesSetsItsOwnSetting) {
  std::vector<std::pair<std::string, Settings>> cases;
  for (const ColorKey& key : kColorKeys)
    cases.push_back({std::string(key.name) + " 77\n", {{key.name, "77"}}});
  for (const auto& [name, k] : kKeywordNames) cases.push_back({name + " \"q\"\n", {{name, "q"}}});
  cases.push_back({"LogFileName q\n", {{"LogFileName", "q"}}});
  cases.push_back({"Purge 77\n", {{"Purge", "77"}}});
  ASSERT_EQ(cases.size(), 61u);
  for (const auto& [text, changed] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readAndDiff(text), changed);
  }
}

TEST_F(ConfigReaderTest, DefaultsComeBackBeforeReadingAndWithoutAFile) {
  const auto spoil = [] {
    colors().CWinAttr = 1;
    colors().CLogAttr = 2;
    keywords().set(Keyword::Done, "Finished");
    settings().logFileName = "old.log";
    settings().purgeAge = 9;
  };
  spoil();
  EXPECT_TRUE(readConfiguration("kdw.cfg"));
  EXPECT_EQ(screen().output(),
            "Configuration file 'kdw.cfg' not found, using default settings\n\r");
  EXPECT_EQ(currentSettings(), defaults_);
  EXPECT_EQ(screen().keyWaits(), 0);

  spoil();
  EXPECT_EQ(readAndDiff("CLogAttr 5\n"), (Settings{{"CLogAttr", "5"}}));
}

TEST_F(ConfigReaderTest, EveryLogFileNameLineIsShownAndTheLastOneCounts) {
  EXPECT_EQ(readAndDiff("LogFileName x\nLogFileName c:\\log\\mail.log ; my log\n"),
            (Settings{{"LogFileName", "c:\\log\\mail.log "}}));
  EXPECT_EQ(screen().output(), "In config: \"x\"\n\rIn config: \"c:\\log\\mail.log \"\n\r");
}

TEST_F(ConfigReaderTest, AnUnknownKeyStopsTheReadingAfterItsMessageAndOneKey) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"cwinattr 31", "cwinattr"},
      {"purge 3", "purge"},
      {"Mail \"x\"", "Mail"},
      // The tab belongs to the key, and is printed visibly.
      {"\tCWin 5", "^ICWin"},
  };
  for (const auto& [line, key] : cases) {
    SCOPED_TRACE(line);
    KdwTest::TearDown();
    KdwTest::SetUp();
    screen().typeKeys({"5", "6"});
    const Settings changed =
        readAndDiff("CWinAttr 5\nLogFileName a\n" + line + "\nCIncAttr 9\nLogFileName b\n", false);
    EXPECT_EQ(changed, (Settings{{"CWinAttr", "5"}, {"LogFileName", "a"}}));
    EXPECT_EQ(screen().output(), "In config: \"a\"\n\rVariable \"" + key + "\" not found");
    EXPECT_EQ(screen().keyWaits(), 1);
    EXPECT_EQ(screen().keysLeft(), 1u);
  }
}

TEST_F(ConfigReaderTest, ALineLongerThan254CharactersIsSplitThere) {
  // 254 characters end with the digit 1; the rest of the line is a setting of its own.
  const std::string first = "CWinAttr " + std::string(244, ' ') + "1";
  ASSERT_EQ(first.size(), 254u);
  EXPECT_EQ(readAndDiff(first + "CIncAttr 9\n"), (Settings{{"CWinAttr", "1"}, {"CIncAttr", "9"}}));
  // The split falls inside a number: its tail is a line without a blank, ignored.
  EXPECT_EQ(readAndDiff(first + "7\n"), (Settings{{"CWinAttr", "1"}}));
}

TEST_F(ConfigReaderTest, TheExampleFileHoldsEveryKeyWithItsDefault) {
  const std::filesystem::path example =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() /
      "examples" / "kdw.cfg";
  ASSERT_TRUE(std::filesystem::exists(example)) << example;
  EXPECT_TRUE(readConfiguration(example.string().c_str()));
  EXPECT_EQ(screen().output(), "");
  EXPECT_EQ(currentSettings(), defaults_);

  // Defaults come back whatever the file says, so make sure that every key is really written.
  std::set<std::string> written;
  std::istringstream lines(fileContents(example));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != ';') written.insert(line.substr(0, line.find(' ')));
  std::set<std::string> expected;
  for (const auto& [key, value] : defaults_)
    if (key[0] != '(' && key != "LogFileName") expected.insert(key);
  EXPECT_EQ(written, expected);
}

TEST_F(ConfigReaderTest, TheManPageListsEveryKeyWithItsDefault) {
  const std::filesystem::path root =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
  const std::string page = fileContents(root / "doc" / "kdw2.1");
  ASSERT_FALSE(page.empty());
  const std::string configuration = page.substr(page.find("\n.SH CONFIGURATION\n"));
  // Each key is the tag of an entry: ".B <key> <default>", a log word's blanks as "\ ".
  const auto tagged = [&](const std::string& tag) {
    return configuration.find("\n.TP\n.B " + tag + "\n") != std::string::npos;
  };
  for (const ColorKey& key : kColorKeys) {
    const std::string tag = std::string(key.name) + " " + defaults_.at(key.name);
    EXPECT_TRUE(tagged(tag)) << tag;
  }
  for (const auto& [name, k] : kKeywordNames) {
    std::string text;
    for (char c : defaults_.at(name)) text += c == ' ' ? std::string("\\ ") : std::string(1, c);
    const std::string tag = name + " \\(dq" + text + "\\(dq";
    EXPECT_TRUE(tagged(tag)) << tag;
  }
  EXPECT_TRUE(tagged("LogFileName"));
  EXPECT_TRUE(tagged("Purge " + defaults_.at("Purge")));
}

TEST_F(ConfigReaderTest, AnyBytesAreReadWithoutHarm) {
  std::mt19937 random(2024);
  // Mostly the bytes the reader looks at, so that keys, values, quotes and comments all occur.
  const std::string interesting = " ;\"\n\r\t\0"s + "CWinAttrMailerREXXPurgeLogFileName0123456789-";
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  std::vector<std::string> files{all, std::string(1000, '"'), std::string(600, 'C')};
  for (int n = 0; n < 300; ++n) {
    std::string bytes(random() % 1200, '\0');
    for (char& c : bytes)
      c = random() % 4 ? interesting[random() % interesting.size()] : char(random() % 256);
    files.push_back(std::move(bytes));
  }
  for (const std::string& bytes : files) {
    KdwTest::TearDown();
    KdwTest::SetUp();
    writeFile("kdw.cfg", bytes);
    const bool known = readConfiguration("kdw.cfg");
    const std::string& out = screen().output();
    const bool stopped = out.ends_with("\" not found");
    // A stop is always told and waits for one key; a full read waits for none.
    EXPECT_EQ(known, !stopped) << testing::PrintToString(bytes);
    EXPECT_EQ(screen().keyWaits(), known ? 0 : 1);
  }
}

}  // namespace
}  // namespace kdw::test
