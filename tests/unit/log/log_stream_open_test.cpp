// Opening the log by its names: several files come in the order of their first dates, whatever
// the order of naming; a file named twice is read once; a file that cannot be opened fails the
// whole, with its place; a file's first bytes, not its name, tell an archive.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "log/log_source.h"
#include "log/log_stream.h"
#include "support/archives.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/source_reads.h"

namespace kdw::test {
namespace {

// One log file of a case. The text stays uncompressed here even when the file on disk is an
// archive, so it can serve as the bytes expected back from the open log.
struct File {
  std::string name;
  std::string text;
  // The default lets a case leave the format out for a plain file, as {"feb", dated(...)} does.
  Compression format = Compression::None;
};

class LogStreamOpenTest : public KdwTest {
 protected:
  // Compression happens only on the way to disk, so the case's own text is left as it was for
  // joined() to use.
  void write(const File& file) { writeFile(file.name, compress(file.format, file.text)); }
  // The bytes of the named files one after another, as the open log should read.
  static std::string joined(const std::vector<File>& files, const std::vector<std::string>& names) {
    std::string all;
    // The names drive the outer loop, so the result follows their order and not that of `files`. A
    // name that matches no file adds nothing.
    for (const std::string& name : names)
      for (const File& f : files)
        if (f.name == name) all += f.text;
    return all;
  }
  // A larger `secondsAgo` makes an older file: 200 was written before 100.
  static void setMtime(const std::string& name, int secondsAgo) {
    std::filesystem::last_write_time(
        name, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  }
};

// The very first line carries the date and time, so a file made of this alone takes its place from
// that line. Cases put other text before it to move the date further in.
std::string dated(const char* date, const char* time) {
  return logLine(date, time, '1', "Event started") + logLine(date, time, '1', "Stat: idle");
}

TEST_F(LogStreamOpenTest, FilesComeInTheOrderOfTheirFirstDatesWhateverTheOrderOfNaming) {
  // `named` is what open() is given and `order` what names() must return. The two differ in each
  // case, so keeping the order of naming would fail.
  struct Case {
    const char* what;
    std::vector<File> files;
    std::vector<std::string> named;
    std::vector<std::string> order;
  };
  // Read month first, 01/02/99 and 02/01/99 would be 2 January and 1 February and the pair would
  // swap; day first, 02/01/99 is the earlier. In "late" the other program's line, the blank line
  // and 31/02/99 name no calendar day, so its place comes from 05/03/99, a day before "later".
  const Case cases[] = {
      {"70 to 99 are the 1900s, 00 to 69 the 2000s",
       {{"y2069", dated("01/01/69", "00:00:01")},
        {"y1999.xz", dated("31/12/99", "23:59:00"), Compression::Xz},
        {"y2000", dated("01/01/00", "00:00:01")},
        {"y1970.gz", dated("15/06/70", "12:00:00"), Compression::Gzip}},
       {"y2069", "y2000", "y1970.gz", "y1999.xz"},
       {"y1970.gz", "y1999.xz", "y2000", "y2069"}},
      {"the day before the month",
       {{"feb", dated("01/02/99", "10:00:00")}, {"jan", dated("02/01/99", "10:00:00")}},
       {"feb", "jan"},
       {"jan", "feb"}},
      {"on the same day, by the time",
       {{"evening.bz2", dated("02/02/99", "23:00:00"), Compression::Bzip2},
        {"morning.zst", dated("02/02/99", "08:00:00"), Compression::Zstd}},
       {"evening.bz2", "morning.zst"},
       {"morning.zst", "evening.bz2"}},
      {"the first line that names a calendar day",
       {{"late", "Some other program\r\n\r\n" + dated("31/02/99", "09:00:00") +
                     dated("05/03/99", "09:00:00")},
        {"later", dated("06/03/99", "09:00:00")}},
       {"later", "late"},
       {"late", "later"}},
      {"a date after blanks, and its time after it",
       {{"ten", " " + dated("02/02/99", "10:00:00")}, {"nine", dated("02/02/99", "09:00:00")}},
       {"ten", "nine"},
       {"nine", "ten"}},
      {"a date alone at the end, without its line end",
       {{"bare", "02/02/99"}, {"whole", dated("01/02/99", "10:00:00")}},
       {"bare", "whole"},
       {"whole", "bare"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const File& f : c.files) write(f);
    // Each file written after the ones it comes before: only the dates can give the order.
    for (std::size_t i = 0; i < c.order.size(); ++i) setMtime(c.order[i], int(100 + i));
    LogStream stream;
    ASSERT_TRUE(stream.open(c.named));
    EXPECT_EQ(stream.names(), c.order);
    EXPECT_TRUE(stream.joined());
    EXPECT_EQ(stream.name(), c.order.back());
    EXPECT_EQ(stream.get(), nullptr) << "a history is only read";
    const Got read = readWhole(*stream.source());
    EXPECT_EQ(read.error, 0);
    // Compared inside EXPECT_TRUE, so a failure does not print both logs in full.
    EXPECT_TRUE(read.bytes == joined(c.files, c.order));
    for (const File& f : c.files) std::filesystem::remove(f.name);
  }
}

// Between files that begin alike, and after the dated files, the file written last comes last.
TEST_F(LogStreamOpenTest, TheTimeOfTheLastWriteOrdersFilesThatBeginAlike) {
  // "a" and "b" share this beginning and differ only in their last line, so date and time tie and
  // only the last write can part them.
  const std::string start = dated("01/02/99", "10:00:00");
  writeFile("a", start + "a\r\n");
  writeFile("b", start + "b\r\n");
  // An empty file and one without any date: both are dateless and belong after the dated files.
  writeFile("orvex.log", "");
  writeFile("other.log", "Some other program\r\n");
  writeFile("orvex.log.1", dated("02/02/99", "10:00:00"));
  // The most recent write of all five files, yet it must come before the dateless ones: a date
  // counts before the time of writing.
  setMtime("orvex.log.1", 10);
  // Both directions are tried, so neither the names nor the order of naming can settle the tie by
  // luck.
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "a written first" : "b written first");
    setMtime("a", aFirst ? 200 : 100);
    setMtime("b", aFirst ? 100 : 200);
    setMtime("orvex.log", aFirst ? 50 : 60);
    setMtime("other.log", aFirst ? 60 : 50);
    LogStream stream;
    ASSERT_TRUE(stream.open({"orvex.log", "other.log", "b", "orvex.log.1", "a"}));
    // With `aFirst`, other.log was written 60 seconds ago and orvex.log 50, so other.log comes
    // first; otherwise the ages are swapped.
    const std::vector<std::string> dateless =
        aFirst ? std::vector<std::string>{"other.log", "orvex.log"}
               : std::vector<std::string>{"orvex.log", "other.log"};
    std::vector<std::string> order =
        aFirst ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"b", "a"};
    // Dated 02/02/99, a day after "a" and "b", so it follows them in both rounds.
    order.push_back("orvex.log.1");
    order.insert(order.end(), dateless.begin(), dateless.end());
    EXPECT_EQ(stream.names(), order);
  }
}

TEST_F(LogStreamOpenTest, AFileNamedTwiceIsReadOnce) {
  const std::string older = dated("01/02/99", "10:00:00");
  const std::string newer = dated("02/02/99", "10:00:00");
  writeFile("orvex.log.1", older);
  writeFile("orvex.log", newer);
  // A hard link is a second name for the same file, so comparing paths, even tidied ones, would
  // not find this repeat.
  ASSERT_EQ(::link("orvex.log", "linked.log"), 0);
  struct Case {
    std::vector<std::string> named;
    std::vector<std::string> names;
    std::string bytes;
  };
  // Of several names for one file, the one given first is kept: orvex.log stays, while ./orvex.log
  // and linked.log drop out.
  const Case cases[] = {
      {{"orvex.log", "orvex.log.1", "orvex.log"}, {"orvex.log.1", "orvex.log"}, older + newer},
      {{"orvex.log", "./orvex.log"}, {"orvex.log"}, newer},
      {{"orvex.log", "linked.log", "orvex.log.1"}, {"orvex.log.1", "orvex.log"}, older + newer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named.size());
    LogStream stream;
    ASSERT_TRUE(stream.open(c.named));
    EXPECT_EQ(stream.names(), c.names);
    // It is the number of files left that counts: orvex.log and ./orvex.log are two names but one
    // file, so nothing is joined.
    EXPECT_EQ(stream.joined(), c.names.size() > 1);
    EXPECT_EQ(readWhole(*stream.source()).bytes, c.bytes);
  }
}

TEST_F(LogStreamOpenTest, AFileThatCannotBeOpenedFailsTheWholeWithItsPlace) {
  writeFile("a.log", dated("01/02/99", "10:00:00"));
  writeFile("b.log", dated("02/02/99", "10:00:00"));
  ::mkdir("folder", 0700);
  struct Case {
    std::vector<std::string> named;
    int error;
    // Counted from 0 in `named` as given. In the second case missing.log has place 3, although
    // only two different files stand before it.
    std::size_t failed;
  };
  const Case cases[] = {
      {{"a.log", "missing.log", "b.log"}, ENOENT, 1},
      // The place among the names given, repeats counted.
      {{"a.log", "a.log", "b.log", "missing.log"}, ENOENT, 3},
      {{"b.log", "folder"}, EISDIR, 1},
      {{"missing.log"}, ENOENT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named.back());
    LogStream stream;
    // A log is opened first so that the failed open below has something to let go of.
    ASSERT_TRUE(stream.open("a.log"));
    // No case has a place 99, so a failure that left `failed` unset would show.
    std::size_t failed = 99;
    // Cleared so that an error left from the round before cannot pass for this one's.
    errno = 0;
    EXPECT_FALSE(stream.open(c.named, &failed));
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(failed, c.failed);
    // Nothing is left open, not even the log open before.
    EXPECT_EQ(stream.source(), nullptr);
    EXPECT_EQ(stream.get(), nullptr);
    EXPECT_TRUE(stream.names().empty());
  }
}

TEST_F(LogStreamOpenTest, AnArchiveIsToldByItsFirstBytesNotByItsName) {
  const std::string text = dated("01/02/99", "10:00:00") + dated("02/02/99", "10:00:00");
  struct Case {
    Compression format;
    const char* name;
  };
  // Each name misleads or says nothing about the format: xz data under .gz, bzip2 data under .xz,
  // plain text under .gz and .bz2.
  const Case cases[] = {
      {Compression::Gzip, "orvex.log"},    {Compression::Xz, "orvex.log.gz"},
      {Compression::Zstd, "orvex.log.1"},  {Compression::Bzip2, "orvex.log.xz"},
      {Compression::None, "orvex.log.gz"}, {Compression::None, "orvex.log.bz2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(formatName(c.format)) + " as " + c.name);
    writeFile(c.name, compress(c.format, text));
    LogStream stream;
    ASSERT_TRUE(stream.open(c.name));
    const bool archive = c.format != Compression::None;
    EXPECT_EQ(stream.compressed(), archive);
    EXPECT_FALSE(stream.joined());
    // Only a plain log has the stream that the purge writes through.
    EXPECT_EQ(stream.get() != nullptr, !archive);
    // An archive has no descriptor to offer, and fd() tells so with a negative number.
    EXPECT_EQ(stream.fd() >= 0, !archive);
    EXPECT_EQ(stream.name(), c.name);
    // The same text is expected for each format, since an archive's source gives decoded bytes.
    EXPECT_EQ(readWhole(*stream.source()).bytes, text);
    // orvex.log.gz serves two cases, first as xz and later as plain text; removing it gives the
    // second a new file.
    std::filesystem::remove(c.name);
  }
}

}  // namespace
}  // namespace kdw::test
