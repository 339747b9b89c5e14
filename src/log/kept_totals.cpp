/*
 * Keeps per-run call totals and a ledger of remote systems, and turns them into bytes and back.
 * keptTotalsBytes writes the end of the log they were made for, then the runs, then the remote
 * systems; readKeptTotals takes them in that same order, because the remote systems are checked
 * against the runs. Writer and reader share the visitors eachFigure and eachFigureOf, which keeps
 * their field order in step. totalsHold decides separately whether totals still fit the log as it
 * is now.
 */
#include "log/kept_totals.h"

#include <cstring>

namespace kdw {
namespace {

constexpr char kMagic[8] = {'K', 'D', 'W', '2', 'T', 'O', 'T', '\n'};
// A new layout of the section is a new version: totals of another are no totals at all.
constexpr std::uint64_t kVersion = 1;
// What a pass keeps of the log's first and last bytes, and the longest text of a remote
// system (its address, name or date).
constexpr std::size_t kMostKnownBytes = 4096;
constexpr std::size_t kMostText = 255;

// The date's first record fills the high half, so it outweighs the run's own. If one date stands
// at records 0 and 7 and another at 3, run 7 gives (0, 7), which is below (3, 3): the name from
// run 3 stays although run 7 is later in the file.
std::uint64_t orderOf(std::uint32_t dateFirst, std::uint32_t record) {
  return std::uint64_t(dateFirst) << 32 | record;
}

// The figures of a run, in the order the section holds them.
template <class Totals, class Visit>
void eachFigure(Totals& t, Visit visit) {
  // This order is the stored layout, so adding, removing or moving a figure here needs a new
  // kVersion.
  for (auto& n : t.byKind) visit(n);
  for (auto& n : t.byLine) visit(n);
  for (auto* n : {&t.carrierLost, &t.filesReceived, &t.filesSent, &t.bytesReceived, &t.bytesSent,
                  &t.onlineSeconds, &t.transfers, &t.speedSum, &t.speeds, &t.bestSpeed,
                  &t.efficiencySum, &t.efficiencies})
    visit(*n);
}

template <class Remote, class Visit>
void eachFigureOf(Remote& r, Visit visit) {
  for (auto* n : {&r.calls, &r.bytesReceived, &r.bytesSent, &r.onlineSeconds, &r.carrierLost})
    visit(*n);
}

// Numbers as seven bits a byte, low first: most figures of a day take a byte or three.
void putNumber(std::string& out, std::uint64_t n) {
  // The high bit says that more bytes follow: 300 becomes 0xAC, 0x02, and zero still takes one
  // byte.
  for (; n >= 0x80; n >>= 7) out += char(0x80 | (n & 0x7f));
  out += char(n);
}

void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size());
  out.append(text);
}

// Reads forward through the bytes without passing their end. A failed read may already have moved
// the position, so callers give up on the whole section rather than try again.
class Taker {
 public:
  explicit Taker(std::string_view in) : in_(in) {}
  bool number(std::uint64_t& n) {
    n = 0;
    // Shifts run from 0 to 63 in steps of 7, so ten bytes are the most a number may take; input
    // that ends while the high bit is still set fails.
    for (unsigned shift = 0; shift < 64 && at_ < in_.size(); shift += 7) {
      const auto byte = static_cast<unsigned char>(in_[at_++]);
      n |= std::uint64_t(byte & 0x7f) << shift;
      // The tenth byte holds the top bit alone.
      if (shift == 63 && byte > 1) return false;
      if (byte < 0x80) return true;
    }
    return false;
  }
  bool text(std::string& out, std::size_t most) {
    std::uint64_t size = 0;
    // The size is compared with what is left, not added to at_, because a huge stored size could
    // wrap the sum around.
    if (!number(size) || size > most || size > in_.size() - at_) return false;
    out.assign(in_.data() + at_, std::size_t(size));
    at_ += std::size_t(size);
    return true;
  }
  bool bytes(std::size_t size, char* out) {
    if (size > in_.size() - at_) return false;
    std::memcpy(out, in_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool atEnd() const { return at_ == in_.size(); }
  std::size_t left() const { return in_.size() - at_; }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

bool readEnd(Taker& in, IndexEnd& end) {
  std::uint64_t device = 0, inode = 0, size = 0;
  if (!in.number(device) || !in.number(inode) || !in.number(size) ||
      !in.text(end.head, kMostKnownBytes) || !in.text(end.tail, kMostKnownBytes))
    return false;
  end.device = dev_t(device);
  end.inode = ino_t(inode);
  end.size = FileOffset(size);
  end.valid = true;
  // Comparing the narrowed values with the numbers read refuses a device or inode that does not
  // fit its type. The head and tail may not be longer than the file, which keeps the tail's offset
  // in totalsHold from going negative.
  return end.device == device && end.inode == inode && end.size >= 0 &&
         FileOffset(end.head.size()) <= end.size && FileOffset(end.tail.size()) <= end.size;
}

bool readRuns(Taker& in, std::vector<RunTotals>& runs) {
  std::uint64_t count = 0;
  // Checked before the resize, so a damaged count cannot ask for an enormous allocation.
  if (!in.number(count) || count > kMaxDays) return false;
  runs.resize(std::size_t(count));
  for (RunTotals& run : runs) {
    std::uint64_t settled = 0;
    bool whole = in.number(settled) && settled <= 1;
    eachFigure(run.totals, [&](std::uint64_t& n) { whole = whole && in.number(n); });
    if (!whole) return false;
    run.settled = settled == 1;
  }
  // The last run is never settled: the mailer writes on at its end.
  return runs.empty() || !runs.back().settled;
}

// Remote systems of settled runs only, each address once.
bool readRemotes(Taker& in, const std::vector<RunTotals>& runs, RemoteLedger& ledger) {
  std::uint64_t count = 0;
  // An entry takes at least one byte, so a count above the bytes left is already false.
  if (!in.number(count) || count > in.left()) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    RemoteLedger::Entry e;
    bool whole = in.text(e.remote.address, kMostText) && in.text(e.remote.name, kMostText) &&
                 in.text(e.remote.lastDate, kMostText);
    eachFigureOf(e.remote, [&](std::uint64_t& n) { whole = whole && in.number(n); });
    if (!whole || !in.number(e.namedBy)) return false;
    const std::uint64_t record = e.namedBy & 0xffffffffu;
    // The low half must name a settled run, and the high half, its date's first record, cannot lie
    // after it: (2, 5) passes if run 5 is settled, (6, 5) does not.
    if (record >= runs.size() || (e.namedBy >> 32) > record || !runs[record].settled ||
        e.remote.address.empty() || !ledger.addEntry(std::move(e)))
      return false;
  }
  return true;
}

}  // namespace

void RemoteLedger::add(const std::vector<RemoteTotals>& remotes, std::uint32_t dateFirst,
                       std::uint32_t record) {
  const std::uint64_t order = orderOf(dateFirst, record);
  for (const RemoteTotals& from : remotes) {
    // The map holds positions in entries_, not pointers, so they stay right when the vector grows;
    // entries are only ever appended.
    const auto [at, added] = at_.try_emplace(from.address, entries_.size());
    if (added) entries_.push_back({RemoteTotals{from.address, {}, 0, 0, 0, 0, 0, {}}, order});
    Entry& e = entries_[at->second];
    RemoteTotals& r = e.remote;
    // A new entry already carries this order, so `added` is needed for it to receive its name and
    // date. Figures are summed below in either case, which is why the order of adding affects only
    // the list's order.
    if (added || order > e.namedBy) {
      r.name = from.name;
      r.lastDate = from.lastDate;
      e.namedBy = order;
    }
    r.calls = saturatingSum(r.calls, from.calls);
    r.bytesReceived = saturatingSum(r.bytesReceived, from.bytesReceived);
    r.bytesSent = saturatingSum(r.bytesSent, from.bytesSent);
    r.onlineSeconds = saturatingSum(r.onlineSeconds, from.onlineSeconds);
    r.carrierLost = saturatingSum(r.carrierLost, from.carrierLost);
  }
}

bool RemoteLedger::addEntry(Entry entry) {
  if (!at_.try_emplace(entry.remote.address, entries_.size()).second) return false;
  entries_.push_back(std::move(entry));
  return true;
}

std::vector<RemoteTotals> RemoteLedger::list() const {
  std::vector<RemoteTotals> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.remote);
  return out;
}

