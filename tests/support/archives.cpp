/*
 * Compresses a text in memory with zlib, liblzma, libzstd or libbz2, in one call on an output
 * buffer sized beforehand and then cut to the length written. compress() picks the helper for the
 * format and settles what level 0 means. A library error is recorded as a test failure and yields
 * an empty string.
 */
#include "support/archives.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace kdw::test {
namespace {

std::string failed(const char* what) {
  // ADD_FAILURE does not return, unlike the fatal macros, which cannot be used in a function with
  // a return value.
  ADD_FAILURE() << what << " failed";
  return {};
}

std::string gzip(std::string_view text, int level) {
  z_stream z{};
  // Window bits of 15 give a 32 KiB window; the added 16 makes zlib write a gzip wrapper, which
  // deflateSetHeader needs.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return failed("deflateInit2");
  gz_header header{};
  char name[] = "orvex.log";
  header.name = reinterpret_cast<Bytef*>(name);
  // zlib keeps the pointer and reads the header during deflate, so `header` and `name` must live
  // until then.
  deflateSetHeader(&z, &header);
  std::string out(deflateBound(&z, uLong(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  // A single Z_FINISH call must fit all the output; if the buffer were too small it would not
  // return Z_STREAM_END, and the result would count as failed.
  const int ret = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return ret == Z_STREAM_END ? out : failed("deflate");
}

std::string xz(std::string_view text, int preset) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t written = 0;
  if (lzma_easy_buffer_encode(std::uint32_t(preset), LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &written,
                              out.size()) != LZMA_OK)
    return failed("lzma_easy_buffer_encode");
  out.resize(written);
  return out;
}

std::string zstd(std::string_view text, int level) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
  // As the zstd tool writes a frame: with its content checksum.
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  // The result is either the frame's length or an error code in the same type, so it is tested
  // before it is used as a size.
  const std::size_t written = ZSTD_compress2(c, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(c);
  if (ZSTD_isError(written)) return failed("ZSTD_compress2");
  out.resize(written);
  return out;
}

std::string bzip2(std::string_view text, int blockSize) {
  // libbz2 asks for room of the input plus 1% plus 600 bytes: 1000 bytes of text get 1610.
  std::string out(text.size() + text.size() / 100 + 600, '\0');
  // Goes in as the buffer's capacity and comes back as the compressed length.
  unsigned written = unsigned(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &written, const_cast<char*>(text.data()),
                               unsigned(text.size()), blockSize, 0, 0) != BZ_OK)
    return failed("BZ2_bzBuffToBuffCompress");
  out.resize(written);
  return out;
}

}  // namespace

std::string compress(Compression format, std::string_view text, int level) {
  switch (format) {
    // Level 0 becomes 1 except for xz, where 0 is itself a valid preset; for gzip it would mean
    // storing without compression, and bzip2 accepts no block size below 1.
    case Compression::Gzip: return gzip(text, level ? level : 1);
    case Compression::Xz: return xz(text, level);
    case Compression::Zstd: return zstd(text, level ? level : 1);
    case Compression::Bzip2: return bzip2(text, level ? level : 1);
    case Compression::None: break;
  }
  return std::string(text);
}

const char* formatName(Compression format) {
  switch (format) {
    case Compression::Gzip: return "gzip";
    case Compression::Xz: return "xz";
    case Compression::Zstd: return "zstd";
    case Compression::Bzip2: return "bzip2";
    case Compression::None: break;
  }
  return "plain";
}

}  // namespace kdw::test
