/*
 * Holds the default texts and the one shared set that findKeyword and keyword() read. The text is
 * looked up there at each call, so one replaced through set() takes effect on the next search.
 * kKeywordKeys ties configuration names to entries of that set.
 */
#include "log/keyword_set.h"

#include <cstring>

namespace kdw {

// Each text belongs to the enumerator at the same position, so both lists must change together. A
// blank at the end is part of the match: "HR " is not found in "HR:".
void KeywordSet::setDefaults() {
  // clang-format off
  static constexpr std::array<const char*, kKeywordCount> kDefaults{
      "Mailer:",        "Flags:",        "System:",    "Sysop:",         "Phone:",
      "Time:",          "Outgoing call:", "Incoming call:", "Session with", "Done,",
      "Incoming",       "Outgoing",      "Human call", "Connect VOICE",  "Connect OTHER",
      "HR ",            "HS ",           "ZS ",        "ZR ",            "SE ",
      "RE ",            "Password protected", "Carrier lost", "REXX:",   "Stat:",
      "CLIP:",          "Execute:",      "Event ",     "Modem reports:", "Searching ",
      "Freq: ",
  };
  // clang-format on
  for (std::size_t i = 0; i < kKeywordCount; ++i) texts_[i] = kDefaults[i];
}

KeywordSet& keywords() {
  static KeywordSet set;
  return set;
}

// An entry set to an empty text matches at the start of every line, as strstr does.
const char* findKeyword(const char* line, Keyword k) { return std::strstr(line, keyword(k)); }

// REXX precedes RE, so a reader that compares prefixes meets the longer key first.
const std::array<KeywordKey, 28> kKeywordKeys{{
    {"Flags", Keyword::Flags},
    {"Mailer", Keyword::Mailer},
    {"RSystem", Keyword::RSystem},
    {"Sysop", Keyword::Sysop},
    {"Phone", Keyword::Phone},
    {"Rtime", Keyword::Rtime},
    {"Outsession", Keyword::Outsession},
    {"Insession", Keyword::Insession},
    {"Sessionwith", Keyword::Sessionwith},
    {"Done", Keyword::Done},
    {"Human", Keyword::Human},
    {"Other", Keyword::Other},
    {"HR", Keyword::HR},
    {"HS", Keyword::HS},
    {"ZS", Keyword::ZS},
    {"ZR", Keyword::ZR},
    {"SE", Keyword::SE},
    {"REXX", Keyword::REXX},
    {"RE", Keyword::RE},
    {"PassPr", Keyword::PassPr},
    {"CarrierLost", Keyword::CarrierLost},
    {"Stat", Keyword::Stat},
    {"CLIP", Keyword::CLIP},
    {"Exec", Keyword::Exec},
    {"Event", Keyword::Event},
    {"ModemRep", Keyword::ModemRep},
    {"Searching", Keyword::Searching},
    {"AltSearch", Keyword::AltSearch},
}};

}  // namespace kdw
