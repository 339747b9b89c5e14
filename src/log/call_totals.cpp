/*
 * Adds call figures together so that no count or sum wraps: each goes through saturatingSum, and
 * only the best speed is merged as a maximum.
 */
#include "log/call_totals.h"

#include <algorithm>
#include <limits>

namespace kdw {

// The test compares b with the room left above a, so it cannot overflow itself: with 2 left, b = 2
// still adds exactly and b = 3 gives the maximum.
std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

std::uint64_t CallTotals::sessions() const {
  std::uint64_t n = 0;
  for (std::uint64_t k : byKind) n = saturatingSum(n, k);
  return n;
}

std::uint64_t CallTotals::bytes() const { return saturatingSum(bytesReceived, bytesSent); }

// Sums and their counts are merged, not means, so a later mean stays weighted: 3000 over 2 speeds
// and 6000 over 1 give 9000 / 3 = 3000.
void CallTotals::add(const CallTotals& o) {
  const auto addUp = [](std::uint64_t& to, std::uint64_t n) { to = saturatingSum(to, n); };
  for (std::size_t i = 0; i < byKind.size(); ++i) addUp(byKind[i], o.byKind[i]);
  for (std::size_t i = 0; i < byLine.size(); ++i) addUp(byLine[i], o.byLine[i]);
  addUp(carrierLost, o.carrierLost);
  addUp(filesReceived, o.filesReceived);
  addUp(filesSent, o.filesSent);
  addUp(bytesReceived, o.bytesReceived);
  addUp(bytesSent, o.bytesSent);
  addUp(onlineSeconds, o.onlineSeconds);
  addUp(transfers, o.transfers);
  addUp(speedSum, o.speedSum);
  addUp(speeds, o.speeds);
  bestSpeed = std::max(bestSpeed, o.bestSpeed);
  addUp(efficiencySum, o.efficiencySum);
  addUp(efficiencies, o.efficiencies);
}

}  // namespace kdw
