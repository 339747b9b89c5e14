// Archives made by the tests with the compression libraries themselves, so that a fixture is
// any text the test needs, in each of the four formats.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "log/stream_decoder.h"

namespace kdw::test {

// One gzip member, xz stream, zstd frame or bzip2 stream holding `text`. `level` is the
// format's own (gzip 1-9, xz preset 0-9, zstd 1-19, bzip2's block size 1-9); 0 takes a quick
// one. A gzip member carries a file name in its header, as gzip writes it.
std::string compress(Compression format, std::string_view text, int level = 0);

// What the four formats are called in test names.
const char* formatName(Compression format);

}  // namespace kdw::test
