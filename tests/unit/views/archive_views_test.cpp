// The raw log page and the session report over an archive and over a history show, cell for cell
// and byte for byte, what they show over the plain log; a read that fails inside an archive is
// named on the frame, as one of a plain file is.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/day_index.h"
#include "log/log_model.h"
#include "log/session_loader.h"
#include "support/archives.h"
#include "support/failing_read.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/screen_picture.h"
#include "support/screen_text.h"
#include "views/log_view.h"
#include "views/report_view.h"

namespace kdw::test {
namespace {

// Days of calls with long lines, escapes and code page 866 text among them, the dates and times
// rising all through: about 2.5 MB, more than an archive's source keeps of what it decoded last.
std::string busyLog() {
  std::string log;
  constexpr int kDays = 40;
  for (int day = 0; day < kDays; ++day) {
    const std::string date = calendarDate(std::uint32_t(kDays - day));
    for (int i = 0; i < 1000; ++i) {
      char time[16];
      const int second = i * 80;
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60,
                    second % 60);
      const std::string node = std::to_string(day * 100 + i / 12);
      const std::string messages[] = {
          i % 24 < 12 ? "Incoming call: CONNECT 33600" : "Outgoing call: CONNECT 9600",
          "Session with 2:5020/" + node + " (Station " + node + ")",
          "Mailer: Orvex/2 1.10",
          "System: Station " + node + ", Moscow",
          "RE arc" + node + ".zip 12345 bytes, 3100 CPS 96%",
          "SE out.pkt 400 bytes, 2900 CPS 90%",
          "Stat: idle " + std::string(300, 'x'),
          "An \x1b\x4f escape and \x8f\xe0\xa8\xa2\xa5\xe2",
          "Done, 2:5020/" + node + ", 00:02:03, 1/1, 12345/400",
          "Human call",
          "Event started",
          "Connect VOICE",
      };
      log += logLine(date, time, char('1' + i % 3), messages[i % 12]);
    }
  }
  return log;
}

const std::string& theLog() {
  static const std::string log = busyLog();
  return log;
}

// Row `row` of a picture: its text rows, then its attribute rows.
std::string_view rowOf(std::string_view picture, int row) {
  std::size_t start = 0;
  for (int r = 0; r < row && start < picture.size(); ++r)
    start = std::min(picture.find('\n', start), picture.size()) + 1;
  if (start >= picture.size()) return {};
  return picture.substr(start, std::min(picture.find('\n', start), picture.size()) - start);
}

// The rows of two pictures that differ, each as "-expected" and "+shown" under its row number.
std::string rowsThatDiffer(const std::string& expected, const std::string& shown) {
  std::string diff;
  for (int row = 0; row < 2 * kScreenRows; ++row) {
    const std::string_view want = rowOf(expected, row), got = rowOf(shown, row);
    if (want == got) continue;
    diff.append("row ").append(std::to_string(row)).append(":\n-").append(want);
    diff.append("\n+").append(got).append("\n");
  }
  return diff;
}

struct Opened {
  std::string what;
  std::unique_ptr<LogModel> model = std::make_unique<LogModel>();
};

class ArchiveViewsTest : public KdwTest {
 protected:
  // The log as each archive under a plain name, and as a history of three files, each indexed
  // as the program indexes it before it shows anything.
  std::vector<Opened> openEach() {
    std::vector<Opened> opened;
    for (const Compression format :
         {Compression::Gzip, Compression::Xz, Compression::Zstd, Compression::Bzip2}) {
      const std::string name = std::string("orvex-") + formatName(format) + ".log";
      writeFile(name, compress(format, theLog()));
      opened.push_back({formatName(format)});
      EXPECT_TRUE(opened.back().model->stream.open(name.c_str()));
    }
    const std::size_t third = theLog().size() / 3;
    writeFile("orvex.log.2.gz", compress(Compression::Gzip, theLog().substr(0, third)));
    writeFile("orvex.log.1.bz2", compress(Compression::Bzip2, theLog().substr(third, third)));
    writeFile("orvex.log", theLog().substr(2 * third));
    opened.push_back({"history"});
    EXPECT_TRUE(
        opened.back().model->stream.open({"orvex.log", "orvex.log.1.bz2", "orvex.log.2.gz"}));
    for (Opened& o : opened) buildDayIndex(*o.model);
    return opened;
  }

  // Each picture of the raw log page as the keys move it: text and attributes of every cell.
  // Without keys, the moves and a search that the tests make.
  std::vector<std::string> pagesOf(LogSource* source, FileOffset home,
                                   std::vector<const char*> keys = {}) {
    if (keys.empty())
      keys = {"PgDn",   "PgDn", "Down", "Right",  "Left", "Up",   "PgUp", "PgUp",
              "C-PgDn", "Up",   "PgUp", "C-PgUp", "PgDn", "Home", "/"};
    std::vector<std::string> pictures;
    const auto shoot = [&] {
      screen().whenReached([&] {
        const ScreenPicture p = takePicture(screen());
        pictures.push_back(p.text + p.attributes);
      });
    };
    shoot();
    for (const char* key : keys) {
      if (std::string_view(key) == "/") {
        for (const char c : std::string("/Human call")) screen().typeKey({std::uint8_t(c), 0});
        screen().typeKeys({"Enter"});
        shoot();
        key = "n";
      }
      screen().typeKeys({key});
      shoot();
    }
    LogView view;
    view.view(home, source);
    return pictures;
  }