bool totalsHold(const KeptTotals& kept, const IndexEnd& now, LogSource& source) {
  const IndexEnd& made = kept.madeFor;
  if (!made.valid || !now.valid || made.device != now.device || made.inode != now.inode ||
      made.size > now.size)
    return false;
  // The pass that made the table saw the same first and last bytes: nothing to read again.
  if (made.size == now.size && made.head == now.head && made.tail == now.tail) return true;
  // The log grew or its known bytes differ, so the old ones are read again at their old places:
  // with made.size 1000 and a tail of 64 bytes, the tail is compared with bytes 936 to 999.
  return bytesOf(source, 0, made.head.size()) == made.head &&
         bytesOf(source, made.size - FileOffset(made.tail.size()), made.tail.size()) == made.tail;
}

std::string keptTotalsBytes(const KeptTotals& kept, const IndexEnd& index) {
  const IndexEnd& made = kept.madeFor;
  // A settled last run is not written because readRuns would refuse the section. The totals may be
  // of a shorter state of the same file than the index, but not of a longer one.
  if (!made.valid || !index.valid || made.device != index.device || made.inode != index.inode ||
      made.size > index.size || kept.runs.empty() || kept.runs.back().settled)
    return {};
  std::string out(kMagic, sizeof kMagic);
  putNumber(out, kVersion);
  putNumber(out, std::uint64_t(made.device));
  putNumber(out, std::uint64_t(made.inode));
  putNumber(out, std::uint64_t(made.size));
  putText(out, made.head);
  putText(out, made.tail);
  putNumber(out, kept.runs.size());
  for (const RunTotals& run : kept.runs) {
    putNumber(out, run.settled ? 1 : 0);
    eachFigure(run.totals, [&](std::uint64_t n) { putNumber(out, n); });
  }
  putNumber(out, kept.remotes.entries().size());
  for (const RemoteLedger::Entry& e : kept.remotes.entries()) {
    for (const std::string* text : {&e.remote.address, &e.remote.name, &e.remote.lastDate})
      putText(out, std::string_view(*text).substr(0, kMostText));
    eachFigureOf(e.remote, [&](std::uint64_t n) { putNumber(out, n); });
    putNumber(out, e.namedBy);
  }
  return out;
}

bool readKeptTotals(std::string_view bytes, KeptTotals& kept) {
  Taker in(bytes);
  char magic[sizeof kMagic];
  std::uint64_t version = 0;
  // Filled aside and moved over only when everything has passed, so a refused section leaves
  // `kept` as it was. Bytes left over after the last entry also refuse it.
  KeptTotals read;
  if (!in.bytes(sizeof magic, magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
      !in.number(version) || version != kVersion || !readEnd(in, read.madeFor) ||
      !readRuns(in, read.runs) || !readRemotes(in, read.runs, read.remotes) || !in.atEnd())
    return false;
  kept = std::move(read);
  return true;
}

}  // namespace kdw
