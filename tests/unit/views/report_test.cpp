// The session report: its bytes, built from a record and the session's log
// lines, and its work file, shown and deleted.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "log/log_stream.h"
#include "log/session_table.h"
#include "support/fixture.h"
#include "support/screen_text.h"
#include "views/color_scheme.h"
#include "views/report_view.h"

namespace kdw::test {
namespace {

// Tests the session report in two stages. ReportTest collects log lines in log_, opens them as the
// test log and writes the report of a hand-made record into memory, where it can be compared byte
// for byte; the offsets returned by add mark which lines belong to the session. ShowSessionTest
// puts such a record into the session table and runs ReportView, which writes shortorx.log, shows
// it and removes it. The log has to be opened after the last add, because the report reads the
// opened stream and not log_.
std::string logLine(const std::string& message) {
  return "22/12/26 10:11:12 [1,ABC] " + message + "\r\n";
}

// An escape is two bytes, 0x1B and the raw attribute, and takes no cell on the screen.
std::string esc(std::uint8_t attribute) { return std::string("\x1b") + char(attribute); }

// Pads or cuts the text to 40 characters and adds a space, so the result is 41 bytes whatever the
// input and the bars of all transfers start in the same column.
std::string efficiencyText(const std::string& fromKeyword) {
  char out[64];
  std::snprintf(out, sizeof out, "%-40.40s ", fromKeyword.c_str());
  return out;
}

const std::string kBlocks10(10, '\xDB');
// The gaps are counted from the end of the label before: "0%" ends at 41 and nine spaces put "50%"
// at 50; that ends at 53 and seven spaces put "100%" at 60.
const std::string kScale = std::string(39, ' ') + "0%" + std::string(9, ' ') + "50%" +
                           std::string(7, ' ') + "100%" + std::string(6, ' ') + "150%" +
                           std::string(6, ' ') + "200%" + std::string(6, ' ') + "250%\n";

class ReportTest : public KdwTest {
 protected:
  void SetUp() override {
    KdwTest::SetUp();
    // Each colour a letter of its own, so that every escape in the report says which it is.
    char value = 'A';
    // The letters start at 65, above the fixed bar colours 18, 26, 28 and 30, so a bar's escape
    // cannot be taken for one of the scheme's.
    for (const ColorKey& key : kColorKeys) colors().*key.field = std::uint8_t(value++);
  }

  // Appends lines to the log being built; returns the offset after them.
  FileOffset add(const std::string& message) {
    // The offset is that of the next line, so a session that starts at the returned value leaves
    // out the line just added, and one that ends there includes it.
    log_ += logLine(message);
    return FileOffset(log_.size());
  }

  // The text fields are filled by strcpy, so each literal must fit its field together with the
  // terminating null. sessionWith begins with a space because the report prints it straight after
  // "Session with".
  static SessionFields record(SessionKind kind, FileOffset start, FileOffset end) {
    SessionFields r;
    r.kind = kind;
    std::strcpy(r.modemReport, "CONNECT 33600/ARQ/V34");
    std::strcpy(r.sessionWith, " 2:5020/1 (Test Station)");
    std::strcpy(r.systemLine, "Test Station, Moscow");
    std::strcpy(r.mailerLine, "Orvex/2 1.10");
    std::strcpy(r.time, "10:11:12");
    std::strcpy(r.length, "00:02:03");
    std::strcpy(r.files, "3/2");
    std::strcpy(r.bytes, "12345/678");
    r.startOffset = start;
    r.endOffset = end;
    return r;
  }

  std::string report(const SessionFields& r) {
    SessionStore stored;
    stored.add(r);
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&bytes, &length);
    writeSessionReport(out, testLog().stream, stored[0]);
    // open_memstream sets bytes and length reliably only after a flush or close, so the stream is
    // closed before they are read. The buffer then belongs to the caller and is freed once it has
    // been copied.
    std::fclose(out);
    std::string text(bytes, length);
    std::free(bytes);
    return text;
  }

