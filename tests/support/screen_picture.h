// A whole screen as a picture kept in files: the 25 rows as UTF-8 text, and
// the 25 rows of attributes, two hex digits a cell. A test compares the
// screen with the picture and a failure prints the rows that differ.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "screen/memory_console.h"
#include "support/screen_text.h"

namespace kdw::test {

struct ScreenPicture {
  std::string text;        // 25 lines, one a row
  std::string attributes;  // 25 lines of 160 hex digits
};

ScreenPicture takePicture(const MemoryConsole& c, Source source = Source::Shown);

// Compares `actual` with `text.txt` and `attributes.txt` in `directory`. With
// KDW_UPDATE_PICTURES=1 in the environment the files are written instead, and
// the comparison fails so that a run that rewrote them never passes unseen.
testing::AssertionResult matchesPicture(const ScreenPicture& actual,
                                        const std::filesystem::path& directory);

}  // namespace kdw::test
