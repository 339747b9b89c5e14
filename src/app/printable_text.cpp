#include "app/printable_text.h"

#include <cstdio>
#include <cwchar>

namespace kdw {
namespace {

bool isC1(unsigned value) { return value >= 0x80 && value <= 0x9F; }

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char shown[12];
    // A character of the locale's multibyte set is passed on whole, so that the tail
    // bytes of a UTF-8 letter are not taken for C1 bytes.
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
    if (length == std::size_t(-1) || length == std::size_t(-2)) state = std::mbstate_t{};
    const bool multibyte = length != std::size_t(-1) && length != std::size_t(-2) && length > 1;
    if (multibyte && isC1(unsigned(wide))) {
      std::snprintf(shown, sizeof shown, "<U+%04X>", unsigned(wide));
      out += shown;
    } else if (multibyte) {
      out.append(text.substr(i, length));
    } else if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += char(c ^ 0x40);
    } else if (isC1(c)) {
      std::snprintf(shown, sizeof shown, "<%02X>", unsigned(c));
      out += shown;
    } else {
      out += char(c);
    }
    i += multibyte ? length : 1;
  }
  return out;
}

}  // namespace kdw
