// Tests that run once at each level of the vector scans, so that every implementation is held
// against the plain form, not only the one this processor picks.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "log/vector_scan.h"
#include "support/fixture.h"

namespace kdw {
// A level by its name in a failure's message.
void PrintTo(ScanLevel level, std::ostream* out);
}  // namespace kdw

namespace kdw::test {

inline constexpr ScanLevel kScanLevels[] = {ScanLevel::Plain, ScanLevel::Sse2, ScanLevel::Avx2};

// "Plain", "Sse2" or "Avx2".
const char* scanLevelName(ScanLevel level);
// The same as the suffix of a test's name, for INSTANTIATE_TEST_SUITE_P.
std::string scanLevelParamName(const ::testing::TestParamInfo<ScanLevel>& info);

// The tests of fixture `Base` at the level of their parameter, instantiated with
//   INSTANTIATE_TEST_SUITE_P(Scan, Fixture, ::testing::ValuesIn(kScanLevels), scanLevelParamName);
// A level this processor lacks is skipped, saying so; the best level is back after each test.
template <class Base = KdwTest>
class AtScanLevel : public Base, public ::testing::WithParamInterface<ScanLevel> {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (!forceScanLevel(this->GetParam()))
      GTEST_SKIP() << "this processor lacks the " << scanLevelName(this->GetParam()) << " scans";
  }
  void TearDown() override {
    forceScanLevel(bestScanLevel());
    Base::TearDown();
  }
};

}  // namespace kdw::test
