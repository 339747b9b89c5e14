#include "views/analyzer_view.h"

#include "views/work_file.h"

namespace kdw {
namespace {

// "Тут лог анализеp планиpуется, но пока нету ;)" in code page 866, its two
// Latin p's included.
constexpr char kAnalyzerPage[] =
    "\x92\xE3\xE2\x20\xAB\xAE\xA3\x20\xA0\xAD\xA0\xAB\xA8\xA7\xA5\x70\x20\xAF\xAB\xA0\xAD\xA8"
    "\x70\xE3\xA5\xE2\xE1\xEF\x2C\x20\xAD\xAE\x20\xAF\xAE\xAA\xA0\x20\xAD\xA5\xE2\xE3\x20\x3B"
    "\x29";
static_assert(sizeof kAnalyzerPage - 1 == 45);

}  // namespace

void AnalyzerView::showAnalysis() {
  const WorkFile page(kAnalyzerFileName, WorkFile::AtClose::Kept);
  if (!page.stream()) return;
  std::fwrite(kAnalyzerPage, 1, sizeof kAnalyzerPage - 1, page.stream());
  view(0, page.stream());
}

}  // namespace kdw
