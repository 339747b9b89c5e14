// The main screen's search for a remote system: from the session under the bar back through
// the sessions and the days of the log, or forward toward the start day, for a text in a
// session's address, system name or mailer.
#pragma once

#include <ctime>
#include <string>

#include "app/selected_day.h"
#include "log/log_model.h"
#include "screen/screen_rect.h"
#include "views/search_prompt.h"
#include "views/search_watch.h"
#include "views/session_list_window.h"

namespace kdw {

class SessionSearch {
 public:
  // Searches the days of `log` through the list, which loads them. `pane` is the list pane's
  // rectangle: the prompt and the notes go on its bottom row. `startDay` and `filter` are the
  // main screen's, read at each search: follow mode moves the start day on at midnight.
  SessionSearch(const LogModel& log, SelectedDay& day, SessionListWindow& list,
                const std::time_t& startDay, const char& filter, Rect pane)
      : log_(log), day_(day), list_(list), startDay_(startDay), filter_(filter), pane_(pane) {}

  // The search keys (/ ? n N); false for any other key.
  bool key(int key);
  // At the next key: "Not found" goes.
  void afterKey() { note_.clear(); }

 private:
  // Looks back (older) or forward from the bar; on Found the day and the bar have moved.
  void run(bool back);
  SearchOutcome search(bool back);
  // The session at `index` of the loaded day whose fields hold the text; -1 when none, going
  // from `index` toward the day's start (back) or its end.
  std::int32_t sessionFrom(std::int32_t index, bool back) const;
  // Whether the bytes of day record `index` hold the text at all: no session of a day
  // without it can.
  SearchOutcome dayMayHold(std::uint32_t index, SearchWatch& watch);

  const LogModel& log_;
  SelectedDay& day_;
  SessionListWindow& list_;
  const std::time_t& startDay_;
  const char& filter_;
  const Rect pane_;
  std::string lastText_;
  RowNote note_;
  bool loadedOther_ = false;  // the search loaded a day other than the shown one
};

}  // namespace kdw
