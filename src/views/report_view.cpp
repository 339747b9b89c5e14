/*
 * Turns one session of the log into a coloured text report and shows it in the plain pager. The
 * session record supplies the heading fields; the file lists, efficiency bars and carrier notice
 * come from reading the session's log lines again for each section, since the report groups by
 * kind what the log holds in line order. Colours travel inside the text as an escape byte and an
 * attribute byte, which Pager::drawLine decodes. The report is written in full before the pager
 * opens on the same stream, which must stay open until the pager returns.
 */
#include "views/report_view.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "log/keyword_set.h"
#include "log/line_reader.h"
#include "views/color_scheme.h"
#include "views/work_file.h"

namespace kdw {
namespace {

// The report's scans read at most 254 bytes a line.
constexpr int kPlainLineBuffer = 256;
constexpr int kPlainLineRead = 255;
// A session's lines are read in blocks of this size: a realistic one in a read or two.
constexpr std::size_t kScanBlock = std::size_t{32} * 1024;

// The requested file's name stands this far from the start of its keyword.
constexpr std::size_t kRequestedNameOffset = 10;
constexpr char kScaleLine[] =
    "                                       0%         50%       100%      150%      200%"
    "      250%\n";
// Padded with blanks so that its colour fills the pager's 78 cells, not just the word.
constexpr char kEndLine[] =
    "<EOF>                                                                           ";
static_assert(sizeof kEndLine - 1 == 80);

// The efficiency bar: one block for every 5 %, its colour changing at 50, 100 and 150 %.
constexpr std::uint8_t kBlock = 219;
constexpr int kFullScaleBlocks = 50;
// From `block` on, counted from 0, the bar is drawn in `attribute`.
struct BarColour {
  int block;
  std::uint8_t attribute;
};
// The attributes go raw into the text, so 0 and 10 cannot be used: drawLine would take 0 as the
// end of the line, and 10 is a line feed.
constexpr BarColour kBarColours[] = {{0, 18}, {10, 26}, {20, 30}, {30, 28}};

class ReportWriter {
 public:
  ReportWriter(std::FILE* out, const LogStream& log, const SessionRecord& record)
      : out_(out), record_(record) {
    if (log.source()) log_.emplace(*log.source(), kScanBlock);
  }

  void write() {
    const ColorScheme& c = colors();
    const bool incoming = record_.kind == SessionKind::Incoming;
    escape(incoming ? c.CIncAttr : c.COutAttr);
    text(incoming ? "Incoming" : "Outgoing");
    text(" call ");
    field(record_.modemReport());
    text("\n");
    scan(&ReportWriter::passwordTests);
    // The password notice ends without a line feed, so this row may already be in its colour; the
    // base colour is set again here.
    escape(c.CLogAttr);
    text("Session with");
    escape(c.CLogREXXAttr);
    field(record_.sessionWith());
    text("\n");
    escape(c.CLogREXXAttr);
    field(record_.systemLine());
    text("\nUsing ");
    escape(c.CLogREXXAttr);
    field(record_.mailerLine());
    text("\n  \n");
    text("Session started at ");
    escape(c.CLogTimeAttr);
    field(record_.time());
    text("\n");
    text("       Session len ");
    escape(c.CLogTimeAttr);
    field(record_.length());
    text("\n \n");
    text("Files recived / sended ");
    escape(c.CLogREXXAttr);
    field(record_.files());
    text("\n");
    text("Bytes recived / sended ");
    escape(c.CLogREXXAttr);
    field(record_.bytes());
    text("\n  \n");
    text("Recived files: \n");
    scan(&ReportWriter::receivedTests);
    text("  \nRequested files: \n");
    scan(&ReportWriter::requestedTests);
    text("  \nSended files: \n");
    scan(&ReportWriter::sentTests);
    text("  \nTransfer effecienty: \n");
    scan(&ReportWriter::efficiencyTests);
    text(kScaleLine);
    scan(&ReportWriter::carrierTests);
    text("\n  \n");
    escape(c.CLogLostCarrierAttr);
    text(kEndLine);
  }

 private:
  void escape(std::uint8_t attribute) {
    std::fputc(kAttributeEscape, out_);
    std::fputc(attribute, out_);
  }
  void text(const char* s) { std::fputs(s, out_); }
  // A record's text field, never read past its end.
  void field(std::string_view f) { std::fwrite(f.data(), 1, f.size(), out_); }

