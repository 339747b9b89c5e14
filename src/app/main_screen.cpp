#include "app/main_screen.h"

#include <algorithm>
#include <cstdint>

#include "app/log_follower.h"
#include "app/selected_day.h"
#include "app/session_search.h"
#include "log/day_index.h"
#include "log/log_stream.h"
#include "log/session_table.h"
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
  explicit MainScreen(std::time_t today) : today_(today) {}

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
    closeLogStream();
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
          statsView_.showStatistics(day_.text, lineFilter());
        } else if (hasSessions() && code == scan::F9) {
          if (!rebuild()) return 1;
        } else if (hasSessions()) {
          functionKey(code);
        }
      } else if (key == kKeyEnter) {
        if (hasSessions()) enterKey();
      } else if (key >= '0' && key <= '9') {
        lineFilter() = char(key);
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
      reportView_.showSession(std::size_t(list_.sessionUnderCursor()));
    else
      viewLogAtSession();
  }

  void viewLogAtSession() {
    if (const SessionRecord* session = list_.sessionUnderBar())
      logView_.view(session->startOffset, logStream());
  }

  // The sessions of the selected day and line, with the bar on the first of them.
  void loadFromTop() { list_.load(day_.text, lineFilter(), dayTable()); }

  void reload() {
    loadFromTop();
    list_.drawList();
  }

  // The index taken again, with what the mailer appended since. False when the log holds no day.
  bool rebuild() {
    // Only a followed log is taken by its name again after a rotation.
    if (follower_.on()) reopenLogStreamIfReplaced();
    list_.close();
    refreshDayIndex();
    if (dayCount() == 0) {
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

  // What the log gained is taken in; the list shows it when it shows the start day (or the log
  // was replaced, which leaves the loaded sessions pointing into another file).
  void followLog() {
    const LogFollower::Change change = follower_.takeIn();
    if (change == LogFollower::Change::None) return;
    if (startDayMovedOn()) return;
    if (change == LogFollower::Change::Grew && day_.value != today_) return;
    reloadKeepingBar(change == LogFollower::Change::Replaced);
    refreshDetails();
  }

  // Past midnight the mailer logs the next date, which Right could never reach from a start
  // day fixed at start-up: the start day moves on to it. A list watched with the bar on its
  // last call (or on no call) goes along, with the bar on the new day's newest call. True when
  // the list was drawn anew.
  bool startDayMovedOn() {
    if (dayCount() == 0) return false;
    SelectedDay next;
    next.set(today_);
    next.step(1);
    if (fieldText(dayTable().record(dayCount() - 1).date) != next.text) return false;
    const bool onLast = list_.sessionUnderCursor() == list_.loadedCount() - 1;
    const bool watched = day_.value == today_ && (!list_.hasSessions() || onLast);
    today_ = next.value;
    if (!watched) return false;
    day_.set(today_);
    loadFromTop();
    if (list_.hasSessions()) {
      const std::int32_t newest = list_.loadedCount() - 1;
      list_.placeBar(newest, newest);
    }
    list_.drawList();
    refreshDetails();
    return true;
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

  std::time_t today_;  // the start day: Right goes no further; follow mode moves it on
  SelectedDay day_;
  bool listClosed_ = false;
  // Built in this order and destroyed in the reverse order.
  ScreenWindow fullScreen_;
  static constexpr Rect kListPane{Column(0), Row(0), Column(79), Row(14)};
  SessionListWindow list_{kListPane};
  DetailsWindow details_{Rect{Column(0), Row(15), Column(79), Row(24)}};
  LogView logView_;
  ReportView reportView_;
  AnalyzerView analyzerView_;
  HelpView helpView_;
  SessionSearch search_{day_, list_, today_, kListPane};
  LogFollower follower_;
  StatsView statsView_;
};

}  // namespace

int runMainScreen(const CursorType& userCursor, std::time_t today, bool follow) {
  if (!console().enterFullScreen()) {
    VioSetCurType(&userCursor);
    closeLogStream();
    return 1;
  }
  int status;
  {
    MainScreen screen(today);
    status = screen.run(userCursor, follow);
  }
  console().leaveFullScreen();
  return status;
}

}  // namespace kdw