  // The passwords argument goes between the call line and "Session with", and is empty for a
  // session without password lines.
  std::string header(const char* kindText, std::uint8_t kindAttr, const std::string& passwords) {
    const ColorScheme& c = colors();
    return esc(kindAttr) + kindText + " call CONNECT 33600/ARQ/V34\n" + passwords +
           esc(c.CLogAttr) + "Session with" + esc(c.CLogREXXAttr) + " 2:5020/1 (Test Station)\n" +
           esc(c.CLogREXXAttr) + "Test Station, Moscow\nUsing " + esc(c.CLogREXXAttr) +
           "Orvex/2 1.10\n  \nSession started at " + esc(c.CLogTimeAttr) + "10:11:12\n" +
           "       Session len " + esc(c.CLogTimeAttr) + "00:02:03\n \n" +
           "Files recived / sended " + esc(c.CLogREXXAttr) + "3/2\n" + "Bytes recived / sended " +
           esc(c.CLogREXXAttr) + "12345/678\n  \n";
  }
  std::string ending() const {
    // With its 75 spaces the last line is 80 characters, wider than the 78 cells of the window, so
    // its colour fills the row. No line feed follows it.
    return "\n  \n" + esc(colors().CLogLostCarrierAttr) + "<EOF>" + std::string(75, ' ');
  }