  // Goes over the session's lines afresh and applies the tests to each.
  void scan(void (ReportWriter::*tests)(char* line)) {
    // Without a log source the report still gets its headings and the record's fields, but no
    // lists or bars.
    if (!log_) return;
    log_->seek(record_.startOffset);
    char line[kPlainLineBuffer];
    // The end is tested before each read: a line that starts before endOffset is still read, one
    // that starts at it is not.
    while (log_->position() < record_.endOffset && log_->read(line, kPlainLineRead))
      (this->*tests)(line);
  }

  void fromKeyword(char* line, Keyword k, std::uint8_t attribute) {
    if (const char* found = findKeyword(line, k)) {
      escape(attribute);
      text(found);
    }
  }

  void passwordTests(char* line) {
    if (findKeyword(line, Keyword::PassPr)) {
      escape(colors().CLogPassAttr);
      text("Password protected ");
    }
  }
  void receivedTests(char* line) {
    fromKeyword(line, Keyword::HR, colors().CLogHRecivedAttr);
    fromKeyword(line, Keyword::ZR, colors().CLogZRecivedAttr);
  }
  void requestedTests(char* line) {
    for (Keyword k : {Keyword::Searching, Keyword::AltSearch}) {
      const char* found = findKeyword(line, k);
      if (!found) continue;
      escape(colors().CLogRequestedAttr);
      // Nothing when the line ends before the name would start.
      if (strnlen(found, kRequestedNameOffset) == kRequestedNameOffset)
        text(found + kRequestedNameOffset);
    }
  }
  void sentTests(char* line) {
    fromKeyword(line, Keyword::HS, colors().CLogHSendedAttr);
    fromKeyword(line, Keyword::ZS, colors().CLogZSendedAttr);
  }
  void efficiencyTests(char* line) {
    efficiencyLine(line, Keyword::RE, colors().CLogHRecivedAttr);
    // Sees the line as the RE test cut it.
    efficiencyLine(line, Keyword::SE, colors().CLogHSendedAttr);
  }
  void carrierTests(char* line) {
    if (findKeyword(line, Keyword::CarrierLost)) {
      text("\n  \n");
      escape(colors().CLogLostCarrierAttr);
      text("Disconnect reason - CARRIER LOST!");
    }
  }

  void efficiencyLine(char* line, Keyword k, std::uint8_t attribute) {
    const char* found = findKeyword(line, k);
    if (!found) return;
    // The line end is cut off first, or it would land inside the padded column and break the row
    // before its bar.
    if (char* lf = std::strchr(line, '\n')) *lf = '\0';
    if (char* cr = std::strchr(line, '\r')) *cr = '\0';
    escape(attribute);
    char formatted[kPlainLineBuffer];
    // Padded or cut to 40 characters plus a space, so that every bar starts in the same column.
    std::snprintf(formatted, sizeof formatted, "%-40.40s ", found);
    text(formatted);
    // The value is looked for only in the 41 bytes written; without it, no bar.
    long value = 0;
    if (const char* cps = std::strstr(formatted, "CPS ")) value = std::strtol(cps + 4, nullptr, 10);
    // Limiting the value before multiplying also rules out overflow. 87 gives 87 * 20 / 100 = 17
    // blocks, 4 gives none, and anything above 250 gives 50.
    const int blocks = value < 0 ? 0 : value > 250 ? kFullScaleBlocks : int(value * 20 / 100);
    for (int b = 0; b < blocks; ++b) {
      // The colour changes just before its block: with 17 blocks, 0 to 9 get attribute 18 and 10
      // to 16 get 26.
      for (const BarColour& colour : kBarColours)
        if (colour.block == b) escape(colour.attribute);
      std::fputc(kBlock, out_);
    }
    text("\n");
  }

  // Owned by the caller; the writer never closes it.
  std::FILE* out_;
  const SessionRecord& record_;
  std::optional<LineReader> log_;  // the log, while it is open
};

}  // namespace

void writeSessionReport(std::FILE* out, const LogStream& log, const SessionRecord& record) {
  ReportWriter(out, log, record).write();
}

void ReportView::showSession(const LogModel& log, std::size_t index) {
  if (index >= log.sessions.size()) return;
  const WorkFile report(kReportFileName, WorkFile::AtClose::Removed);
  if (!report.stream()) return;
  writeSessionReport(report.stream(), log.stream, log.sessions[index]);
  // Returns only on Enter or Esc, so the work file outlives the paging and goes when `report`
  // leaves scope.
  view(0, report.stream());
}

}  // namespace kdw
