/*
 * Turns a scripted key name into the character and scan code that a keyboard read would give:
 * first an exact, case-sensitive search of a fixed table, then a one-character name taken as the
 * character itself.
 */
#include "screen/key_names.h"

#include <array>
#include <utility>

namespace kdw {

std::optional<KeyInfo> keyByName(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, KeyInfo>, 17> kNamed{{
      {"Enter", {kKeyEnter, 28}},
      {"Esc", {kKeyEsc, 1}},
      {"Backspace", {8, 14}},
      {"Home", {kPrefixCursorBlock, scan::Home}},
      {"Up", {kPrefixCursorBlock, scan::Up}},
      {"PgUp", {kPrefixCursorBlock, scan::PgUp}},
      {"Left", {kPrefixCursorBlock, scan::Left}},
      {"Right", {kPrefixCursorBlock, scan::Right}},
      {"Down", {kPrefixCursorBlock, scan::Down}},
      {"PgDn", {kPrefixCursorBlock, scan::PgDn}},
      {"C-PgDn", {kPrefixCursorBlock, scan::CtrlPgDn}},
      {"C-PgUp", {kPrefixCursorBlock, scan::CtrlPgUp}},
      {"F1", {kPrefixFunction, scan::F1}},
      {"F2", {kPrefixFunction, scan::F2}},
      {"F3", {kPrefixFunction, scan::F3}},
      {"F4", {kPrefixFunction, scan::F4}},
      {"F9", {kPrefixFunction, scan::F9}},
  }};
  // The table comes first, but it has no one-character names, so digits and letters fall through:
  // "5" gives character 53 with scan code 0.
  for (const auto& [keyName, key] : kNamed)
    if (keyName == name) return key;
  // Any other single character is typed as itself.
  if (name.size() == 1) return KeyInfo{std::uint8_t(name[0]), 0};
  // The empty name ends here, and so does a misspelling such as "esc".
  return std::nullopt;
}

}  // namespace kdw
