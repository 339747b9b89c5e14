/*
 * Picks the decoder for a format and passes it the open descriptor; None, or a gzip or zstd setup
 * that is not ready, gives nullptr.
 */
#include "log/stream_decoder.h"

#include "log/bzip2_decoder.h"
#include "log/gzip_decoder.h"
#include "log/xz_decoder.h"
#include "log/zstd_decoder.h"

namespace kdw {

std::unique_ptr<StreamDecoder> makeDecoder(Compression format, int fd) {
  switch (format) {
    case Compression::Gzip: {
      auto decoder = std::make_unique<GzipDecoder>(fd);
      if (!decoder->ready()) return nullptr;
      return decoder;
    }
    case Compression::Zstd: {
      auto decoder = std::make_unique<ZstdDecoder>(fd);
      if (!decoder->ready()) return nullptr;
      return decoder;
    }
    // The xz constructor only wraps the descriptor; liblzma is set up in enter, which returns
    // ENOMEM on failure.
    case Compression::Xz: return std::make_unique<XzDecoder>(fd);
    case Compression::Bzip2: return std::make_unique<Bzip2Decoder>(fd);
    case Compression::None: break;
  }
  return nullptr;
}

}  // namespace kdw
