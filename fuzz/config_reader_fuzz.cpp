// Any bytes as kdw.cfg. The reader must take whatever is there, keep every
// text it sets to what a setting line can carry, and end the same way when
// the same file is read again over other settings. Then the settings go to
// work: a small log is indexed and loaded with the words just read, and every
// session's report and raw log are shown in the colours just read (an
// attribute of 0 or 10 cuts the report's lines, a short word matches
// everywhere).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/config_reader.h"
#include "fuzz_harness.h"
#include "log/day_index.h"
#include "log/keyword_set.h"
#include "log/log_stream.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "probed_view.h"
#include "views/color_scheme.h"
#include "views/log_view.h"
#include "views/report_view.h"

namespace {

using namespace kdw;
using kdw::fuzz::Probed;
using kdw::fuzz::require;
using kdw::fuzz::runViewer;

// A day with a call of each kind and a line for every word the painter and the report look for.
constexpr char kSampleLog[] =
    "21/12/26 00:47:30 [3,SYS] Stat: 5 mail, 39 files in queue\r\n"
    "21/12/26 01:14:56 [1,MDM] CLIP: 88998392568\r\n"
    "21/12/26 01:46:21 [1,MDM] Incoming call: CONNECT 33600/ARQ/V34/LAPM/V42BIS\r\n"
    "21/12/26 01:46:23 [1,EMS] Session with 2:5090/2451 River BBS\r\n"
    "21/12/26 01:46:23 [1,EMS] System: River BBS\r\n"
    "21/12/26 01:46:23 [1,EMS] Sysop: Oleg Smirnov\r\n"
    "21/12/26 01:46:23 [1,EMS] Mailer: Ferret 1.33/DOS\r\n"
    "21/12/26 01:46:23 [1,EMS] Phone: 7-840-844-9483\r\n"
    "21/12/26 01:46:23 [1,EMS] Time: Mon, 21 Dec 2026 01:46:23\r\n"
    "21/12/26 01:46:23 [1,EMS] Flags: XA,V42B,ZYX\r\n"
    "21/12/26 01:46:23 [1,EMS] Password protected\r\n"
    "21/12/26 01:46:24 [1,XFR] Freq: req ABOUT\r\n"
    "21/12/26 01:46:24 [1,XFR] Searching FILES\r\n"
    "21/12/26 01:46:25 [1,XFR] HR fileecho.tic 60222 bytes\r\n"
    "21/12/26 01:47:43 [1,XFR] RE 60222 bytes, 78 s, CPS 23\r\n"
    "21/12/26 01:47:44 [1,XFR] ZR nodediff.z45 91332 bytes\r\n"
    "21/12/26 01:48:18 [1,XFR] RE 91332 bytes, 34 s, CPS 181\r\n"
    "21/12/26 01:48:19 [1,XFR] HS 00ac3301.we1 380493 bytes\r\n"
    "21/12/26 01:50:43 [1,XFR] SE 380493 bytes, 144 s, CPS 79\r\n"
    "21/12/26 01:50:44 [1,XFR] ZS 00ac3302.we1 3 bytes\r\n"
    "21/12/26 01:50:45 [1,MDM] Carrier lost\r\n"
    "21/12/26 01:50:49 [1,EMS] Done, 2:5090/2451, 00:04:28, 2/1, 151554/380493\r\n"
    "21/12/26 02:57:42 [1,SYS] Execute: tosser.cmd -toss\r\n"
    "21/12/26 02:57:43 [1,SYS] REXX: hook.cmd\r\n"
    "21/12/26 02:57:44 [1,SYS] Event started\r\n"
    "21/12/26 05:47:48 [2,MDM] Outgoing call: CONNECT 9600/ARQ/V32/MNP5\r\n"
    "21/12/26 05:47:51 [2,EMS] Session with 2:5095/639 Old Station BBS\r\n"
    "21/12/26 05:56:49 [2,EMS] Done, 2:5095/639, 00:09:01, 1/1, 241904/273190\r\n"
    "21/12/26 10:38:25 [3,MDM] Modem reports: OK\r\n"
    "21/12/26 19:03:07 [3,MDM] Human call\r\n"
    "21/12/26 19:13:07 [4,MDM] Connect VOICE\r\n"
    "21/12/26 19:23:07 [5,MDM] Connect OTHER\r\n"
    "22/12/26 04:36:06 [1,SYS] Searching... outbound for mail\r\n";
// Enough sessions to reach every kind, few enough to keep the target fast.
constexpr std::int32_t kMaxSessionsShown = 8;

struct Snapshot {
  std::array<std::uint8_t, 31> colours{};
  std::array<std::string, kKeywordCount> keywords;
  std::optional<std::string> logFileName;
  std::uint16_t purgeAge = 0;

