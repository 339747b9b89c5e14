// The sessions of a day and their statistics as the plain code computes them, line by line with
// fgets and strstr: the reference that the loader's one-pass word search and the statistics'
// gathered transfers are held to. Header only, so that the fuzz target can take it too.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "log/call_stats.h"
#include "log/day_table.h"
#include "log/keyword_set.h"
#include "log/log_line.h"
#include "log/session_table.h"
#include "reference_index.h"

namespace kdw::test {
namespace reference {

struct Piece {
  const char* text = nullptr;
  std::size_t size = 0;
};

inline Piece nextPiece(const char*& cursor, char delim) {
  while (*cursor == delim) ++cursor;
  if (*cursor == '\0') return {};
  const char* start = cursor;
  while (*cursor != '\0' && *cursor != delim) ++cursor;
  return {start, std::size_t(cursor - start)};
}

inline Piece pieceAt(const char* text, char delim, int n) {
  Piece piece;
  for (int i = 0; i < n; ++i) {
    piece = nextPiece(text, delim);
    if (!piece.text) return {};
  }
  return piece;
}

template <std::size_t N>
void copyField(char (&field)[N], const char* text, std::size_t size, std::size_t max,
               bool cutLineEnd) {
  size = text ? std::min({size, max, N - 1}) : 0;
  if (cutLineEnd && size > 0)
    size = std::min(size, std::strcspn(std::string(text, size).c_str(), "\r\n"));
  if (size > 0) std::memcpy(field, text, size);
  field[size] = '\0';
}

template <std::size_t N>
void copyRest(char (&field)[N], const char* from, std::size_t max) {
  copyField(field, from, strnlen(from, max), max, true);
}

template <std::size_t N>
void copyAfter(char (&field)[N], const char* keyword, std::size_t skip, std::size_t max) {
  if (strnlen(keyword, skip) < skip) {
    field[0] = '\0';
    return;
  }
  copyRest(field, keyword + skip, max);
}

inline void takeTokens(SessionFields& record, const char* line) {
  const char* cursor = line;
  const Piece date = nextPiece(cursor, ' ');
  copyField(record.date, date.text, date.size, 8, false);
  const Piece time = nextPiece(cursor, ' ');
  copyField(record.time, time.text, time.size, 8, false);
  const Piece field = nextPiece(cursor, ' ');
  if (field.size < 2) {
    record.line[0] = '\0';
    return;
  }
  const std::string rest(field.text + 1, field.size - 1);
  const char* restCursor = rest.c_str();
  const Piece line1 = nextPiece(restCursor, ',');
  copyField(record.line, line1.text, line1.size, 6, false);
}

}  // namespace reference

// A completed session with the RE and SE lines (from the keyword on) of its range.
struct ReferenceSession {
  SessionFields fields;
  std::vector<std::string> transfers;
};

// The completed sessions of the day `date` read through `filter` from the log at `path`. The
// lines of each run of the date run through the state machine in file order, each run from a
// clear state; after a run, while a full session of the day is open, the lines that follow are
// read too, up to its closing line, and up to the first line that opens a session or is a
// one-line session (that one is its own day's).
// `lines` are the log's, as referenceLines reads them.
inline std::vector<ReferenceSession> referenceSessions(const char* path,
                                                       const std::vector<ReferenceLine>& lines,
                                                       const std::string& date, char filter) {
  using namespace reference;
  std::vector<ReferenceSession> sessions;
  std::FILE* log = std::fopen(path, "rb");
  if (!log) return sessions;
  const auto find = [](const char* line, Keyword k) { return std::strstr(line, keyword(k)); };
  SessionFields record;
  std::uint8_t open = 0;
  const auto callOpen = [&] {
    return open != 0 &&
           (record.kind == SessionKind::Incoming || record.kind == SessionKind::Outgoing);
  };
  bool readingPast = false;
  bool seen = false;
  for (const ReferenceLine& read : lines) {
    const bool inDay = read.day == date;
    if (inDay) {
      // A run starts afresh: a call left open at the end of the last one is dropped.
      if (seen && &read != &lines[0] && lines[&read - &lines[0] - 1].day != date) {
        open = 0;
        record = SessionFields{};
      }
      seen = true;
      readingPast = false;
    } else {
      // The line after a run: read on only for an open call.
      if (seen && !readingPast && lines[&read - &lines[0] - 1].day == date) readingPast = true;
      if (!readingPast || !callOpen()) {
        readingPast = false;
        continue;
      }
    }
    const bool past = !inDay;
    const char* line = read.text.c_str();
    const std::size_t length = read.text.size();
    if (filter != '0' && (length <= kLineDigitColumn || line[kLineDigitColumn] != filter)) continue;
    const FileOffset after = read.offset + FileOffset(read.bytes.size());
    const char* opening = find(line, Keyword::Insession);
    const SessionKind kind = opening ? SessionKind::Incoming : SessionKind::Outgoing;
    if (!opening) opening = find(line, Keyword::Outsession);
    if (opening) {
      if (past) {
        readingPast = false;
        continue;
      }
      record.kind = kind;
      copyAfter(record.modemReport, opening, 14, 70);
      takeTokens(record, line);
      record.startOffset = after;
      record.carrierLost = 0;
      ++open;
      continue;
    }
    if (open != 0) {
      if (const char* k = find(line, Keyword::Sessionwith)) {
        copyAfter(record.sessionWith, k, 12, 30);
        continue;
      }
      if (find(line, Keyword::CarrierLost)) {
        record.carrierLost = 1;
        continue;
      }
      const std::pair<Keyword, char*> rests[] = {{Keyword::Mailer, record.mailerLine},
                                                 {Keyword::RSystem, record.systemLine},
                                                 {Keyword::Flags, record.flagsLine},
                                                 {Keyword::Rtime, record.timeLine}};
      const std::size_t most[] = {255, 78, 78, 69};
      bool taken = false;
      for (std::size_t r = 0; r < 4 && !taken; ++r) {
        const char* k = find(line, rests[r].first);
        if (!k) continue;
        const std::size_t size = std::min(strnlen(k, most[r]), std::strcspn(k, "\r\n"));
        std::memcpy(rests[r].second, k, size);
        rests[r].second[size] = '\0';
        taken = true;
      }
      if (taken) continue;
    }
    const char* done = find(line, Keyword::Done);
    if (done && open != 0) {
      if (pieceAt(done, ',', 2).size < 7) continue;
      Piece length = pieceAt(done, ',', 3);
      if (length.size > 0) ++length.text, --length.size;
      copyField(record.length, length.text, length.size, 10, false);
      const Piece files = pieceAt(done, ',', 4);
      copyField(record.files, files.text, files.size, 7, true);
      const Piece bytes = pieceAt(done, ',', 5);
      copyField(record.bytes, bytes.text, bytes.size, 25, true);
      // Only a piece longer than its field, before its line end, was cut.
      const auto cut = [](Piece p, std::size_t most) {
        return p.text && std::strcspn(std::string(p.text, p.size).c_str(), "\r\n") > most;
      };
      record.filesCut = cut(files, 7);
      record.bytesCut = cut(bytes, 25);
      record.endOffset = after;
      open = 0;
      sessions.push_back({record, {}});
      record = SessionFields{};
      continue;
    }
    const std::tuple<Keyword, SessionKind, const char*, const char*> ones[] = {
        {Keyword::Human, SessionKind::Human, "Human call", "???"},
        {Keyword::Voice, SessionKind::Voice, "Voice", ""},
        {Keyword::Other, SessionKind::Other, "Other connection", ""}};
    bool stop = false;
    for (const auto& one : ones) {
      if (!find(line, std::get<0>(one))) continue;
      if (past) {
        stop = true;
        break;
      }
      takeTokens(record, line);
      SessionFields made;
      std::memcpy(made.date, record.date, sizeof made.date);
      std::memcpy(made.time, record.time, sizeof made.time);
      std::memcpy(made.line, record.line, sizeof made.line);
      made.carrierLost = record.carrierLost;
      std::snprintf(made.sessionWith, sizeof made.sessionWith, " %s", std::get<2>(one));
      std::snprintf(made.length, sizeof made.length, " %s", std::get<3>(one));
      std::snprintf(made.files, sizeof made.files, " %s", std::get<3>(one));
      std::snprintf(made.bytes, sizeof made.bytes, " %s", std::get<3>(one));
      made.kind = std::get<1>(one);
      made.startOffset = made.endOffset = after;
      record = made;
      ++open;
      sessions.push_back({record, {}});
      record = SessionFields{};
      break;
    }
    if (stop) readingPast = false;
  }
  // The transfers: every line of a session's range, 254 bytes at a time as the report reads.
  for (ReferenceSession& s : sessions) {
    if (s.fields.kind == SessionKind::None || s.fields.endOffset <= s.fields.startOffset) continue;
    fseeko(log, s.fields.startOffset, SEEK_SET);
    char piece[255];
    while (ftello(log) < s.fields.endOffset && std::fgets(piece, sizeof piece, log)) {
      const char* at = std::strstr(piece, keyword(Keyword::RE));
      if (!at) at = std::strstr(piece, keyword(Keyword::SE));
      if (at) s.transfers.emplace_back(at);
    }
  }
  std::fclose(log);
  return sessions;
}

inline std::vector<ReferenceSession> referenceSessions(const char* path, const std::string& date,
                                                       char filter) {
  return referenceSessions(path, referenceLines(path), date, filter);
}

// A transfer line's figures read with strstr and strtol from the report's 40 bytes, padded with
// blanks and followed by one.
inline TransferFigures referenceTransfer(std::string_view fromKeyword) {
  const std::string_view line = fromKeyword.substr(0, fromKeyword.find_first_of("\r\n"));
  char text[TransferText::kMost + 2];
  std::memset(text, ' ', TransferText::kMost + 1);
  text[TransferText::kMost + 1] = '\0';
  std::memcpy(text, line.data(), std::min(line.size(), TransferText::kMost));
  TransferFigures figures;
  const char* cps = std::strstr(text, "CPS ");
  if (!cps) return figures;
  char* end = nullptr;
  const long value = std::strtol(cps + 3, &end, 10);
  if (end != cps + 3 && value >= 0) figures.efficiency = std::uint64_t(value);
  const char* digits = cps;
  while (digits > text && digits[-1] == ' ') --digits;
  const char* last = digits;
  while (digits > text && digits[-1] >= '0' && digits[-1] <= '9') --digits;
  if (digits != last) {
    errno = 0;
    const unsigned long long speed = std::strtoull(digits, nullptr, 10);
    if (errno != ERANGE) figures.speed = speed;
  }
  return figures;
}

// The totals of those sessions, counted by the counting rules one session at a time.
inline CallTotals referenceTotals(const std::vector<ReferenceSession>& sessions) {
  CallTotals totals;
  SessionStore store;
  for (const ReferenceSession& s : sessions) {
    store.clear();
    store.add(s.fields);
    std::vector<TransferFigures> figures;
    for (const std::string& t : s.transfers) figures.push_back(referenceTransfer(t));
    CallTotals one;
    countSession(store[0], figures, one);
    totals.add(one);
  }
  return totals;
}

}  // namespace kdw::test
