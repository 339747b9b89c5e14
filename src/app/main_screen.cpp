#include "app/main_screen.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "app/log_follower.h"
#include "app/selected_day.h"
#include "app/session_search.h"
#include "log/day_index.h"
#include "log/log_model.h"
#include "log/session_loader.h"
#include "screen/key_line_scope.h"
#include "screen/screen_window.h"
#include "views/analyzer_view.h"
#include "views/details_window.h"
#include "views/help_view.h"
#include "views/log_view.h"
#include "views/report_view.h"
#include "views/session_list_window.h"
#include "views/stats_view.h"

namespace kdw {
namespace {

class MainScreen {
 public:
  MainScreen(LogModel& log, std::time_t today) : log_(log), today_(today) {}

  int run(const CursorType& userCursor, bool follow) {
    const KeyLineScope keys(kMainScreenKeys);
    fullScreen_.open();
    details_.openDetails();
    day_.set(today_);
    loadFromTop();
    list_.setFollowMarker(follow);
    list_.openList();
    refreshDetails();
    if (follow) startFollowing();

    const int status = keyLoop();

    if (!listClosed_) list_.close();
    fullScreen_.close();
    VioSetCurType(&userCursor);
    log_.stream.close();
    return status;
  }

 private:
  int keyLoop() {
    for (;;) {
      list_.show();
      const int key = follower_.on() ? readKeyOrWake(follower_.wake()) : readKey();
      if (key == kWoken) {
        followLog();
        continue;
      }
      search_.afterKey();
      if (key == kKeyEsc) return 0;
      if (key == kPrefixCursorBlock) {
        cursorBlockKey(readKey());
      } else if (key == kPrefixFunction) {
        // A function key is read whole, also on a day without sessions.
        const int code = readKey();
        if (code == scan::F2) {
          // The statistics open on any day, one without sessions too.
          statsView_.showStatistics(log_, day_.text, filter_);
        } else if (hasSessions() && code == scan::F9) {
          if (!rebuild()) return 1;
        } else if (hasSessions()) {
          functionKey(code);
        }
      } else if (key == kKeyEnter) {
        if (hasSessions()) enterKey();
      } else if (key >= '0' && key <= '9') {
        filter_ = char(key);
        reload();
      } else if (key == 'F') {
        toggleFollowing();
      } else {
        search_.key(key);
      }
      refreshDetails();
    }
  }

  bool hasSessions() const { return list_.hasSessions(); }

  void cursorBlockKey(int code) {
    switch (code) {
      case scan::Up: list_.lineUp(); break;
      case scan::Down: list_.lineDown(); break;
      case scan::PgUp: list_.pageUp(); break;
      case scan::PgDn: list_.pageDown(); break;
      case scan::Left:
        day_.step(-1);
        reload();
        break;
      case scan::Right:
        if (day_.value < today_) {
          day_.step(1);
          reload();
        }
        break;
      default: break;
    }
  }

  // F1, F3 and F4 open the viewers over the screen; each gives it back when closed.
  void functionKey(int code) {
    switch (code) {
      case scan::F1: helpView_.showHelp(); break;
      case scan::F3: viewLogAtSession(); break;
      case scan::F4: analyzerView_.showAnalysis(); break;
      default: break;
    }
  }

  // The report for a call; the raw log for every other kind of session.
  void enterKey() {
    const SessionRecord* session = list_.sessionUnderBar();
    if (!session) return;
    if (session->kind == SessionKind::Incoming || session->kind == SessionKind::Outgoing)
      reportView_.showSession(log_, std::size_t(list_.sessionUnderCursor()));
    else
      viewLogAtSession();
  }

  void viewLogAtSession() {
    if (const SessionRecord* session = list_.sessionUnderBar())
      logView_.view(session->startOffset, log_.stream.source());
  }

  // The sessions of the selected day and line, with the bar on the first of them.
  void loadFromTop() { list_.load(day_.text, filter_); }

  void reload() {
    loadFromTop();
    list_.drawList();
  }

  // The index taken again, with what the mailer appended since. False when the log holds no day.
  bool rebuild() {
    // Only a followed log is taken by its name again after a rotation.
    if (follower_.on()) log_.stream.reopenIfReplaced();
    list_.close();
    refreshDayIndex(log_);
    if (log_.days.count == 0) {
      listClosed_ = true;
      return false;
    }
    loadFromTop();
    list_.openList();
    return true;
  }

  void startFollowing() {
    follower_.start();
    followLog();
  }

  void toggleFollowing() {
    if (follower_.on())
      follower_.stop();
    else
      follower_.start();
    list_.setFollowMarker(follower_.on());
    list_.drawBottomBorder();
    if (follower_.on()) followLog();
  }

