/*
 * One table ties each configuration key to its ColorScheme field and default, and both the first
 * fill and a later reset of the shared scheme run through it.
 */
#include "views/color_scheme.h"

namespace kdw {

// The key text is made from the field's own name, so the two cannot drift apart: CWinAttr with 31
// (0x1F) gives "CWinAttr", its member pointer and foreground 15 on background 1.
#define KDW_COLOR(name, value) \
  ColorKey { #name, &ColorScheme::name, value }
// clang-format off
const std::array<ColorKey, 31> kColorKeys{{
    KDW_COLOR(CWinAttr, 31),          KDW_COLOR(CBarAttr, 31),
    KDW_COLOR(CEMSIBarAttr, 15),      KDW_COLOR(CEMSIWinAttr, 15),
    KDW_COLOR(CIncAttr, 26),          KDW_COLOR(COutAttr, 30),
    KDW_COLOR(COthAttr, 28),          KDW_COLOR(CIncCurAttr, 154),
    KDW_COLOR(COutCurAttr, 158),      KDW_COLOR(COthCurAttr, 156),
    KDW_COLOR(CLogAttr, 23),          KDW_COLOR(CLogBarAttr, 23),
    KDW_COLOR(CLogTimeAttr, 25),      KDW_COLOR(CLogDateAttr, 24),
    KDW_COLOR(CLogDelimiterAttr, 16), KDW_COLOR(CLogZSendedAttr, 26),
    KDW_COLOR(CLogZRecivedAttr, 30),  KDW_COLOR(CLogHSendedAttr, 26),
    KDW_COLOR(CLogHRecivedAttr, 30),  KDW_COLOR(CLogPassAttr, 28),
    KDW_COLOR(CLogDoneAttr, 27),      KDW_COLOR(CLogStatAttr, 27),
    KDW_COLOR(CLogLostCarrierAttr, 79), KDW_COLOR(CLogREXXAttr, 31),
    KDW_COLOR(CLogClipAttr, 28),      KDW_COLOR(CLogEventAttr, 31),
    KDW_COLOR(CLogModemRepAttr, 29),  KDW_COLOR(CLogRequestedAttr, 27),
    KDW_COLOR(CLineUAttr, 24),        KDW_COLOR(CLineAAttr, 27),
    KDW_COLOR(CLineNAttr, 31),
}};
// clang-format on
#undef KDW_COLOR

// Filled from the table on the first call only; callers share this one object, so a write through
// the reference shows everywhere.
ColorScheme& colors() {
  static ColorScheme scheme = [] {
    ColorScheme s{};
    for (const ColorKey& key : kColorKeys) s.*key.field = key.defaultValue;
    return s;
  }();
  return scheme;
}

// Overwrites the shared scheme in place, so references from colors() stay valid.
void setDefaultColors() {
  for (const ColorKey& key : kColorKeys) colors().*key.field = key.defaultValue;
}

}  // namespace kdw
