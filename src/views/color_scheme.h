// The 31 configurable text attributes (low nibble foreground, high nibble
// background, bit 7 bright background), named by their configuration keys.
#pragma once

#include <array>
#include <cstdint>

namespace kdw {

struct ColorScheme {
  std::uint8_t CWinAttr, CBarAttr, CEMSIBarAttr, CEMSIWinAttr, CIncAttr, COutAttr, COthAttr,
      CIncCurAttr, COutCurAttr, COthCurAttr, CLogAttr, CLogBarAttr, CLogTimeAttr, CLogDateAttr,
      CLogDelimiterAttr, CLogZSendedAttr, CLogZRecivedAttr, CLogHSendedAttr, CLogHRecivedAttr,
      CLogPassAttr, CLogDoneAttr, CLogStatAttr, CLogLostCarrierAttr, CLogREXXAttr, CLogClipAttr,
      CLogEventAttr, CLogModemRepAttr, CLogRequestedAttr, CLineUAttr, CLineAAttr, CLineNAttr;
};

struct ColorKey {
  const char* name;
  std::uint8_t ColorScheme::*field;
  std::uint8_t defaultValue;
};
// In the order the configuration reader matches them.
extern const std::array<ColorKey, 31> kColorKeys;

ColorScheme& colors();
void setDefaultColors();

}  // namespace kdw
