// The search of every viewer: the prompt on the frame, the found line on top and drawn
// reversed, n and N, "Not found", progress and Esc in a long search.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "screen/cp866.h"
#include "support/fixture.h"
#include "support/screen_text.h"
#include "views/color_scheme.h"
#include "views/help_view.h"
#include "views/log_view.h"
#include "views/pager.h"
#include "views/search_watch.h"

namespace kdw::test {
namespace {

// Types UTF-8 text as the terminal hands it over: ASCII as itself, the rest as its code
// page 866 byte.
void typeText(MemoryConsole& screen, std::string_view utf8Text) {
  for (std::size_t i = 0; i < utf8Text.size();) {
    const auto c = static_cast<unsigned char>(utf8Text[i]);
    if (c < 0x80) {
      screen.typeKey({c, 0});
      ++i;
      continue;
    }
    // Two-byte sequences are all the tests type.
    const char32_t point = char32_t(((c & 0x1F) << 6) | (utf8Text[i + 1] & 0x3F));
    screen.typeKey({kPrefixFunction, scan::Typed, std::uint8_t(cp866Byte(point))});
    i += 2;
  }
}

class SearchTest : public KdwTest {
 protected:
  std::FILE* openText(const std::string& bytes) {
    writeFile("text.txt", bytes);
    file_ = std::fopen("text.txt", "rb");
    return file_;
  }
  void TearDown() override {
    if (file_) std::fclose(file_);
    KdwTest::TearDown();
  }
  // Types a search: "/text" or "?text", then Enter.
  void find(std::string_view prompt) {
    typeText(screen(), prompt);
    screen().typeKeys({"Enter"});
  }
  // Notes the top row and the bottom frame row's start when the script gets here.
  void note() {
    screen().whenReached([this] {
      tops_.push_back(rowText(screen(), 1, 1, 78));
      tops_.push_back(rowText(screen(), 24, 0, 12));
    });
  }
  std::string topAttrs() { return rowAttrs(screen(), 1, 1, 78); }

