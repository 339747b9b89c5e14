// Any bytes as the log, behind a small header that chooses the viewer and the
// keys: the raw log painter (LogView) or the plain painter (ReportView) paging
// through the log, or the report and the raw log opened at every session of
// every day, as Enter and F3 open them. The first opening is scrolled sideways
// by the header's number of Right presses. Before every key the frame must be
// whole, the bar's thumb where the top line is, and the screen shown as drawn;
// after every viewer the screen under it must be back.
//
// Header: byte 0 the number of Right presses (0 to 255), byte 1 the viewer
// (byte % 3: raw log, plain, sessions), byte 2 the line filter ('0' + byte % 10),
// byte 3 the number of keys after the Right presses (byte % 9), bytes 4 to 11
// the keys (each byte % the size of the key table). The log follows; a short
// input has a shorter header and an empty log.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "log/day_index.h"
#include "log/log_source.h"
#include "log/log_stream.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "probed_view.h"
#include "views/log_view.h"
#include "views/report_view.h"

namespace {

using namespace kdw;
using kdw::fuzz::Probed;
using kdw::fuzz::require;
using kdw::fuzz::runViewer;

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxKeys = 8;
// A bound on the sessions shown for one input, so that a log of many short
// sessions still runs fast enough to fuzz.
constexpr int kMaxSessionsShown = 24;

enum class Viewer { RawLog, Plain, Sessions };

constexpr KeyInfo kRight{kPrefixCursorBlock, scan::Right};
constexpr KeyInfo kKeys[] = {
    {kPrefixCursorBlock, scan::Down},
    {kPrefixCursorBlock, scan::Up},
    {kPrefixCursorBlock, scan::PgDn},
    {kPrefixCursorBlock, scan::PgUp},
    {kPrefixCursorBlock, scan::Home},
    {kPrefixCursorBlock, scan::Left},
    kRight,
    {kPrefixCursorBlock, scan::CtrlPgDn},
    {kPrefixCursorBlock, scan::CtrlPgUp},
    {kPrefixFunction, scan::F1},  // a function key only repaints
    {kPrefixCursorBlock, 0x99},   // a cursor-block code without a meaning
    {'x', 0},                     // a plain key
    {kKeyEnter, 28},
};

struct Input {
  int rightPresses = 0;
  Viewer viewer = Viewer::RawLog;
  char filter = '0';
  std::vector<KeyInfo> keys;  // after the Right presses; ends at the first Enter
  const std::uint8_t* log = nullptr;
  std::size_t logSize = 0;
};

Input parse(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[kHeaderSize] = {};
  std::memcpy(header, data, std::min(size, kHeaderSize));
  Input in;
  in.rightPresses = header[0];
  in.viewer = Viewer(header[1] % 3);
  in.filter = char('0' + header[2] % 10);
  const std::size_t count = header[3] % (kMaxKeys + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const KeyInfo key = kKeys[header[4 + i] % std::size(kKeys)];
    in.keys.push_back(key);
    // The viewer returns on Enter: keys after it would be left for the next one.
    if (key.charCode == kKeyEnter) break;
  }
  if (size > kHeaderSize) {
    in.log = data + kHeaderSize;
    in.logSize = size - kHeaderSize;
  }
  return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzHarness harness;
  const Input in = parse(data, size);
  require(fuzz::FuzzHarness::writeFile("viewed.log", in.log, in.logSize), "the log can be written");
  require(kdw::fuzz::fuzzLog().stream.open("viewed.log"), "the log can be opened");
  // Bytes that happen to be an archive open as one: no stdio stream then, and the viewers
  // page through the log's source, as the main screen's do.
  std::FILE* log = kdw::fuzz::fuzzLog().stream.get();
  LogSource* source = kdw::fuzz::fuzzLog().stream.source();
  const FileOffset logSize = FileOffset(in.logSize);
  const auto checkLogStream = [&] {
    if (!log) return;
    const FileOffset at = ftello(log);
    require(at >= 0 && at <= logSize, "the viewer leaves the log inside the file");
  };
  const auto viewLog = [&](auto& viewer, FileOffset home) {
    if (log)
      viewer.view(home, log);
    else
      viewer.view(home, source);
  };

  // The sideways scroll comes from Right presses, as a user makes it, at the
  // first opening of each viewer; later openings keep it.
  std::vector<KeyInfo> firstKeys(std::size_t(in.rightPresses), kRight);
  firstKeys.insert(firstKeys.end(), in.keys.begin(), in.keys.end());
  Probed<LogView> logView;
  Probed<ReportView> reportView;
  int logOffset = 0;
  int reportOffset = 0;

  if (in.viewer == Viewer::RawLog) {
    runViewer(harness.screen(), logView, logOffset, firstKeys, 0, {true, in.log},
              [&] { viewLog(logView, 0); });
    checkLogStream();
    return 0;
  }
  if (in.viewer == Viewer::Plain) {
    runViewer(harness.screen(), reportView, reportOffset, firstKeys, 0, {false, in.log},
              [&] { viewLog(reportView, 0); });
    checkLogStream();
    return 0;
  }

  buildDayIndex(kdw::fuzz::fuzzLog());
  int shown = 0;
  std::set<std::string> dates;
  for (std::uint32_t d = 0; d < kdw::fuzz::fuzzLog().days.count && shown < kMaxSessionsShown; ++d) {
    const std::string date = kdw::fuzz::fuzzLog().days[d].date;
    if (!dates.insert(date).second) continue;  // the loader finds only a date's first day
    SessionLoadState state;
    loadSessions(kdw::fuzz::fuzzLog(), state, date.c_str(), in.filter);
    for (std::int32_t i = 0; i < state.loadedCount && shown < kMaxSessionsShown; ++i, ++shown) {
      const std::vector<KeyInfo>& keys = shown == 0 ? firstKeys : in.keys;
      runViewer(harness.screen(), reportView, reportOffset, keys, 0, {false, nullptr},
                [&] { reportView.showSession(kdw::fuzz::fuzzLog(), std::uint16_t(i)); });
      require(::access(kReportFileName, F_OK) != 0, "the report's work file is gone after it");
      const FileOffset home = kdw::fuzz::fuzzLog().sessions[std::size_t(i)].startOffset;
      runViewer(harness.screen(), logView, logOffset, keys, home, {true, in.log},
                [&] { viewLog(logView, home); });
      checkLogStream();
    }
  }
  return 0;
}
