/*
 * Hands the opened read.me to the pager and closes it afterwards.
 */
#include "views/help_view.h"

#include "views/work_file.h"

namespace kdw {

void HelpView::showHelp() {
  std::FILE* help = openRegularFile("read.me");
  if (!help) return;
  view(0, help);
  std::fclose(help);
}

}  // namespace kdw
