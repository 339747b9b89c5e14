#include "log/log_stream.h"

#include <memory>

namespace kdw {
namespace {

std::FILE* gStream = nullptr;
// A large buffer: a 128-byte one makes indexing four times slower; a seek drops it anyway.
constexpr std::size_t kStreamBufferSize = 64 * 1024;
std::unique_ptr<char[]> gBuffer;

}  // namespace

std::FILE* logStream() { return gStream; }

bool openLogStream(const char* name) {
  closeLogStream();
  gStream = std::fopen(name, "r+b");
  if (!gStream) return false;
  gBuffer = std::make_unique<char[]>(kStreamBufferSize);
  std::setvbuf(gStream, gBuffer.get(), _IOFBF, kStreamBufferSize);
  return true;
}

void closeLogStream() {
  if (gStream) std::fclose(gStream);
  gStream = nullptr;
  gBuffer.reset();
}

void adoptLogStream(std::FILE* stream) {
  closeLogStream();
  gStream = stream;
}

}  // namespace kdw
