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

}  // namespace
}  // namespace kdw::test
