// The texts looked for in log lines, or used as the names of session kinds.
// Matching is plain, case-sensitive substring search; the first occurrence counts.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kdw {

// In the order of the set; Incoming, Outgoing and Voice have no configuration key.
// clang-format off
enum class Keyword : std::size_t {
  Mailer, Flags, RSystem, Sysop, Phone, Rtime, Outsession, Insession, Sessionwith, Done,
  Incoming, Outgoing, Human, Voice, Other, HR, HS, ZS, ZR, SE, RE, PassPr, CarrierLost,
  REXX, Stat, CLIP, Exec, Event, ModemRep, Searching, AltSearch,
};
// clang-format on
inline constexpr std::size_t kKeywordCount = 31;

class KeywordSet {
 public:
  KeywordSet() { setDefaults(); }
  void setDefaults();
  const char* text(Keyword k) const { return texts_[std::size_t(k)].c_str(); }
  void set(Keyword k, std::string_view text) { texts_[std::size_t(k)] = std::string(text); }

 private:
  std::array<std::string, kKeywordCount> texts_;
};

// The process-wide set: defaults until the configuration reader sets it.
KeywordSet& keywords();
inline const char* keyword(Keyword k) { return keywords().text(k); }

// Where the keyword first occurs in the line, or nullptr.
const char* findKeyword(const char* line, Keyword k);

// The configuration keys of the 28 configurable entries, in the order the reader matches them.
struct KeywordKey {
  const char* name;
  Keyword keyword;
};
extern const std::array<KeywordKey, 28> kKeywordKeys;

}  // namespace kdw
