// Log lines in the mailer's layout, for the tests' small logs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kdw::test {

// The date (bytes 0-7), the time (9-16), the field "[d,ABC]" whose byte 19 is the modem line
// digit, the message from byte 26, and the line end.
std::string logLine(std::string_view date, std::string_view time, char digit,
                    std::string_view message, std::string_view end = "\r\n");
// The same at 10:11:12, with CR LF.
std::string logLine(std::string_view date, char digit, std::string_view message);
// The date `back` days before 22/12/26, as the mailer writes it.
std::string calendarDate(std::uint32_t back);

}  // namespace kdw::test
