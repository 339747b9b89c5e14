// The F4 page: a notice that the log analysis is still to come, written anew
// into logr.txt in the current directory and left there.
#pragma once

#include "views/pager.h"

namespace kdw {

inline constexpr char kAnalyzerFileName[] = "logr.txt";

class AnalyzerView : public Pager {
 public:
  using Pager::Pager;
  void showAnalysis();
};

}  // namespace kdw