  std::string log_;
};

// Bars start at index 41 and a block stands for 5 CPS. The mark for 50 therefore falls at 41 + 10
// = 51, under the middle of "50%", which covers 50 to 52.
TEST_F(ReportTest, ScaleLineLabelsStandAboveTheirBlocks) {
  for (auto [label, position] :
       {std::pair{"0%", 39}, {"50%", 50}, {"100%", 60}, {"150%", 70}, {"200%", 80}, {"250%", 90}})
    EXPECT_EQ(kScale.find(label), std::size_t(position)) << label;
}

TEST_F(ReportTest, SessionReportByteForByte) {
  // This line and "ZS after.arj" lie outside the two offsets and must leave no trace in the
  // report.
  add("HR before.zip");
  const FileOffset start = add("Incoming call: CONNECT 33600");
  // Each password line adds only its keyword, without a line feed, so two of them run on into
  // "Session with" on the same row.
  add("Password protected session");
  add("Password protected again");
  // A line with two keywords is listed once for each, from the keyword to the line's end: first
  // whole, then as "ZR mixed".
  add("HR file1.zip; ZR mixed");
  add("Searching FILES.LST");
  // A request is printed from ten bytes past the start of its keyword. "Searching FILES.LST" gives
  // "FILES.LST", this line gives ".ZIP", and "Freq: A", nine bytes with its line end, gives its
  // colour alone.
  add("Freq: ABCD.ZIP");
  add("Freq: A");
  add("HS out.pkt");
  add("ZS big.arj");
  // Read in two pieces of at most 254 bytes; the keyword is in the second.
  add(std::string(240, 'x') + " HS late.zip");
  add("RE file1.zip CPS 100");
  add("SE out.pkt CPS 250");
  add("Carrier lost");
  const FileOffset end = add("Done, 2:5020/1");
  add("ZS after.arj");
  openLog(log_);

  const ColorScheme& c = colors();
  // The report goes by section, not by time: a line appears under the heading its keyword belongs
  // to, and log order holds only within a section. "Done" is inside the session but adds nothing.
  const std::string expected =
      header("Incoming", c.CIncAttr,
             esc(c.CLogPassAttr) + "Password protected " + esc(c.CLogPassAttr) +
                 "Password protected ") +
      "Recived files: \n" + esc(c.CLogHRecivedAttr) + "HR file1.zip; ZR mixed\r\n" +
      esc(c.CLogZRecivedAttr) + "ZR mixed\r\n" + "  \nRequested files: \n" +
      esc(c.CLogRequestedAttr) + "FILES.LST\r\n" + esc(c.CLogRequestedAttr) + ".ZIP\r\n" +
      esc(c.CLogRequestedAttr) + "  \nSended files: \n" + esc(c.CLogHSendedAttr) +
      "HS out.pkt\r\n" + esc(c.CLogZSendedAttr) + "ZS big.arj\r\n" + esc(c.CLogHSendedAttr) +
      "HS late.zip\r\n" + "  \nTransfer effecienty: \n" + esc(c.CLogHRecivedAttr) +
      efficiencyText("RE file1.zip CPS 100") + esc(18) + kBlocks10 + esc(26) + kBlocks10 + "\n" +
      esc(c.CLogHSendedAttr) + efficiencyText("SE out.pkt CPS 250") + esc(18) + kBlocks10 +
      esc(26) + kBlocks10 + esc(30) + kBlocks10 + esc(28) + kBlocks10 + kBlocks10 + "\n" + kScale +
      "\n  \n" + esc(c.CLogLostCarrierAttr) + "Disconnect reason - CARRIER LOST!" + ending();
  EXPECT_EQ(report(record(SessionKind::Incoming, start, end)), expected);
}

TEST_F(ReportTest, SessionWithoutLinesHasOnlyItsFrame) {
  const FileOffset start = add("Outgoing call: 2:5020/1");
  const FileOffset end = add("Carrier lost");
  openLog(log_);
  const std::string empty = header("Outgoing", colors().COutAttr, "") + "Recived files: \n" +
                            "  \nRequested files: \n" + "  \nSended files: \n" +
                            "  \nTransfer effecienty: \n" + kScale + ending();
  EXPECT_EQ(report(record(SessionKind::Outgoing, end, end)), empty) << "end at start";
  // A Human session gets the word and colour of an outgoing one, so the same expected text serves.
  // An end before the start counts as no lines at all.
  EXPECT_EQ(report(record(SessionKind::Human, end, start)), empty) << "end before start";
  // Now the range holds the carrier-lost line, and the disconnect reason before the ending is the
  // only addition.
  EXPECT_EQ(report(record(SessionKind::Outgoing, start, end)),
            header("Outgoing", colors().COutAttr, "") + "Recived files: \n" +
                "  \nRequested files: \n" + "  \nSended files: \n" + "  \nTransfer effecienty: \n" +
                kScale + "\n  \n" + esc(colors().CLogLostCarrierAttr) +
                "Disconnect reason - CARRIER LOST!" + ending())
      << "a carrier-lost line";
}

// The bar has CPS / 5 blocks, rounded down and at most 50: 4 gives none, 7 gives one, and 300
// gives 50 rather than 60. A negative or absent number gives no bar.
TEST_F(ReportTest, EfficiencyBars) {
  const std::string b1 = esc(18) + "\xDB";
  const std::string b20 = esc(18) + kBlocks10 + esc(26) + kBlocks10;
  // The colour changes after blocks 10, 20 and 30 and then stays, so the last twenty blocks share
  // one escape. A short bar has no escapes for the colours it does not reach.
  const std::string b50 = b20 + esc(30) + kBlocks10 + esc(28) + kBlocks10 + kBlocks10;
  const std::string re = esc(colors().CLogHRecivedAttr);
  const std::string se = esc(colors().CLogHSendedAttr);
  struct Case {
    std::string message;
    std::string section;
  };
  // "RE " and 37 letters use up the 40 characters that are printed, so the CPS that follows is not
  // looked at and no bar is drawn.
  const std::string far = "RE " + std::string(37, 'y') + " CPS 100";
  const Case cases[] = {
      {"RE a.zip CPS 0", re + efficiencyText("RE a.zip CPS 0") + "\n"},
      {"RE a.zip CPS 4", re + efficiencyText("RE a.zip CPS 4") + "\n"},
      {"RE a.zip CPS 5", re + efficiencyText("RE a.zip CPS 5") + b1 + "\n"},
      {"RE a.zip CPS 100", re + efficiencyText("RE a.zip CPS 100") + b20 + "\n"},
      {"RE a.zip CPS 250", re + efficiencyText("RE a.zip CPS 250") + b50 + "\n"},
      {"RE a.zip CPS 300", re + efficiencyText("RE a.zip CPS 300") + b50 + "\n"},
      {"RE a.zip CPS -5", re + efficiencyText("RE a.zip CPS -5") + "\n"},
      {"RE a.zip CPS   7%", re + efficiencyText("RE a.zip CPS   7%") + b1 + "\n"},
      {"RE a.zip 1234 bytes", re + efficiencyText("RE a.zip 1234 bytes") + "\n"},
      {far, re + efficiencyText(far) + "\n"},
      {"RE 1 CPS 20 SE 2 CPS 40",
       re + efficiencyText("RE 1 CPS 20 SE 2 CPS 40") + esc(18) + std::string(4, '\xDB') + "\n" +
           se + efficiencyText("SE 2 CPS 40") + esc(18) + std::string(8, '\xDB') + "\n"},
  };
  for (const Case& c : cases) {
    // Starting afresh keeps each case to a single line, which the range from 0 to end then covers.
    log_.clear();
    const FileOffset end = add(c.message);
    openLog(log_);
    const std::string text = report(record(SessionKind::Incoming, 0, end));
    const std::size_t from = text.find("Transfer effecienty: \n");
    const std::size_t to = text.find(kScale);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // 22 is the length of the heading with its line feed. Without this check a scale found too
    // early would make the unsigned length below wrap round to a huge number.
    ASSERT_LE(from + 22, to);
    EXPECT_EQ(text.substr(from + 22, to - from - 22), c.section) << c.message;
  }
}

class ShowSessionTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    const FileOffset start = add("Incoming call: CONNECT 33600");
    add("Password protected session");
    const FileOffset end = add("Carrier lost");
    openLog(log_);
    // This is the table's one record, so 0 is the valid index and 1 the first beyond the end.
    testLog().sessions.push_back(record(SessionKind::Incoming, start, end));
  }
};

