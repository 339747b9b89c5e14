/*
 * Opens a ScreenWindow and expects attribute 15 in the top-left cell of the screen.
 */
#include "screen/screen_window.h"
#include "support/fixture.h"
#include "support/screen_text.h"

namespace kdw::test {
namespace {
class ScreenWindowTest : public KdwTest {};
TEST_F(ScreenWindowTest, Placeholder) { ScreenWindow w; w.open(); EXPECT_EQ(screen().attrAt(0,0), 15); }
}
}
