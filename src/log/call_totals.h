// What the call statistics add up, as plain figures: a day's or a period's call totals, and one
// remote system's calls. The log model keeps them for each run of its days.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "log/session_fields.h"

namespace kdw {

// a + b, at most the largest number: a total stops there rather than wrap around.
std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b);

struct CallTotals {
  std::array<std::uint64_t, 5> byKind{};  // Incoming, Outgoing, Human, Voice, Other
  std::array<std::uint64_t, 9> byLine{};  // modem lines 1 to 9
  std::uint64_t carrierLost = 0;
  std::uint64_t filesReceived = 0;
  std::uint64_t filesSent = 0;
  std::uint64_t bytesReceived = 0;
  std::uint64_t bytesSent = 0;
  std::uint64_t onlineSeconds = 0;
  std::uint64_t transfers = 0;
  std::uint64_t speedSum = 0;  // over the transfers whose line gives a speed
  std::uint64_t speeds = 0;
  std::uint64_t bestSpeed = 0;
  std::uint64_t efficiencySum = 0;  // over the transfers whose line gives an efficiency
  std::uint64_t efficiencies = 0;

  std::uint64_t sessions() const;
  // Bytes received and sent together, at most the largest number.
  std::uint64_t bytes() const;
  std::uint64_t kind(SessionKind k) const { return byKind[std::size_t(k) - 1]; }
  // Integer means, 0 where nothing was read.
  std::uint64_t meanSpeed() const { return speeds ? speedSum / speeds : 0; }
  std::uint64_t meanEfficiency() const { return efficiencies ? efficiencySum / efficiencies : 0; }
  void add(const CallTotals& other);
};

// One remote system's calls: the full sessions whose "Session with" names its address.
struct RemoteTotals {
  std::string address;
  std::string name;  // as last seen
  std::uint64_t calls = 0;
  std::uint64_t bytesReceived = 0;
  std::uint64_t bytesSent = 0;
  std::uint64_t onlineSeconds = 0;
  std::uint64_t carrierLost = 0;
  std::string lastDate;  // of the last call
};

}  // namespace kdw
