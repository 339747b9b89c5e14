// The help page (read.me) and the analyzer page (logr.txt).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/fixture.h"
#include "support/screen_text.h"
#include "support/viewer_picture.h"
#include "views/analyzer_view.h"
#include "views/color_scheme.h"
#include "views/help_view.h"

namespace kdw::test {
namespace {

// Opens the analyzer and help pages with scripted keys and checks both the screen and the files on
// disk. The analyzer page first writes kPage to logr.txt and then shows it, while the help page
// shows read.me and leaves its bytes alone. To tell whether a page opened at all, a test queues
// one key and notes the show count: a page that refuses to open leaves both as they were.
const std::string kPage =
    "\x92\xE3\xE2 \xAB\xAE\xA3 \xA0\xAD\xA0\xAB\xA8\xA7\xA5p \xAF\xAB\xA0\xAD\xA8p\xE3\xA5\xE2\xE1"
    "\xEF, \xAD\xAE \xAF\xAE\xAA\xA0 \xAD\xA5\xE2\xE3 ;)";

class PagesTest : public KdwTest {
 protected:
  void snapshot() { snapshotViewer(screen(), picture_); }
  ViewerPicture picture_;
};

TEST_F(PagesTest, AnalyzerPageIsWrittenAnewAndShownOnItsFirstRow) {
  ASSERT_EQ(kPage.size(), 45u);
  // The old file is longer than the page, so bytes left over from it would show up in the
  // comparison. The second round starts from the file the first one wrote, which also rules out
  // appending.
  writeFile("logr.txt", std::string(300, 'q') + "\r\n");
  AnalyzerView v;
  for (int round = 0; round < 2; ++round) {
    snapshot();
    v.showAnalysis();
    EXPECT_EQ(readFile("logr.txt"), kPage) << round;
    ASSERT_EQ(picture_.rows.size(), 23u);
    EXPECT_EQ(picture_.rows[0], utf8(kPage) + std::string(78 - 45, ' '));
    EXPECT_EQ(picture_.rowAttrs[0], attrs(colors().CLogAttr, 78));
    for (int i = 1; i < 23; ++i) EXPECT_EQ(picture_.rows[i], padded("")) << i;
  }
}

TEST_F(PagesTest, AnalyzerPageDoesNotFollowALinkAtItsName) {
  writeFile("victim", "keep");
  ASSERT_EQ(symlink("victim", "logr.txt"), 0);
  screen().typeKeys({"Down"});
  const std::size_t shows = screen().showCount();
  AnalyzerView v;
  v.showAnalysis();
  EXPECT_EQ(screen().showCount(), shows);
  EXPECT_EQ(screen().keysLeft(), 1u);
  EXPECT_EQ(readFile("victim"), "keep");
}

TEST_F(PagesTest, HelpShowsReadMeWithItsColoursAndKeepsItsScroll) {
  // The literal is split before "F1" because F is a hex digit. An escape takes no cell, and its
  // colour lasts through the padding: two cells of 0x1E, then 76 of 0x17.
  writeFile("read.me",
            "Keys\r\n\x1b\x1E"
            "F1\x1b\x17 help\nlast\r\n");
  snapshot();
  HelpView v;
  v.showHelp();
  ASSERT_EQ(picture_.rows.size(), 23u);
  EXPECT_EQ(picture_.rows[0], padded("Keys"));
  EXPECT_EQ(picture_.rows[1], padded("F1 help"));
  EXPECT_EQ(picture_.rowAttrs[1], attrs(0x1E, 2) + attrs(0x17, 76));
  EXPECT_EQ(picture_.rows[2], padded("last"));
  EXPECT_EQ(readFile("read.me"),
            "Keys\r\n\x1b\x1E"
            "F1\x1b\x17 help\nlast\r\n");

  // Each Right scrolls one column, so "Keys" becomes "ys" at the next opening of the same
  // HelpView.
  screen().typeKeys({"Right", "Right", "Esc"});
  v.showHelp();
  snapshot();
  v.showHelp();
  EXPECT_EQ(picture_.rows[0], padded("ys")) << "the scroll of the last opening";
}

TEST_F(PagesTest, HelpWithoutAUsableReadMeShowsNothing) {
  struct Case {
    const char* what;
    void (*make)();
  };
  const Case cases[] = {
      {"missing", [] {}},
      {"a directory", [] { std::filesystem::create_directory("read.me"); }},
      {"a pipe, which would never end", [] { ASSERT_EQ(mkfifo("read.me", 0644), 0); }},
  };
  for (const Case& c : cases) {
    c.make();
    screen().typeKeys({"Down"});
    const std::size_t shows = screen().showCount();
    HelpView v;
    v.showHelp();
    EXPECT_EQ(screen().showCount(), shows) << c.what;
    EXPECT_EQ(screen().keysLeft(), 1u) << c.what;
    // Takes the unused Down out of the queue; otherwise the next case would find two keys left
    // instead of one.
    screen().readKeyboard();
    std::filesystem::remove_all("read.me");
  }
}

// Root may write any file, so the check runs as an ordinary user when the tests run as root.
void expectHelpShown(bool shown) {
  // The statement runs in a child process, so the changed user and console do not reach the other
  // tests. The group is changed first, since after setuid the process may no longer do it. Exit
  // code 2 means the user could not be changed, 1 that the page did not behave as expected.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        MemoryConsole page;
        setConsole(&page);
        page.typeKeys({"Down"});
        HelpView v;
        v.showHelp();
        _exit(page.keysLeft() == (shown ? 0u : 1u) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << (shown ? "read.me was not shown" : "read.me was shown");
}

TEST_F(PagesTest, ReadOnlyReadMeIsShownAndAnUnreadableOneIsNot) {
  // The ordinary user in the child process must be able to enter the test's directory, or read.me
  // could not be opened whatever its own mode.
  ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
  writeFile("read.me", "help\r\n");
  ASSERT_EQ(chmod("read.me", 0444), 0);
  expectHelpShown(true);
  // The same page, unreadable to the user, is not: the check above tells the modes apart.
  ASSERT_EQ(chmod("read.me", 0600), 0);
  expectHelpShown(false);
}

// Unlike a missing file, an empty one opens the window; the corner shows that the frame was drawn
// around the blank rows.
TEST_F(PagesTest, EmptyReadMeGivesAnEmptyFramedWindow) {
  writeFile("read.me", "");
  snapshot();
  std::string corner;
  screen().whenReached([&] { corner = rowText(screen(), 0, 0, 0); });
  HelpView v;
  v.showHelp();
  ASSERT_EQ(picture_.rows.size(), 23u);
  for (const std::string& row : picture_.rows) EXPECT_EQ(row, padded(""));
  EXPECT_EQ(corner, "╔");
}

}  // namespace
}  // namespace kdw::test