  // What the log gained is taken in. A list watched with the bar on its last call (or on none)
  // follows the newest call; another list of the start day or the day before, where a call over
  // midnight ends, is drawn again with the bar on its session. A replaced log is shown afresh.
  void followLog() {
    const LogFollower::Change change = follower_.takeIn();
    if (change == LogFollower::Change::None) return;
    const bool onLast =
        !list_.hasSessions() || list_.sessionUnderCursor() == list_.loadedCount() - 1;
    const bool dayBefore = std::string_view(day_.text) == startDay(-1).text;
    // The day before is watched only where the list went to show a call that ended there after
    // midnight; another day looked at stays as it is.
    const bool watched = onLast && (day_.value == today_ || (dayBefore && showsCallOverMidnight()));
    const bool recent = day_.value == today_ || dayBefore;
    moveStartDayOn();
    if (watched) {
      showNewestCall();
    } else if (recent || change == LogFollower::Change::Replaced) {
      reloadKeepingBar(change == LogFollower::Change::Replaced);
    } else {
      return;
    }
    refreshDetails();
  }

  // The start day moved by `days` calendar days.
  SelectedDay startDay(int days = 0) const {
    SelectedDay day;
    day.set(today_);
    day.step(days);
    return day;
  }

  // Past midnight the mailer logs the next date, which Right could never reach from a start day
  // fixed at start-up: the start day moves on to it once the first session of that date begins,
  // not on its first line of any kind.
  void moveStartDayOn() {
    const SelectedDay next = startDay(1);
    const std::uint32_t found = log_.days.find(next.text);
    if (found < log_.days.count && scanDaySoFar(log_, found, '0').begun) today_ = next.value;
  }

  // Whether the list's last session ended after the start day's lines began.
  bool showsCallOverMidnight() const {
    const std::uint32_t now = log_.days.find(startDay().text);
    const SessionRecord* last =
        list_.hasSessions() ? &log_.sessions[std::size_t(list_.loadedCount() - 1)] : nullptr;
    return now < log_.days.count && last && last->endOffset > log_.days[now].offset;
  }

  // The day of the call that ended last, with the bar on it: the start day's, or a call of the
  // day before that ended after the start day's lines began, over midnight.
  void showNewestCall() {
    const DayTable& days = log_.days;
    const std::uint32_t now = days.find(startDay().text);
    const std::uint32_t before = days.find(startDay(-1).text);
    const DaySoFar today = scanDaySoFar(log_, now, filter_);
    const DaySoFar yesterday = scanDaySoFar(log_, before, filter_);
    const bool overMidnight = now < days.count && yesterday.lastEnd > days[now].offset &&
                              yesterday.lastEnd > today.lastEnd;
    day_.set(today_);
    if (overMidnight) day_.step(-1);
    loadFromTop();
    if (list_.hasSessions()) {
      const std::int32_t newest = list_.loadedCount() - 1;
      list_.placeBar(newest, newest);
    }
    list_.drawList();
  }

  // The bar stays on its session, or goes to the newest one when it was on the last or on none.
  // After a replace it goes to the newest: the session it stood on was the old file's.
  void reloadKeepingBar(bool replaced) {
    const std::int32_t index = list_.sessionUnderCursor();
    const bool onLast = !list_.hasSessions() || index == list_.loadedCount() - 1;
    const std::int32_t row = list_.barRow();
    loadFromTop();
    const std::int32_t newest = list_.loadedCount() - 1;
    if (replaced)
      list_.placeBar(newest, newest);
    else if (onLast)
      list_.placeBar(newest, row + std::max(0, newest - index));
    else
      list_.placeBar(index, row);
    list_.drawList();
  }

  void refreshDetails() {
    if (list_.sessionUnderBar())
      details_.showDetails(std::size_t(list_.sessionUnderCursor()));
    else
      details_.clearDetails();
  }

  LogModel& log_;
  std::time_t today_;  // the start day: Right goes no further; follow mode moves it on
  SelectedDay day_;
  char filter_ = '0';  // '0' for all lines, or the one modem line '1' to '9' whose sessions show
  bool listClosed_ = false;
  // Built in this order and destroyed in the reverse order.
  ScreenWindow fullScreen_;
  static constexpr Rect kListPane{Column(0), Row(0), Column(79), Row(14)};
  SessionListWindow list_{kListPane, log_.sessions,
                          [this](SessionLoadState& state, const char* date, char filter) {
                            loadSessions(log_, state, date, filter);
                          }};
  DetailsWindow details_{Rect{Column(0), Row(15), Column(79), Row(24)}, log_.sessions};
  LogView logView_;
  ReportView reportView_;
  AnalyzerView analyzerView_;
  HelpView helpView_;
  SessionSearch search_{log_, day_, list_, today_, filter_, kListPane};
  LogFollower follower_{log_};
  StatsView statsView_;
};

}  // namespace

int runMainScreen(LogModel& log, const CursorType& userCursor, std::time_t today, bool follow) {
  if (!console().enterFullScreen()) {
    VioSetCurType(&userCursor);
    log.stream.close();
    return 1;
  }
  int status;
  {
    MainScreen screen(log, today);
    status = screen.run(userCursor, follow);
  }
  console().leaveFullScreen();
  return status;
}

}  // namespace kdw
