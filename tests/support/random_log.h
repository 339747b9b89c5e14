// Logs made at random from a seed, for comparing the log's readers with their references:
// mostly the mailer's lines, day after day, with the hard cases strewn among them (NUL bytes,
// CR-only and bare LF ends, blank and junk lines, lines about 254 and 1023 bytes long and far
// longer, session words in odd places, dates away from byte 0) and at times no last line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kdw::test {

std::string randomLog(std::uint32_t seed, std::size_t size);

}  // namespace kdw::test