  std::FILE* file_ = nullptr;
  std::vector<std::string> tops_;
};

// "line 00 ..." to "line 59", with "Target" on lines 0, 20, 40 and 59.
std::string numberedText() {
  std::string out;
  char line[64];
  for (int i = 0; i < 60; ++i) {
    const bool target = i == 0 || i == 20 || i == 40 || i == 59;
    std::snprintf(line, sizeof line, "line %02d%s\r\n", i, target ? " Target" : "");
    out += line;
  }
  return out;
}

std::string top(int line, bool target) {
  char text[32];
  std::snprintf(text, sizeof text, "line %02d%s", line, target ? " Target" : "");
  return text + std::string(78 - std::strlen(text), ' ');
}

TEST_F(SearchTest, ForwardBackNAndNFindEveryMatchAndSayWhenThereIsNoneMore) {
  std::FILE* f = openText(numberedText());
  const std::string frame = utf8("\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD");
  const std::string notFound = utf8("\xC8Not found\xCD\xCD\xCD");
  screen().typeKeys({"Down"});
  note();
  // Backspace edits the prompt; ASCII case does not count.
  typeText(screen(), "/TARgx");
  screen().typeKeys({"Backspace"});
  find("et");
  note();
  for (const char* key : {"n", "n", "n", "N", "N", "N"}) {
    screen().typeKeys({key});
    note();
  }
  find("?");  // the last text again, backward
  note();
  screen().typeKeys({"N"});  // after ?, N goes forward
  note();
  screen().typeKeys({"Down"});
  note();
  Pager pager;
  pager.view(0, f);
  const std::vector<std::string> expected = {
      top(1, false),  frame,     // Down from line 0
      top(20, true),  frame,     // /TARget from line 1
      top(40, true),  frame,     // n
      top(59, true),  frame,     // n: the last line
      top(59, true),  notFound,  // n: none after it
      top(40, true),  frame,     // N
      top(20, true),  frame,     // N
      top(0, true),   frame,     // N: the first line
      top(0, true),   notFound,  // ? with an empty prompt: none before the first line
      top(20, true),  frame,     // N after ?
      top(21, false), frame,     // Down: the marks go
  };
  EXPECT_EQ(tops_, expected);
}

std::uint8_t reversed(std::uint8_t attribute) {
  return std::uint8_t((attribute << 4) | (attribute >> 4));
}

TEST_F(SearchTest, TheFoundTextIsReversedUntilTheNextKey) {
  std::FILE* f = openText("first\r\nsecond Target here\r\nthird\r\n");
  find("/target");
  std::string found, after;
  screen().whenReached([&] { found = topAttrs(); });
  screen().typeKeys({"Up"});
  screen().whenReached([&] { after = topAttrs(); });
  Pager pager;
  pager.view(0, f);
  const std::uint8_t base = colors().CLogAttr;
  EXPECT_EQ(found, attrs(base, 7) + attrs(reversed(base), 6) + attrs(base, 65));
  EXPECT_EQ(after, attrs(base, 78));
}

TEST_F(SearchTest, CyrillicFindsCyrillicAndOnlyAsciiCaseIsFolded) {
  // "Привет, мир" and "ПРИВЕТ" in code page 866.
  const std::string hello = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0";
  const std::string upper = "\x8F\x90\x88\x82\x85\x92";
  std::FILE* f = openText("zero\r\n" + upper + "\r\nmore\r\n" + hello + "\r\nend\r\n");
  find("/ривет");
  note();
  find("?ПРИВЕТ");
  note();
  Pager pager;
  pager.view(0, f);
  ASSERT_EQ(tops_.size(), 4u);
  EXPECT_EQ(tops_[0], utf8(hello) + std::string(67, ' '));  // past ПРИВЕТ: Cyrillic case counts
  EXPECT_EQ(tops_[2], utf8(upper) + std::string(72, ' '));
}

TEST_F(SearchTest, EscapesAreNoPartOfTheTextAndTakeNoColumn) {
  // As the help page colours a key: "F1" in one colour, " help" in another.
  writeFile("read.me",
            "Keys\r\nsee \x1b\x1E"
            "F1\x1b\x17 help\r\n");
  find("/f1 help");
  std::string text, found;
  screen().whenReached([&] {
    text = rowText(screen(), 1, 1, 78);
    found = topAttrs();
  });
  HelpView v;
  v.showHelp();
  EXPECT_EQ(text, "see F1 help" + std::string(67, ' '));
  EXPECT_EQ(found, attrs(colors().CLogAttr, 4) + attrs(reversed(0x1E), 2) +
                       attrs(reversed(0x17), 5) + attrs(0x17, 67));
}

TEST_F(SearchTest, AMatchBeyondTheRightEdgeScrollsJustFarEnough) {
  const std::string line = std::string(100, '.') + "Target" + std::string(20, '.');
  std::FILE* f = openText("zero\r\n" + line + "\r\nend\r\n");
  find("/target");
  std::string text, found;
  screen().whenReached([&] {
    text = rowText(screen(), 1, 1, 78);
    found = topAttrs();
  });
  screen().typeKeys({"Home"});  // back unscrolled, as always
  note();
  Pager pager;
  pager.view(0, f);
  // The match ends at cell 106: 28 cells scrolled, its last cell in the last column.
  EXPECT_EQ(text, std::string(72, '.') + "Target");
  const std::uint8_t base = colors().CLogAttr;
  EXPECT_EQ(found, attrs(base, 72) + attrs(reversed(base), 6));
  ASSERT_EQ(tops_.size(), 2u);
  EXPECT_EQ(tops_[0], "zero" + std::string(74, ' '));
}

TEST_F(SearchTest, EscInThePromptPutsTheFrameBackAndSearchesNothing) {
  std::FILE* f = openText(numberedText());
  std::string before, prompt, cursor;
  screen().whenReached([&] { before = rowText(screen(), 24); });
  typeText(screen(), "/Target");
  screen().whenReached([&] {
    prompt = rowText(screen(), 24, 0, 9);
    cursor = std::to_string(screen().cursorRow()) + "," + std::to_string(screen().cursorColumn()) +
             "," + std::to_string(screen().currentCursorType().attribute);
  });
  screen().typeKeys({"Esc"});
  std::string after;
  screen().whenReached([&] { after = rowText(screen(), 24); });
  note();
  screen().typeKeys({"n"});  // nothing was searched for: n does nothing
  note();
  Pager pager;
  pager.view(0, f);
  EXPECT_EQ(prompt, utf8("\xC8/Target  "));
  EXPECT_EQ(cursor, "24,8,0");  // visible, at the text's end
  EXPECT_EQ(after, before);
  ASSERT_EQ(tops_.size(), 4u);
  EXPECT_EQ(tops_[0], top(0, true));
  EXPECT_EQ(tops_[2], top(0, true));
}

TEST_F(SearchTest, ALongSearchShowsHowFarItGotAndEscStopsIt) {
  // Two megabytes of lines, the text only at the end: several blocks to read.
  std::string text;
  while (text.size() < 2 * 1024 * 1024) text += "nothing to see on this line at all\r\n";
  std::FILE* f = openText("first line\r\n" + text + "Target\r\n");
  double now = 0;
  int looks = 0;
  bool escape = true;
  std::vector<std::string> progress;
  searchHooks().seconds = [&] { return now += 0.1; };
  searchHooks().escapePressed = [&] {
    ++looks;
    progress.push_back(rowText(screen(), 24, 1, 19, Source::Shown));
    return escape;
  };
  find("/target");
  note();
  screen().whenReached([&] { escape = false; });
  screen().typeKeys({"n"});
  note();
  Pager pager;
  pager.view(0, f);
  ASSERT_EQ(tops_.size(), 4u);
  // Stopped: the view and the frame stay, and nothing says "Not found".
  EXPECT_EQ(tops_[0], "first line" + std::string(68, ' '));
  EXPECT_EQ(tops_[1], utf8("\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"));
  EXPECT_EQ(tops_[2], "Target" + std::string(72, ' '));
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[0].substr(0, 13), "Searching... ");
  EXPECT_GT(looks, 2);
}

// Where findInText finds a text, for the seams a search must see across.
TEST_F(SearchTest, MatchesAcrossReadBoundariesAndEscapesAreFound) {
  struct Case {
    const char* what;
    std::string text;
    FileOffset from;
    bool forward;
    std::size_t rowBytes;
    FileOffset top, at;  // -1: not found
  };
  const std::string longLine = std::string(1020, 'x') + "needle" + std::string(500, 'x');
  const std::string block(256 * 1024 - 3, '.');
  const Case cases[] = {
      {"across the raw log's 1023-byte row", "a\n" + longLine + "\n", 0, true, 1023, 2, 1022},
      {"after the first row of a long line", "a\n" + std::string(1030, 'x') + "needle\n", 0, true,
       1023, 2 + 1023, 1032},
      {"back to a long line's second row", std::string(1030, 'x') + "needle\nend\n", 1037, false,
       1023, 1023, 1030},
      {"across a block of the search", block + "needle\n", 0, true, 254,
       FileOffset(block.size() / 254 * 254), FileOffset(block.size())},
      {"back across a block", "needle" + block + block + "\n", FileOffset(2 * block.size()), false,
       254, 0, 0},
      {"with an escape inside",
       "x\nne\x1b\x1E"
       "edle\n",
       0, true, 254, 2, 2},
      {"an escape before a line feed joins no lines", "ne\x1b\nedle\n", 0, true, 254, -1, -1},
      {"back: none starts before the top", "needle\n", 0, false, 254, -1, -1},
  };
  for (const Case& c : cases) {
    std::FILE* f = openText(c.text);
    ViewedText text;
    text.attach(f);
    SearchWatch watch;
    TextHit hit;
    const SearchOutcome outcome = findInText(
        text, FileOffset(c.text.size()), c.from, c.forward, TextMatch("NEEDLE"), c.rowBytes, watch,
        [](FileOffset) {}, hit);
    if (c.at < 0) {
      EXPECT_EQ(outcome, SearchOutcome::NotFound) << c.what;
    } else {
      EXPECT_EQ(outcome, SearchOutcome::Found) << c.what;
      EXPECT_EQ(hit.from, c.at) << c.what;
      EXPECT_EQ(hit.top, c.top) << c.what;
    }
    std::fclose(f);
    file_ = nullptr;
  }
}

}  // namespace
}  // namespace kdw::test
