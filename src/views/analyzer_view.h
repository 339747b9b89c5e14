// The F4 page: a notice that the log analysis is still to come, written anew
// into logr.txt in the current directory and left there.
#pragma once

#include "views/report_view.h"

namespace kdw {

inline constexpr char kAnalyzerFileName[] = "logr.txt";

class AnalyzerView : public ReportView {
 public:
  using ReportView::ReportView;
  virtual void showAnalysis();
};

}  // namespace kdw
