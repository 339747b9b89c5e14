#include "app/config_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/open_failure.h"
#include "app/printable_text.h"
#include "log/keyword_set.h"
#include "screen/console.h"
#include "views/color_scheme.h"
#include "views/work_file.h"

namespace kdw {
namespace {

// fgets reads at most 254 characters a call; the rest of a longer line comes as a line of its own.
constexpr int kLineBufferSize = 255;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a number as atoi does (white space, a sign, decimal digits), but wraps
// instead of overflowing, so that its low bits are those of the written value.
std::uint32_t decimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + std::uint32_t(text[i] - '0');
  return negative ? 0u - value : value;
}

struct Setting {
  std::string_view key;
  std::string_view value;
};

// Splits a line read from the file into key and value; false when the line holds no setting.
bool splitSetting(char* line, Setting& out) {
  if (char* comment = std::strchr(line, ';')) *comment = '\0';
  char* key = line;
  while (*key == ' ') ++key;
  char* blank = std::strchr(key, ' ');
  if (*key == '\0' || blank == nullptr) return false;
  char* value = blank + 1;
  if (char* lf = std::strchr(value, '\n')) *lf = '\0';
  if (char* cr = std::strchr(value, '\r')) *cr = '\0';
  out.key = std::string_view(key, std::size_t(blank - key));
  out.value = value;
  return true;
}

// The text between the first double quote and the next one (or the end); empty when none.
std::string_view quotedText(std::string_view value) {
  const std::size_t open = value.find('"');
  if (open == std::string_view::npos) return {};
  const std::string_view rest = value.substr(open + 1);
  return rest.substr(0, rest.find('"'));
}

// Colour keys first, then the keywords, then the rest: several names hide
// inside others (RE in CLogREXXAttr, Done in CLogDoneAttr), and the first one found decides.
bool applySetting(const Setting& s, ConfigNotes notes) {
  const auto contains = [&s](const char* name) {
    return s.key.find(name) != std::string_view::npos;
  };
  for (const ColorKey& color : kColorKeys) {
    if (contains(color.name)) {
      colors().*color.field = std::uint8_t(decimalValue(s.value));
      return true;
    }
  }
  for (const KeywordKey& entry : kKeywordKeys) {
    if (contains(entry.name)) {
      const std::string_view text = quotedText(s.value);
      if (!text.empty()) keywords().set(entry.keyword, text);
      return true;
    }
  }
  if (contains("LogFileName")) {
    settings().logFileName = std::string(s.value);
    if (notes == ConfigNotes::Shown)
      console().message("In config: \"" + printable(s.value) + "\"\n\r");
    return true;
  }
  if (contains("Purge")) {
    settings().purgeAge = std::uint16_t(decimalValue(s.value));
    return true;
  }
  console().message("Variable \"" + printable(s.key) + "\" not found");
  readKey();
  return false;
}

}  // namespace

void setDefaultSettings() {
  setDefaultColors();
  keywords().setDefaults();
  settings() = Settings{};
}

bool readConfiguration(const char* fileName, ConfigNotes notes) {
  setDefaultSettings();

  // A regular file only: a pipe at the name would hold start-up for ever.
  std::FILE* file = openRegularFile(fileName);
  if (file == nullptr) {
    const int error = errno;
    console().message("Configuration file 'kdw.cfg' not found, using default settings\n\r");
    // A file that is there but cannot be read is no "not found": say why.
    if (error != ENOENT) reportOpenFailure(fileName, error);
    return true;
  }
  char line[kLineBufferSize];
  bool known = true;
  // A read error ends the file as its end does.
  while (known && std::fgets(line, sizeof line, file) != nullptr) {
    Setting setting;
    if (splitSetting(line, setting)) known = applySetting(setting, notes);
  }
  std::fclose(file);
  return known;
}

}  // namespace kdw