TEST_F(ShowSessionTest, ShowsTheReportAndDeletesItsFile) {
  std::string row1, attrs1, row2, lastRow, lastAttrs;
  bool fileThere = false;
  // The file is looked for while the report is on the screen, since it is gone by the time
  // showSession returns.
  screen().whenReached([&] {
    row1 = rowText(screen(), 1, 1, 78);
    attrs1 = rowAttrs(screen(), 1, 1, 78);
    row2 = rowText(screen(), 2, 1, 78);
    fileThere = std::filesystem::is_regular_file("shortorx.log");
  });
  screen().typeKeys({"C-PgDn", "Up"});
  // The last line has no line feed, so Up from the end brings the two last lines.
  screen().whenReached([&] {
    lastRow = rowText(screen(), 2, 1, 78);
    lastAttrs = rowAttrs(screen(), 2, 1, 78);
  });
  ReportView v;
  v.showSession(testLog(), 0);

  const std::string first = "Incoming call CONNECT 33600/ARQ/V34";
  EXPECT_EQ(row1, first + std::string(78 - first.size(), ' '));
  EXPECT_EQ(attrs1, attrs(colors().CIncAttr, int(first.size())) +
                        attrs(colors().CLogAttr, int(78 - first.size())));
  const std::string second = "Password protected Session with 2:5020/1 (Test Station)";
  EXPECT_EQ(row2, second + std::string(78 - second.size(), ' '));
  EXPECT_EQ(lastRow, "<EOF>" + std::string(73, ' '));
  EXPECT_EQ(lastAttrs, attrs(colors().CLogLostCarrierAttr, 78));
  EXPECT_TRUE(fileThere);
  // symlink_status does not follow links, so even a dangling link left at that name would be
  // noticed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("shortorx.log")));
}

// A name that is already a link, a second name of a file or a directory must be refused: nothing
// is drawn, the key stays in the queue, and both the victim and the entry at the name remain.
TEST_F(ShowSessionTest, NothingIsShownWhenTheWorkFileNameIsTaken) {
  struct Case {
    const char* what;
    void (*make)();
  };
  const Case cases[] = {
      {"a symbolic link", [] { ASSERT_EQ(symlink("victim", "shortorx.log"), 0); }},
      {"a dangling symbolic link", [] { ASSERT_EQ(symlink("nowhere", "shortorx.log"), 0); }},
      {"a second name of another file", [] { ASSERT_EQ(link("victim", "shortorx.log"), 0); }},
      {"a directory", [] { std::filesystem::create_directory("shortorx.log"); }},
  };
  for (const Case& c : cases) {
    // The victim is written before make runs, because a hard link needs an existing file to point
    // to.
    writeFile("victim", "the user's own bytes\n");
    c.make();
    screen().typeKeys({"Down"});
    const std::size_t shows = screen().showCount();
    ReportView v;
    v.showSession(testLog(), 0);
    EXPECT_EQ(screen().showCount(), shows) << c.what;
    EXPECT_EQ(screen().keysLeft(), 1u) << c.what;
    EXPECT_EQ(readFile("victim"), "the user's own bytes\n") << c.what;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status("shortorx.log"))) << c.what;
    std::filesystem::remove_all("shortorx.log");
    std::filesystem::remove("victim");
    // The refused view left Down in the queue; it is taken out so that the next case again counts
    // one key.
    screen().readKeyboard();
  }
}

TEST_F(ShowSessionTest, StaleReportFileIsEmptiedAndAnIndexBeyondTheTableShowsNothing) {
  // A plain file with one name does not block the report, unlike the entries of the previous test:
  // its contents give way to the new report and the file is removed afterwards.
  writeFile("shortorx.log", std::string(5000, 'z'));
  std::string row1;
  screen().whenReached([&] { row1 = rowText(screen(), 1, 1, 8); });
  ReportView v;
  v.showSession(testLog(), 0);
  EXPECT_EQ(row1, "Incoming");
  EXPECT_FALSE(std::filesystem::exists("shortorx.log"));

  const std::size_t shows = screen().showCount();
  v.showSession(testLog(), 1);
  EXPECT_EQ(screen().showCount(), shows);
}

}  // namespace
}  // namespace kdw::test