  bool operator==(const Snapshot&) const = default;
};

Snapshot takeSnapshot() {
  Snapshot s;
  for (std::size_t i = 0; i < kColorKeys.size(); ++i) s.colours[i] = colors().*kColorKeys[i].field;
  for (std::size_t i = 0; i < kKeywordCount; ++i) s.keywords[i] = keyword(Keyword(i));
  s.logFileName = settings().logFileName;
  s.purgeAge = settings().purgeAge;
  return s;
}

// Settings that no default has, so that a second read must set every one of them again.
void scribbleOverSettings() {
  for (const ColorKey& key : kColorKeys) colors().*key.field = std::uint8_t(~key.defaultValue);
  for (std::size_t i = 0; i < kKeywordCount; ++i) keywords().set(Keyword(i), "\x01scribbled");
  settings().logFileName = "scribbled";
  settings().purgeAge = 4321;
}

bool endsWith(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

void checkSettings() {
  for (std::size_t i = 0; i < kKeywordCount; ++i) {
    const char* text = keyword(Keyword(i));
    // An empty keyword would be found in every line.
    require(text[0] != '\0', "no keyword is empty");
    require(std::strpbrk(text, ";\"\n\r") == nullptr,
            "a keyword holds no comment mark, quote or line end");
  }
  if (settings().logFileName)
    require(settings().logFileName->find_first_of(";\n\r") == std::string::npos,
            "the log name holds no comment mark or line end");
}

// The log indexed and loaded with the words read, and each session's report
// and raw log painted in the colours read.
void viewSampleLog(MemoryConsole& screen) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kSampleLog);
  require(fuzz::FuzzHarness::writeFile("sample.log", bytes, sizeof kSampleLog - 1),
          "the sample log can be written");
  require(kdw::fuzz::fuzzLog().stream.open("sample.log"), "the sample log can be opened");
  buildDayIndex(kdw::fuzz::fuzzLog());
  Probed<LogView> logView;
  Probed<ReportView> reportView;
  int logOffset = 0;
  int reportOffset = 0;
  // One picture each shows the words and colours; the viewers' keys have a target of their own.
  const std::vector<KeyInfo> keys;
  for (std::uint32_t d = 0; d < kdw::fuzz::fuzzLog().days.count; ++d) {
    SessionLoadState state;
    loadSessions(kdw::fuzz::fuzzLog(), state, kdw::fuzz::fuzzLog().days[d].date, '0');
    for (std::int32_t i = 0; i < state.loadedCount && i < kMaxSessionsShown; ++i) {
      runViewer(screen, reportView, reportOffset, keys, 0, {false, nullptr},
                [&] { reportView.showSession(kdw::fuzz::fuzzLog(), std::uint16_t(i)); });
      const FileOffset home = kdw::fuzz::fuzzLog().sessions[std::size_t(i)].startOffset;
      require(home >= 0 && home <= FileOffset(sizeof kSampleLog - 1),
              "a session lies inside the log");
      runViewer(screen, logView, logOffset, keys, home, {true, bytes},
                [&] { logView.view(home, kdw::fuzz::fuzzLog().stream.get()); });
    }
  }
  kdw::fuzz::fuzzLog().stream.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzHarness harness;
  require(fuzz::FuzzHarness::writeFile("kdw.cfg", data, size), "kdw.cfg can be written");

  const bool known = readConfiguration("kdw.cfg");
  const std::string output = harness.screen().output();
  // Only an unknown key waits for a key, and it stops the reading there.
  require(harness.screen().keyWaits() == (known ? 0 : 1),
          "one key wait exactly when a key is unknown");
  if (!known) require(endsWith(output, "\" not found"), "an unknown key is named last");
  checkSettings();
  const Snapshot first = takeSnapshot();

  // The reader sets every default before it reads: a second read over other
  // settings ends with the same ones.
  scribbleOverSettings();
  require(readConfiguration("kdw.cfg") == known, "the same file gives the same result");
  require(takeSnapshot() == first, "the same file gives the same settings");
  require(harness.screen().output() == output + output, "the same file gives the same messages");
  if (known) viewSampleLog(harness.screen());
  return 0;
}
