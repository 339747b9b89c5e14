#include "app/app_state.h"

#include "log/day_index.h"
#include "log/keyword_set.h"
#include "log/log_stream.h"
#include "log/session_table.h"
#include "views/color_scheme.h"
#include "views/search_watch.h"

namespace kdw {

Settings& settings() {
  static Settings s;
  return s;
}

void resetProcessState() {
  keywords().setDefaults();
  setDefaultColors();
  settings() = Settings{};
  dayTable() = DayTable{};
  dayCount() = 0;
  sessionTable() = SessionTable{};
  lineFilter() = '0';
  resetSearchHooks();
  closeLogStream();
}

}  // namespace kdw
