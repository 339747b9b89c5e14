#include "log/joined_source.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "log/plain_file_source.h"

namespace kdw {
namespace {

// The byte before `length` in `part`, which was read just now; 0 when it cannot be read.
char lastByte(LogSource& part, FileOffset length) {
  char byte = 0;
  for (;;) {
    const SourceRead got = part.read(length - 1, &byte, 1);
    if (!got.again) return got.size == 1 ? byte : '\0';
  }
}

}  // namespace

JoinedSource::JoinedSource(std::vector<std::unique_ptr<LogSource>> parts)
    : parts_(std::move(parts)), starts_{0} {}

SourceRead JoinedSource::read(FileOffset at, char* buffer, std::size_t n) {
  if (at < 0 || n == 0) return {.error = EINVAL};
  std::size_t i = partAt(at);
  for (;;) {
    const FileOffset start = starts_[i];
    const bool last = i + 1 == parts_.size();
    const bool closed = i + 1 < starts_.size();  // part i's length is known
    if (closed && at >= starts_[i + 1]) {
      ++i;
      continue;
    }
    const FileOffset end = closed ? starts_[i + 1] - (ended_[i] ? 1 : 0) : 0;
    if (closed && ended_[i] && at == end) {
      buffer[0] = '\n';
      return {.size = 1};
    }
    const std::size_t ask = closed ? std::size_t(std::min<FileOffset>(FileOffset(n), end - at)) : n;
    if (i != reading_) {
      parts_[reading_]->rest();
      reading_ = i;
    }
    const SourceRead got = parts_[i]->read(at - start, buffer, ask);
    // A part that ends before its known length ends the join there: the later offsets stay.
    if (!got.atEnd() || last || closed) return got;
    // Part i ends at or before `at`: its length is now known.
    const FileOffset length = std::min(parts_[i]->size().bytes, at - start);
    // A damaged file (an archive cut short) that ends inside a line gets a line end of its
    // own: the rest of that line is lost, and the next file's first line has its own date. A
    // whole file reads on into the next, as the two would in one log.
    const bool endLine =
        length > 0 && !parts_[i]->damage().empty() && lastByte(*parts_[i], length) != '\n';
    ended_.push_back(endLine);
    starts_.push_back(start + length + (endLine ? 1 : 0));
  }
}

SourceSize JoinedSource::size() const {
  const std::size_t open = starts_.size() - 1;
  const SourceSize tail = parts_[open]->size();
  return {starts_.back() + tail.bytes, open + 1 == parts_.size() && tail.complete};
}

bool JoinedSource::compressed() const {
  return std::any_of(parts_.begin(), parts_.end(), [](const auto& p) { return p->compressed(); });
}

std::string JoinedSource::damage() const {
  std::string lines;
  for (const auto& part : parts_) {
    const std::string damage = part->damage();
    if (damage.empty()) continue;
    if (!lines.empty()) lines += '\n';
    lines += damage;
  }
  return lines;
}

void JoinedSource::rest() {
  for (const auto& part : parts_) part->rest();
}

bool JoinedSource::fixJoins() {
  for (const auto& part : parts_)
    if (!dynamic_cast<const PlainFileSource*>(part.get())) return false;
  // A read at the end of the first part whose length is not known yet learns it.
  int grew = 0;
  while (starts_.size() < parts_.size()) {
    const std::size_t known = starts_.size();
    char byte = 0;
    if (read(starts_.back() + parts_[known - 1]->size().bytes, &byte, 1).error != 0) return false;
    // A part that grew under the read is asked again, a few times at most.
    if (starts_.size() == known && ++grew == 8) return false;
  }
  return true;
}

std::unique_ptr<JoinedSource> JoinedSource::twin() const {
  if (starts_.size() < parts_.size()) return nullptr;
  std::vector<std::unique_ptr<LogSource>> parts;
  for (const auto& part : parts_) {
    const auto* plain = dynamic_cast<const PlainFileSource*>(part.get());
    if (!plain) return nullptr;
    parts.push_back(std::make_unique<PlainFileSource>(plain->fd(), plain->name(),
                                                      PlainFileSource::Descriptor::Borrowed));
  }
  auto twin = std::make_unique<JoinedSource>(std::move(parts));
  twin->starts_ = starts_;
  twin->ended_ = ended_;
  return twin;
}

std::optional<FileOffset> JoinedSource::partStart(std::size_t i) const {
  if (i < starts_.size()) return starts_[i];
  return std::nullopt;
}

std::size_t JoinedSource::partAt(FileOffset at) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), at);
  const std::size_t i = std::size_t(after - starts_.begin());
  return std::min(i == 0 ? 0 : i - 1, parts_.size() - 1);
}

}  // namespace kdw
