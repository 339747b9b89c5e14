/*
 * Renders a console as two texts, glyphs and attributes, and holds them against the two files of a
 * picture directory. takePicture builds both with a line feed after every row. matchesPicture then
 * either rewrites the files or joins the row differences of both texts, and an empty difference is
 * what counts as a match.
 */
#include "support/screen_picture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/fixture.h"

namespace kdw::test {
namespace {

// A final line feed gives no extra empty row, so a text with it and one without it split into the
// same rows.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The rows that differ, each as "-expected" and "+actual" under its row number.
std::string rowDiff(const std::string& what, const std::string& expected,
                    const std::string& actual) {
  const std::vector<std::string> e = lines(expected), a = lines(actual);
  std::ostringstream out;
  // Runs to the longer side, so a row that only one side has is printed too, with a "-" or a "+"
  // line alone.
  for (std::size_t row = 0; row < std::max(e.size(), a.size()); ++row) {
    const std::string* x = row < e.size() ? &e[row] : nullptr;
    const std::string* y = row < a.size() ? &a[row] : nullptr;
    if (x && y && *x == *y) continue;
    out << what << " row " << row << ":\n";
    if (x) out << "-" << *x << "\n";
    if (y) out << "+" << *y << "\n";
  }
  return out.str();
}

}  // namespace

ScreenPicture takePicture(const MemoryConsole& c, Source source) {
  ScreenPicture p;
  for (int row = 0; row < kScreenRows; ++row) {
    p.text += rowText(c, row, 0, kScreenColumns - 1, source) + "\n";
    p.attributes += rowAttrs(c, row, 0, kScreenColumns - 1, source) + "\n";
  }
  return p;
}

testing::AssertionResult matchesPicture(const ScreenPicture& actual,
                                        const std::filesystem::path& directory) {
  const std::filesystem::path textFile = directory / "text.txt";
  const std::filesystem::path attributesFile = directory / "attributes.txt";
  // Only a value that starts with 1 rewrites the files; unset, empty or "0" compares.
  if (const char* update = std::getenv("KDW_UPDATE_PICTURES"); update && *update == '1') {
    std::ofstream(textFile, std::ios::binary | std::ios::trunc) << actual.text;
    std::ofstream(attributesFile, std::ios::binary | std::ios::trunc) << actual.attributes;
    return testing::AssertionFailure() << "rewrote " << directory.string();
  }
  const std::string diff = rowDiff("text", fileContents(textFile), actual.text) +
                           rowDiff("attributes", fileContents(attributesFile), actual.attributes);
  if (diff.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "the screen differs from the picture in " << directory.string() << "\n"
         << diff;
}

}  // namespace kdw::test
