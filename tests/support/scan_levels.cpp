/*
 * Gives a scan level its name through one switch, which serves the failure messages and the
 * suffixes of parameterised test names alike.
 */
#include "support/scan_levels.h"

namespace kdw {

void PrintTo(ScanLevel level, std::ostream* out) { *out << test::scanLevelName(level); }

}  // namespace kdw

namespace kdw::test {

const char* scanLevelName(ScanLevel level) {
  switch (level) {
    case ScanLevel::Plain: return "Plain";
    case ScanLevel::Sse2: return "Sse2";
    case ScanLevel::Avx2: return "Avx2";
  }
  // Only a value outside the three cases gets here.
  return "Unknown";
}

std::string scanLevelParamName(const ::testing::TestParamInfo<ScanLevel>& info) {
  return scanLevelName(info.param);
}

}  // namespace kdw::test
