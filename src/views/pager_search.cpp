#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "views/pager_search.h"

#include "views/attribute_escape.h"

namespace kdw {
namespace {

constexpr std::size_t kSearchBlock = std::size_t{256} * 1024;

// The bytes of a block as the rows show them, folded: an escape and the byte after it are
// left out (an escape before a line feed alone, so that no match joins two lines). `where`
// gives each shown byte's place in the block; it stays empty when the block has no escape.
std::size_t shownBytes(const char* raw, std::size_t size, std::vector<char>& shown,
                       std::vector<std::uint32_t>& where) {
  shown.resize(size);
  where.clear();
  if (!std::memchr(raw, kAttributeEscape, size)) {
    foldCase(raw, size, shown.data());
    return size;
  }
  where.resize(size);
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (raw[i] == kAttributeEscape) {
      if (i + 1 < size && raw[i + 1] != '\n') ++i;
      continue;
    }
    where[n] = std::uint32_t(i);
    foldCase(raw + i, 1, &shown[n++]);
  }
  return n;
}

struct BlockHit {
  std::size_t from, to;  // in the block
};

BlockHit blockHit(const std::vector<char>& shown, const std::vector<std::uint32_t>& where,
                  const char* at, std::size_t length) {
  const auto i = std::size_t(at - shown.data());
  if (where.empty()) return {i, i + length};
  return {where[i], where[i + length - 1] + 1};
}

// The start of the line that holds `offset`: just after the line feed before it, or 0.
FileOffset lineStart(ViewedText& text, FileOffset offset, std::vector<char>& block) {
  FileOffset high = offset;
  while (high > 0) {
    const FileOffset low = std::max<FileOffset>(0, high - FileOffset(kSearchBlock));
    block.resize(std::size_t(high - low));
    const std::size_t got = text.readBlock(low, block.data(), block.size());
    if (const void* feed = memrchr(block.data(), '\n', std::min(got, block.size())))
      return low + (static_cast<const char*>(feed) - block.data()) + 1;
    high = low;
  }
  return 0;
}

// One search's inputs, and how a match in a block becomes the hit.
struct TextSearch {
  ViewedText& text;
  const TextMatch& match;
  std::size_t rowBytes;
  SearchWatch& watch;
  const std::function<void(FileOffset)>& progress;
  std::size_t overlap;  // the bytes that one block and the next have in common

