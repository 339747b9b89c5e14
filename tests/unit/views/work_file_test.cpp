// The report's and the analyzer page's files where the current directory
// cannot take them: the page comes from a private file that is gone when it
// closes, and nothing is written anywhere.
#include "views/work_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "log/log_stream.h"
#include "log/session_table.h"
#include "support/fixture.h"
#include "support/screen_text.h"
#include "views/analyzer_view.h"
#include "views/report_view.h"

namespace kdw::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// An open file of this process that has no name left; "" when there is none.
std::string unnamedFileMode() {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    struct stat st {};
    if (fstat(std::atoi(entry.path().filename().c_str()), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink == 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
      return mode;
    }
  }
  return "";
}

struct PageCase {
  const char* what;
  const char* fileName;
  // Opens the page; the console's script has run its checks when it returns.
  void (*open)();
  const char* firstRow;  // the start of the page's first row, as UTF-8
};

const PageCase kPages[] = {
    {"report", "shortorx.log", [] { ReportView().showSession(testLog(), 0); }, "Incoming call"},
    {"analyzer page", "logr.txt", [] { AnalyzerView().showAnalysis(); }, "Тут лог"},
};

class WorkFileTest : public KdwTest {
 protected:
  void SetUp() override {
    KdwTest::SetUp();
    const std::string log = "22/12/26 10:11:12 [1,ABC] Incoming call: CONNECT 33600\r\n";
    openLog(log, "orvex.log");
    SessionFields r;
    r.kind = SessionKind::Incoming;
    r.endOffset = FileOffset(log.size());
    testLog().sessions.push_back(r);
    // Where the user may write: $TMPDIR.
    tmp_ = dir() / "tmp";
    fs::create_directory(tmp_);
    ASSERT_EQ(chmod(tmp_.c_str(), 0777), 0);
  }

  // The part of a check that runs as an ordinary user (root may write anywhere),
  // with $TMPDIR the writable directory; its exit status is 0 when all was well.
  void asUser(const char* what, int (*check)(const PageCase&), const PageCase& page) {
    ASSERT_EQ(chmod(dir().c_str(), 0555), 0);
    ASSERT_EQ(setenv("TMPDIR", tmp_.c_str(), 1), 0);
    EXPECT_EXIT(
        {
          if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
          _exit(check(page));
        },
        ::testing::ExitedWithCode(0), "")
        << what << ": " << page.what;
    unsetenv("TMPDIR");
    ASSERT_EQ(chmod(dir().c_str(), 0700), 0);
  }

  // Shown from a file of mode 0600 without a name, gone when the page closes.
  static int shownFromAPrivateFile(const PageCase& page) {
    std::string row, mode;
    bool named = true;
    MemoryConsole& c = static_cast<MemoryConsole&>(console());
    c.whenReached([&] {
      row = rowText(c, 1, 1, 78);
      named = fs::exists(fs::symlink_status(page.fileName));
      mode = unnamedFileMode();
    });
    page.open();
    std::string wrong;
    if (row.rfind(page.firstRow, 0) != 0) wrong += "not shown: '" + row + "'; ";
    if (named) wrong += "a file at its name; ";
    if (mode != "0600") wrong += "no private file while shown: '" + mode + "'; ";
    if (!unnamedFileMode().empty()) wrong += "the private file outlived the page; ";
    std::fputs(wrong.c_str(), stderr);
    return wrong.empty() ? 0 : 1;
  }

  // Not shown: the page would have read the key.
  static int notShown(const PageCase& page) {
    MemoryConsole& c = static_cast<MemoryConsole&>(console());
    c.typeKeys({"Down"});
    page.open();
    return c.keysLeft() == 1 ? 0 : 1;
  }

  fs::path tmp_;
};

TEST_F(WorkFileTest, InADirectoryThatCannotTakeThePageItIsShownFromAPrivateFile) {
  for (const PageCase& page : kPages) {
    const std::set<std::string> before = entries(dir());
    asUser("private file", shownFromAPrivateFile, page);
    EXPECT_EQ(entries(dir()), before) << page.what;
    EXPECT_EQ(entries(tmp_), std::set<std::string>{}) << page.what;
  }
}

TEST_F(WorkFileTest, ALinkAtTheNameIsNeverFollowedNorPassedOverForAPrivateFile) {
  for (const PageCase& page : kPages) {
    writeFile("victim", "the user's own bytes\n");
    ASSERT_EQ(symlink("victim", page.fileName), 0);
    asUser("a link at the name", notShown, page);
    EXPECT_EQ(readFile("victim"), "the user's own bytes\n") << page.what;
    EXPECT_EQ(entries(tmp_), std::set<std::string>{}) << page.what;
    fs::remove(page.fileName);
  }
}

}  // namespace
}  // namespace kdw::test
