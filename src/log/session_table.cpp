/*
 * Keeps a day's sessions in memory up to a budget and reads the rest back from the log on demand.
 * A load runs beginLoad, then addCompleted for the finished sessions in log order, then endLoad
 * with the current one. Once a record does not fit, it and the later ones are only counted, with a
 * scan point saved for each block of them. Indexing tries the held records, then the counted ones,
 * then the current one; a counted record has its block scanned again, with the same runs and
 * filter, into one of two cached slots.
 */
#include "log/session_table.h"

#include "log/day_scan.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kdw {
namespace {

// Each text of the fields as the record keeps it, in SessionText order.
std::array<std::string_view, kSessionTextCount> textsOf(const SessionFields& f) {
  return {fieldText(f.sessionWith), fieldText(f.length),     fieldText(f.modemReport),
          fieldText(f.files),       fieldText(f.bytes),      fieldText(f.time),
          fieldText(f.date),        fieldText(f.mailerLine), fieldText(f.systemLine),
          fieldText(f.flagsLine),   fieldText(f.timeLine),   fieldText(f.line)};
}

const SessionRecord& emptyRecord() {
  static const SessionRecord kEmpty;
  return kEmpty;
}

}  // namespace

const char* kindText(SessionKind kind) {
  switch (kind) {
    case SessionKind::Incoming: return keyword(Keyword::Incoming);
    case SessionKind::Outgoing: return keyword(Keyword::Outgoing);
    case SessionKind::Human: return keyword(Keyword::Human);
    case SessionKind::Voice: return keyword(Keyword::Voice);
    case SessionKind::Other: return keyword(Keyword::Other);
    case SessionKind::None: break;
  }
  return "";
}

std::string_view SessionRecord::text(SessionText which) const {
  const std::size_t n = std::size_t(which);
  std::size_t at = 0;
  // Each text takes its size plus one byte for the NUL: with sizes 5, 0 and 12, text 2 starts at 6
  // + 1 = 7.
  for (std::size_t i = 0; i < n; ++i) at += sizes_[i] + 1u;
  return {texts_ + at, sizes_[n]};
}

void SessionStore::add(const SessionFields& fields) {
  const auto texts = textsOf(fields);
  std::size_t total = 0;
  for (std::string_view t : texts) total += t.size() + 1;
  SessionRecord& r = records_.emplace_back();
  r.endOffset = fields.endOffset;
  r.startOffset = fields.startOffset;
  r.carrierLost = fields.carrierLost;
  r.kind = fields.kind;
  r.filesCut = fields.filesCut;
  r.bytesCut = fields.bytesCut;
  char* at = arena_.take(total);
  r.texts_ = at;
  for (std::size_t i = 0; i < kSessionTextCount; ++i) {
    r.sizes_[i] = std::uint8_t(texts[i].size());
    std::memcpy(at, texts[i].data(), texts[i].size());
    at += texts[i].size();
    *at++ = '\0';
  }
}

bool SessionStore::roomFor(std::size_t budget) const {
  // A full vector doubles, and the texts may need a new chunk.
  const std::size_t records =
      records_.size() < records_.capacity() ? records_.capacity() : 2 * records_.capacity() + 1;
  // A full vector of 100 slots is counted as 201; the extra one makes an empty vector of capacity
  // 0 count one record.
  return records * sizeof(SessionRecord) + arena_.bytes() + TextArena::kChunkSize <= budget;
}

void SessionStore::clear() {
  // Swapping with an empty vector gives the memory back, which vector::clear would not.
  std::vector<SessionRecord>().swap(records_);
  arena_.clear();
}

SessionTable::SessionTable(SessionTable&& other) noexcept { swap(other); }

SessionTable& SessionTable::operator=(SessionTable&& other) noexcept {
  // Going through a temporary frees the old records when it is destroyed, and a table moved onto
  // itself keeps its own.
  SessionTable gone(std::move(other));
  swap(gone);
  return *this;
}

void SessionTable::swap(SessionTable& other) noexcept {
  std::swap(held_, other.held_);
  std::swap(points_, other.points_);
  std::swap(spilled_, other.spilled_);
  std::swap(current_, other.current_);
  std::swap(size_, other.size_);
  std::swap(runs_, other.runs_);
  std::swap(stream_, other.stream_);
  std::swap(filter_, other.filter_);
  std::swap(mostHeld_, other.mostHeld_);
  std::swap(mostHeldBytes_, other.mostHeldBytes_);
  std::swap(blocks_, other.blocks_);
  std::swap(lastBlock_, other.lastBlock_);
}