  static std::string reportOf(const LogStream& stream, const SessionRecord& record) {
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&bytes, &length);
    writeSessionReport(out, stream, record);
    std::fclose(out);
    std::string text(bytes, length);
    std::free(bytes);
    return text;
  }
};

TEST_F(ArchiveViewsTest, TheRawLogPageShowsWhatItShowsOverThePlainLog) {
  openLog(theLog());
  buildDayIndex(testLog());
  // In the middle of the log, behind what an archive keeps at hand after the index pass.
  const FileOffset home = testLog().days[testLog().days.count / 2].offset + 5000;
  const std::vector<std::string> plain = pagesOf(testLog().stream.source(), home);
  ASSERT_EQ(plain.size(), 17u);
  // The search found its text, and found it again.
  EXPECT_NE(plain[15], plain[14]);
  EXPECT_NE(plain[16], plain[15]);
  for (Opened& o : openEach()) {
    SCOPED_TRACE(o.what);
    const std::vector<std::string> shown = pagesOf(o.model->stream.source(), home);
    ASSERT_EQ(shown.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
      EXPECT_EQ(rowsThatDiffer(plain[i], shown[i]), "") << "picture " << i;
  }
}

TEST_F(ArchiveViewsTest, TheReportOfASessionIsTheSameBytes) {
  openLog(theLog());
  buildDayIndex(testLog());
  std::vector<Opened> opened = openEach();
  const std::uint32_t count = testLog().days.count;
  const auto third = FileOffset(theLog().size() / 3);
  bool acrossAJoin = false;
  // Days at the start, in the middle, at the end, and where the history's files join.
  for (const std::uint32_t day : {0u, count / 3, count / 2, 2 * count / 3, count - 1}) {
    SessionLoadState state;
    loadSessionsOfDay(testLog(), state, day, '0');
    ASSERT_GT(state.loadedCount, 80);
    // Every 20th session, and the one whose lines a join cuts.
    std::vector<std::size_t> picked;
    std::vector<std::string> want;
    for (std::size_t i = 0; i < std::size_t(state.loadedCount); ++i) {
      const SessionRecord& r = testLog().sessions[i];
      const bool cut = (r.startOffset <= third && third < r.endOffset) ||
                       (r.startOffset <= 2 * third && 2 * third < r.endOffset);
      if (i % 20 != 0 && !cut) continue;
      acrossAJoin = acrossAJoin || cut;
      picked.push_back(i);
      want.push_back(reportOf(testLog().stream, r));
    }
    for (Opened& o : opened) {
      SCOPED_TRACE(o.what + ", day " + std::to_string(day));
      SessionLoadState loaded;
      loadSessionsOfDay(*o.model, loaded, day, '0');
      ASSERT_EQ(loaded.loadedCount, state.loadedCount);
      for (std::size_t k = 0; k < picked.size(); ++k)
        EXPECT_EQ(reportOf(o.model->stream, o.model->sessions[picked[k]]), want[k])
            << "session " << picked[k];
    }
  }
  EXPECT_TRUE(acrossAJoin) << "no session lies across a join of the history";
}

TEST_F(ArchiveViewsTest, AReadErrorInsideAnArchiveIsNamedOnTheFrameAndTheNextKeyReadsAgain) {
  openLog(theLog());
  buildDayIndex(testLog());
  const FileOffset home = FileOffset(theLog().size() * 2 / 5);
  const std::vector<std::string> plain = pagesOf(testLog().stream.source(), home, {"Home"});
  for (const Compression format :
       {Compression::Gzip, Compression::Xz, Compression::Zstd, Compression::Bzip2}) {
    SCOPED_TRACE(formatName(format));
    const std::string archive = compress(format, theLog());
    writeFile("orvex.log", archive);
    LogModel model;
    ASSERT_TRUE(model.stream.open("orvex.log"));
    buildDayIndex(model);
    // Once, a fifth into the archive: the page at `home` is decoded again from before it.
    const FailingRead failing(off_t(archive.size() / 5), 1);
    const std::vector<std::string> shown = pagesOf(model.stream.source(), home, {"Home"});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(FailingRead::failed(), 1);
    EXPECT_EQ(rowOf(shown[0], kScreenRows - 1).substr(0, 33),
              utf8("\xC8") + "Read error: Input/output error");
    // The same page, read whole, and the frame whole again.
    EXPECT_EQ(rowsThatDiffer(plain[0], shown[1]), "");
  }
}

}  // namespace
}  // namespace kdw::test
