/*
 * Flattens records and totals into strings with a fixed order of fields and no labels, so the
 * position alone tells which figure is which. The two record forms share one layout: four numbers
 * parted by blanks, then each text after a bar, then a line feed.
 */
#include "support/session_text.h"

#include <string_view>

namespace kdw::test {

std::string fieldsText(const SessionFields& f) {
  std::string s = std::to_string(f.carrierLost) + ' ' + std::to_string(f.startOffset) + ' ' +
                  std::to_string(f.endOffset) + ' ' + std::to_string(int(f.kind));
  // This list fixes the order of the texts, while recordText follows the numbering of SessionText;
  // the two strings can be equal for the same session only while both orders agree.
  for (std::string_view t :
       {fieldText(f.sessionWith), fieldText(f.length), fieldText(f.modemReport), fieldText(f.files),
        fieldText(f.bytes), fieldText(f.time), fieldText(f.date), fieldText(f.mailerLine),
        fieldText(f.systemLine), fieldText(f.flagsLine), fieldText(f.timeLine), fieldText(f.line)})
    s.append(1, '|').append(t);
  return s + '\n';
}

std::string recordText(const SessionRecord& r) {
  std::string s = std::to_string(r.carrierLost) + ' ' + std::to_string(r.startOffset) + ' ' +
                  std::to_string(r.endOffset) + ' ' + std::to_string(int(r.kind));
  for (std::size_t t = 0; t < kSessionTextCount; ++t)
    s.append(1, '|').append(r.text(SessionText(t)));
  return s + '\n';
}

std::string totalsText(const CallTotals& t) {
  std::string s;
  for (std::uint64_t n : t.byKind) s += std::to_string(n) + ' ';
  for (std::uint64_t n : t.byLine) s += std::to_string(n) + ' ';
  for (std::uint64_t n :
       {t.carrierLost, t.filesReceived, t.filesSent, t.bytesReceived, t.bytesSent, t.onlineSeconds,
        t.transfers, t.speedSum, t.speeds, t.bestSpeed, t.efficiencySum, t.efficiencies})
    s += std::to_string(n) + ' ';
  return s;
}

// Systems are written in the order given, so the same systems in another order make a different
// text.
std::string remotesText(const std::vector<RemoteTotals>& remotes) {
  std::string s;
  for (const RemoteTotals& r : remotes) {
    s += r.address + '|' + r.name + '|' + r.lastDate + ' ';
    for (std::uint64_t n : {r.calls, r.bytesReceived, r.bytesSent, r.onlineSeconds, r.carrierLost})
      s += std::to_string(n) + ' ';
    s += '\n';
  }
  return s;
}

}  // namespace kdw::test