const SessionRecord& SessionTable::operator[](std::size_t i) const {
  if (i < held_.size()) return held_[i];
  // With 1000 held and 300 spilled, index 1200 becomes 200, which is entry 72 of block 1, and
  // index 1300 is the current record.
  i -= held_.size();
  if (i < spilled_) {
    const Block& block = blockFor(i / kBlock);
    const std::size_t j = i % kBlock;
    // A log cut since the load reads back fewer records: those that are gone read empty.
    return j < block.records.size() ? block.records[j] : emptyRecord();
  }
  if (i == spilled_ && current_.size() > 0) return current_[0];
  return emptyRecord();
}

const SessionRecord& SessionTable::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("session record");
  return (*this)[i];
}

const SessionTable::Block& SessionTable::blockFor(std::size_t block) const {
  for (std::size_t s = 0; s < blocks_.size(); ++s) {
    if (blocks_[s].index == block) {
      lastBlock_ = s;
      return blocks_[s];
    }
  }
  // Takes the slot that was not read last, so references into the block used just before this one
  // stay valid.
  lastBlock_ = (lastBlock_ + 1) % blocks_.size();
  Block& slot = blocks_[lastBlock_];
  slot.index = block;
  slot.records.clear();
  if (!stream_ || !stream_->source()) return slot;
  // The last block may be short: of 300 spilled records, block 2 has 300 - 256 = 44.
  const std::size_t count = std::min(kBlock, spilled_ - block * kBlock);
  slot.records.reserve(count);
  DayScan scan(*stream_->source(), runs_, points_[block], filter_);
  while (slot.records.size() < count && scan.next()) slot.records.add(scan.record());
  return slot;
}

void SessionTable::clear() {
  held_.clear();
  std::vector<ScanPoint>().swap(points_);
  spilled_ = 0;
  current_.clear();
  for (Block& b : blocks_) {
    // No block has this index; with the old one left in place, the next day's block could be
    // answered from this day's records.
    b.index = SIZE_MAX;
    b.records.clear();
  }
  size_ = 0;
}

void SessionTable::push_back(const SessionFields& fields) {
  // The budget is not asked and only held records are counted, so this needs a table that has
  // spilled none, as after clear().
  held_.add(fields);
  size_ = held_.size();
}

SessionTable& SessionTable::operator=(std::initializer_list<SessionFields> records) {
  clear();
  for (const SessionFields& r : records) push_back(r);
  return *this;
}

void SessionTable::beginLoad(std::size_t slots, std::vector<DayRun> runs, char filter,
                             const LogStream* stream) {
  clear();
  size_ = slots;
  runs_ = std::move(runs);
  stream_ = stream;
  filter_ = filter;
  // One allocation for a day within the budget, rather than a table that doubles as it fills;
  // half the budget at most, the texts need room too.
  held_.reserve(std::min({slots + 1, mostHeld_, mostHeldBytes_ / 2 / sizeof(SessionRecord)}));
}

bool SessionTable::holdsMore() const {
  // Once one record has spilled, no later one is held, even if it would fit, because held records
  // must come before all spilled ones.
  return spilled_ == 0 && held_.size() < mostHeld_ && held_.roomFor(mostHeldBytes_);
}

void SessionTable::addCompleted(const SessionFields& fields, const ScanPoint& before) {
  if (holdsMore()) {
    held_.add(fields);
    return;
  }
  // Records 0, 128, 256 and so on of the spilled ones save their point, so points_[b] is where
  // block b starts.
  if (spilled_ % kBlock == 0) points_.push_back(before);
  ++spilled_;
}

void SessionTable::endLoad(const SessionFields& current) {
  if (holdsMore()) {
    held_.add(current);
  } else {
    current_.add(current);
  }
  // Slots set by beginLoad and not filled stay as empty records at the end; the size grows only
  // when more sessions came.
  size_ = std::max(size_, held_.size() + spilled_ + current_.size());
}

void SessionTable::setBudget(std::size_t mostHeld, std::size_t mostHeldBytes) {
  mostHeld_ = mostHeld;
  mostHeldBytes_ = mostHeldBytes;
}

std::size_t SessionTable::bytes() const {
  std::size_t n = held_.bytes() + current_.bytes() + points_.capacity() * sizeof(ScanPoint);
  for (const Block& b : blocks_) n += b.records.bytes();
  return n;
}

}  // namespace kdw
