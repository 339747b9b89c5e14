// The F1 page: the help file read.me in the current directory, as it stands.
#pragma once

#include "views/report_view.h"

namespace kdw {

class HelpView : public ReportView {
 public:
  using ReportView::ReportView;
  // Shows read.me; nothing when it is missing or cannot be opened for writing too.
  virtual void showHelp();
};

}  // namespace kdw
