// What a long search (or the count of F2) looks at between two blocks: a pending termination
// signal, the clock, so that after a moment it shows how far it has got, and the keys, of which
// Esc stops it. The clock and the key look are hooks, so that tests never wait.
#pragma once

#include <functional>

namespace kdw {

struct SearchHooks {
  std::function<double()> seconds;      // a steady clock
  std::function<bool()> escapePressed;  // whether Esc was typed since the last look
};

// The hooks in use: the steady clock and the console's waiting keys, unless a test set others.
SearchHooks& searchHooks();
void resetSearchHooks();

// How a search ended: the viewer's and the main screen's alike.
enum class SearchOutcome { Found, NotFound, Stopped };

class SearchWatch {
 public:
  // Progress shows once a search has run this long, and is drawn anew at most this often.
  static constexpr double kQuietSeconds = 0.3;
  static constexpr double kRedrawSeconds = 0.1;

  SearchWatch();
  // Between two blocks. Ends the process on a pending termination signal; once the search
  // has run kQuietSeconds, calls `showProgress` now and then and looks at the keys. True
  // when Esc came: the search is to stop.
  bool stopped(const std::function<void()>& showProgress);

 private:
  double started_;
  double drawn_ = -1;  // when progress was last drawn
};

}  // namespace kdw
