#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/console.h"
#include "views/pager.h"

namespace kdw {
namespace {

constexpr std::size_t kSearchBlock = 256 * 1024;
constexpr char kNotFound[] = "Not found";
constexpr int kProgressWidth = 28;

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

}  // namespace

SearchOutcome findInText(ViewedText& text, FileOffset size, FileOffset from, bool forward,
                         const TextMatch& match, std::size_t rowBytes, SearchWatch& watch,
                         const std::function<void(FileOffset)>& progress, TextHit& hit) {
  if (match.empty() || rowBytes == 0) return SearchOutcome::NotFound;
  // A match with escapes inside it takes up to three bytes a character; blocks overlap by
  // that much, so that none is cut in two.
  const std::size_t overlap = match.size() * 3 + 2;
  std::vector<char> raw(kSearchBlock), shown, scratch;
  std::vector<std::uint32_t> where;
  const auto found = [&](FileOffset base, BlockHit h, FileOffset rowsFrom) {
    hit.from = base + FileOffset(h.from);
    hit.to = base + FileOffset(h.to);
    hit.top = rowsFrom + (hit.from - rowsFrom) / FileOffset(rowBytes) * FileOffset(rowBytes);
    return SearchOutcome::Found;
  };

  if (forward) {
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
        return found(p, h, rowsFrom);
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

  // Back: the last match that starts before `from`, though it may end after it.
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
      return found(low, h, start);
    }
    if (low == 0) break;
    high = low + FileOffset(overlap);
    if (watch.stopped([&] { progress(low); })) return SearchOutcome::Stopped;
  }
  return SearchOutcome::NotFound;
}

bool Pager::searchKey(int key) {
  switch (key) {
    case '/':
    case '?': {
      const bool forward = key == '/';
      std::string typed;
      if (!readSearchText(y2, x1 + 1, x2 - x1 - 1, char(key), typed)) return true;
      const bool again = typed.empty();
      if (again && search_.lastText.empty()) return true;
      if (!again) search_.lastText = typed;
      search_.lastForward = forward;
      // A new text is looked for from the top row on; an empty prompt goes on past it.
      runSearch(forward, !again);
      return true;
    }
    case 'n':
    case 'N':
      if (!search_.lastText.empty()) runSearch(search_.lastForward == (key == 'n'), false);
      return true;
    default: return false;
  }
}

void Pager::runSearch(bool forward, bool fromTop) {
  const FileOffset top = text.position();
  const FileOffset size = std::max<FileOffset>(text.seekEnd(), 0);
  FileOffset from = top;
  if (forward && !fromTop) {
    // Past the top row, as the painter reads it.
    std::vector<char> row(rowBytes());
    const std::size_t got = text.readBlock(top, row.data(), row.size());
    const void* feed = std::memchr(row.data(), '\n', got);
    from = top + (feed ? static_cast<const char*>(feed) - row.data() + 1 : FileOffset(got));
  }
  const TextMatch match(search_.lastText);
  SearchWatch watch;
  const auto progress = [&](FileOffset reached) {
    char line[64];
    const auto percent = size > 0 ? int(std::clamp<FileOffset>(reached * 100 / size, 0, 100)) : 0;
    std::snprintf(line, sizeof line, "Searching... %d%%  Esc stops", percent);
    search_.note.show(y2, x1 + 1, kProgressWidth, line);
  };
  TextHit hit;
  const SearchOutcome outcome =
      findInText(text, size, from, forward, match, rowBytes(), watch, progress, hit);
  search_.note.clear();
  if (outcome == SearchOutcome::Found) {
    search_.hit = hit;
    search_.marked = true;
    text.seek(hit.top);
    scrollToHit();
    return;
  }
  search_.notFound = outcome == SearchOutcome::NotFound;
  text.seek(top);
}

// The hit's cells in its first row, and how each row's cells land on the screen: an escape
// and its byte take none (an escape ending a row takes only itself), a carriage return is
// read as a cell but not drawn, and a row is at most rowBytes bytes.
namespace {

struct HitCell {
  int row;
  std::size_t cell;  // counted from the row's first cell, before the sideways scroll
  int skipped;       // carriage returns before it in the row, from the scroll on
};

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

void Pager::scrollToHit() {
  const std::vector<char> bytes = hitBytes(text, search_.hit);
  text.seek(search_.hit.top);
  std::size_t first = SIZE_MAX, last = 0;
  forEachHitCell(bytes, search_.hit, rowBytes(), 0, [&](const HitCell& c) {
    if (c.row != 0) return;
    first = std::min(first, c.cell);
    last = std::max(last, c.cell + 1);
  });
  if (first == SIZE_MAX) return;
  const auto offset = std::size_t(horizontalOffset);
  if (last > offset + kInteriorWidth)
    horizontalOffset = std::int16_t(std::min<std::size_t>(255, last - kInteriorWidth));
  else if (first < offset)
    horizontalOffset = std::int16_t(first);
}

void Pager::markSearch() {
  if (search_.notFound) {
    search_.note.show(y2, x1 + 1, int(sizeof kNotFound - 1), kNotFound);
    return;
  }
  if (!search_.marked || text.position() != search_.hit.top) return;
  const std::vector<char> bytes = hitBytes(text, search_.hit);
  text.seek(search_.hit.top);
  std::uint8_t* buffer = nullptr;
  std::uint16_t length = 0;
  VioGetBuf(&buffer, &length);
  const auto scroll = std::size_t(horizontalOffset);
  forEachHitCell(bytes, search_.hit, rowBytes(), scroll, [&](const HitCell& c) {
    if (c.row > lastInteriorRow() || c.cell < scroll || c.cell >= scroll + kInteriorWidth) return;
    const int row = y1.value() + 1 + c.row;
    const int column = x1.value() + 1 + int(c.cell - scroll) - c.skipped;
    if (row >= kScreenRows || column < 0 || column >= kScreenColumns) return;
    std::uint8_t& attribute = buffer[row * kRowBytes + column * 2 + 1];
    attribute = std::uint8_t((attribute << 4) | (attribute >> 4));
    VioShowBuf(std::uint16_t(row * kRowBytes + column * 2), 2);
  });
}

void Pager::clearSearchMarks() {
  search_.marked = false;
  search_.notFound = false;
  search_.note.clear();
}

}  // namespace kdw
