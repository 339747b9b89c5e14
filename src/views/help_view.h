// The F1 page: the help file read.me in the current directory, as it stands.
#pragma once

#include "views/pager.h"

namespace kdw {

class HelpView : public Pager {
 public:
  using Pager::Pager;
  // Shows read.me; nothing when it is missing or cannot be opened for writing too.
  void showHelp();
};

}  // namespace kdw