  SearchOutcome found(FileOffset base, BlockHit h, FileOffset rowsFrom, TextHit& hit) const {
    hit.from = base + FileOffset(h.from);
    hit.to = base + FileOffset(h.to);
    hit.top = rowsFrom + (hit.from - rowsFrom) / FileOffset(rowBytes) * FileOffset(rowBytes);
    return SearchOutcome::Found;
  }
  SearchOutcome forward(FileOffset size, FileOffset from, TextHit& hit) const;
  SearchOutcome back(FileOffset size, FileOffset from, TextHit& hit) const;
};

SearchOutcome TextSearch::forward(FileOffset size, FileOffset from, TextHit& hit) const {
  std::vector<char> raw(kSearchBlock), shown;
  std::vector<std::uint32_t> where;
  // Rows are counted from `from` until a line feed starts a new line.
  FileOffset rowsFrom = from;
  for (FileOffset p = from; p < size;) {
    const std::size_t got = text.readBlock(p, raw.data(), raw.size());
    if (got == 0) break;
    const std::size_t n = shownBytes(raw.data(), got, shown, where);
    if (const char* at = match.findFolded(shown.data(), shown.data() + n)) {
      const BlockHit h = blockHit(shown, where, at, match.size());
      if (const void* feed = memrchr(raw.data(), '\n', h.from))
        rowsFrom = p + (static_cast<const char*>(feed) - raw.data()) + 1;
      return found(p, h, rowsFrom, hit);
    }
    if (got < raw.size() || got <= overlap) break;
    const std::size_t next = got - overlap;
    if (const void* feed = memrchr(raw.data(), '\n', next))
      rowsFrom = p + (static_cast<const char*>(feed) - raw.data()) + 1;
    p += FileOffset(next);
    if (watch.stopped([&] { progress(p); })) return SearchOutcome::Stopped;
  }
  return SearchOutcome::NotFound;
}

// The last match that starts before `from`, though it may end after it.
SearchOutcome TextSearch::back(FileOffset size, FileOffset from, TextHit& hit) const {
  std::vector<char> raw(kSearchBlock), shown, scratch;
  std::vector<std::uint32_t> where;
  FileOffset high = std::min(size, from + FileOffset(overlap));
  while (high > 0) {
    const FileOffset low = std::max<FileOffset>(0, high - FileOffset(raw.size()));
    const std::size_t got = text.readBlock(low, raw.data(), std::size_t(high - low));
    const std::size_t n = shownBytes(raw.data(), got, shown, where);
    const char* last = nullptr;
    for (const char* at = shown.data(); (at = match.findFolded(at, shown.data() + n)) != nullptr;
         ++at) {
      if (low + FileOffset(blockHit(shown, where, at, match.size()).from) >= from) break;
      last = at;
    }
    if (last) {
      const BlockHit h = blockHit(shown, where, last, match.size());
      const void* feed = memrchr(raw.data(), '\n', h.from);
      const FileOffset start = feed ? low + (static_cast<const char*>(feed) - raw.data()) + 1
                                    : lineStart(text, low, scratch);
      return found(low, h, start, hit);
    }
    if (low == 0) break;
    high = low + FileOffset(overlap);
    if (watch.stopped([&] { progress(low); })) return SearchOutcome::Stopped;
  }
  return SearchOutcome::NotFound;
}

}  // namespace

SearchOutcome findInText(ViewedText& text, FileOffset size, FileOffset from, bool forward,
                         const TextMatch& match, std::size_t rowBytes, SearchWatch& watch,
                         const std::function<void(FileOffset)>& progress, TextHit& hit) {
  if (match.empty() || rowBytes == 0) return SearchOutcome::NotFound;
  // A match with escapes inside it takes up to three bytes a character; blocks overlap by
  // that much, so that none is cut in two.
  const TextSearch search{text, match, rowBytes, watch, progress, match.size() * 3 + 2};
  return forward ? search.forward(size, from, hit) : search.back(size, from, hit);
}

// How each row's cells land on the screen: an escape and its byte take none (an escape ending
// a row takes only itself), a carriage return is read as a cell but not drawn, and a row is at
// most rowBytes bytes.
namespace {

template <class Each>
void forEachHitCell(const std::vector<char>& bytes, const TextHit& hit, std::size_t rowBytes,
                    std::size_t scroll, Each each) {
  int row = 0;
  std::size_t rowStart = 0, cell = 0;
  int skipped = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i - rowStart == rowBytes) {
      ++row;
      rowStart = i;
      cell = 0;
      skipped = 0;
    }
    if (bytes[i] == kAttributeEscape) {
      if (i + 1 - rowStart < rowBytes) ++i;
      continue;
    }
    if (bytes[i] == '\n') break;
    if (hit.top + FileOffset(i) >= hit.from) each(HitCell{row, cell, skipped});
    if (bytes[i] == '\r' && cell >= scroll) ++skipped;
    ++cell;
  }
}

std::vector<char> hitBytes(ViewedText& text, const TextHit& hit) {
  std::vector<char> bytes(std::size_t(std::max<FileOffset>(hit.to - hit.top, 0)));
  bytes.resize(text.readBlock(hit.top, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

std::vector<HitCell> hitCells(ViewedText& text, const TextHit& hit, std::size_t rowBytes,
                              std::size_t scroll) {
  const std::vector<char> bytes = hitBytes(text, hit);
  text.seek(hit.top);
  std::vector<HitCell> cells;
  forEachHitCell(bytes, hit, rowBytes, scroll, [&](const HitCell& c) { cells.push_back(c); });
  return cells;
}

}  // namespace kdw
