// The sessions (calls) of one day, loaded from the day's lines in the log.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "log/day_table.h"
#include "log/keyword_set.h"
#include "log/log_stream.h"
#include "log/session_fields.h"
#include "log/text_arena.h"

namespace kdw {

// The kind's display text: the current text of its bound keyword; empty for None.
const char* kindText(SessionKind kind);

// The texts of a session, in the order they lie in the table's arena.
enum class SessionText : std::uint8_t {
  SessionWith,
  Length,
  ModemReport,
  Files,
  Bytes,
  Time,
  Date,
  MailerLine,
  SystemLine,
  FlagsLine,
  TimeLine,
  Line,
};
inline constexpr std::size_t kSessionTextCount = 12;
// The texts of a record that has none: twelve empty texts.
inline constexpr char kNoSessionTexts[kSessionTextCount] = {};

// One session as the table keeps it: the same fields, each text only as long as it is, in the
// arena of the table that made it. A text's view is followed by a NUL in memory.
class SessionRecord {
 public:
  FileOffset endOffset = 0;
  FileOffset startOffset = 0;
  std::uint8_t carrierLost = 0;
  SessionKind kind = SessionKind::None;
  bool filesCut = false;  // as the fields say
  bool bytesCut = false;

  std::string_view sessionWith() const { return text(SessionText::SessionWith); }
  std::string_view length() const { return text(SessionText::Length); }
  std::string_view modemReport() const { return text(SessionText::ModemReport); }
  std::string_view files() const { return text(SessionText::Files); }
  std::string_view bytes() const { return text(SessionText::Bytes); }
  std::string_view time() const { return text(SessionText::Time); }
  std::string_view date() const { return text(SessionText::Date); }
  std::string_view mailerLine() const { return text(SessionText::MailerLine); }
  std::string_view systemLine() const { return text(SessionText::SystemLine); }
  std::string_view flagsLine() const { return text(SessionText::FlagsLine); }
  std::string_view timeLine() const { return text(SessionText::TimeLine); }
  std::string_view line() const { return text(SessionText::Line); }

  std::string_view text(SessionText which) const;

 private:
  friend class SessionStore;
  const char* texts_ = kNoSessionTexts;  // the texts one after another, each NUL-ended
  std::array<std::uint8_t, kSessionTextCount> sizes_{};  // every capacity is below 256
};

// Records packed into one arena.
class SessionStore {
 public:
  const SessionRecord& operator[](std::size_t i) const { return records_[i]; }
  std::size_t size() const { return records_.size(); }
  std::size_t bytes() const { return records_.capacity() * sizeof(SessionRecord) + arena_.bytes(); }
  void reserve(std::size_t n) { records_.reserve(n); }
  // Whether one more record of any length leaves the store within `budget` bytes.
  bool roomFor(std::size_t budget) const;
  void add(const SessionFields& fields);
  void clear();

 private:
  std::vector<SessionRecord> records_;
  TextArena arena_;
};

// The loaded day's sessions, replaced on every load. Records 0 to loadedCount - 1 are the
// completed sessions, the record at loadedCount is the current one, and the rest, up to size(),
// are empty. The table holds the records of a day up to a budget; past it, it keeps a point to
// start reading from every kBlock records and reads those back from the log when asked for.
class SessionTable {
 public:
  static constexpr std::size_t kBlock = 128;
  // The records held in memory at most, and the bytes they take.
  static constexpr std::size_t kMostHeld = std::size_t{256} * 1024;
  static constexpr std::size_t kMostHeldBytes = std::size_t{32} * 1024 * 1024;

  SessionTable() = default;
  // A table moved from is left empty: its records live on in the other.
  SessionTable(SessionTable&& other) noexcept;
  SessionTable& operator=(SessionTable&& other) noexcept;

  std::size_t size() const { return size_; }
  // The record; one read back from the log stays valid until a record of a third block is
  // asked for.
  const SessionRecord& operator[](std::size_t i) const;
  const SessionRecord& at(std::size_t i) const;

  class Iterator {
   public:
    const SessionRecord& operator*() const { return (*table_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    friend class SessionTable;
    Iterator(const SessionTable* table, std::size_t i) : table_(table), i_(i) {}
    const SessionTable* table_;
    std::size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }

  // A table of exactly these records, as a load that completed all but the last would leave.
  void clear();
  void push_back(const SessionFields& fields);
  SessionTable& operator=(std::initializer_list<SessionFields> records);

  // A load: `slots` records, all empty, for a day of these runs read through `filter`; then
  // each completed record with the scan's point before it; then the current record.
  // Records read back later come from `stream`, which the table's owner keeps open beside it.
  void beginLoad(std::size_t slots, std::vector<DayRun> runs, char filter, const LogStream* stream);
  void addCompleted(const SessionFields& fields, const ScanPoint& before);
  void endLoad(const SessionFields& current);

  // Lowers the budget, so that a test can see a small day read back.
  void setBudget(std::size_t mostHeld, std::size_t mostHeldBytes);
  // The records read back from the log rather than held.
  std::size_t spilledCount() const { return spilled_; }
  // The bytes the table holds now.
  std::size_t bytes() const;

 private:
  struct Block {
    std::size_t index = SIZE_MAX;
    SessionStore records;
  };
  const Block& blockFor(std::size_t block) const;
  void swap(SessionTable& other) noexcept;
  bool holdsMore() const;  // a completed record may still be held

  SessionStore held_;              // records 0 to held_.size() - 1
  std::vector<ScanPoint> points_;  // where each block of records read back starts
  std::size_t spilled_ = 0;        // records after the held ones, read back
  SessionStore current_;           // the current record, when records are read back
  std::size_t size_ = 0;
  std::vector<DayRun> runs_;
  char filter_ = '0';
  const LogStream* stream_ = nullptr;
  std::size_t mostHeld_ = kMostHeld;
  std::size_t mostHeldBytes_ = kMostHeldBytes;
  mutable std::array<Block, 2> blocks_;
  mutable std::size_t lastBlock_ = 0;  // the slot of blocks_ read last
};

}  // namespace kdw
