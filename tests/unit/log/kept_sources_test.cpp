// The kept index of an archive and of several files shown as one: a warm start gives the table
// and the days of a cold pass while reading a small part of what that pass read; an archive
// enters at kept points only when they are whole and its own; any file changed since, and any
// kept file that is not whole or not the log's, sends the start back to the whole pass.
#include "log/kept_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "log/day_index.h"
#include "log/index_cache.h"
#include "log/joined_source.h"
#include "log/open_log_source.h"
#include "log/session_loader.h"
#include "support/archives.h"
#include "support/fixture.h"
#include "support/random_log.h"
#include "support/reference_index.h"
#include "support/session_text.h"
#include "support/source_reads.h"

namespace kdw::test {
namespace {

// The bytes this process has read from files so far.
std::uint64_t bytesReadSoFar() {
  // The rchar figure grows with read calls, also those the page cache serves, so a measure taken
  // as a difference does not depend on what the system already holds in memory.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// What a start shows of the log: its table, and the sessions of its first, a middle and its
// last day.
std::string shown(LogModel& model) {
  std::string text;
  for (const std::string& line : tableText(model.days, model.days.count)) text += line + '\n';
  // Needs at least one day: with a count of 0 the last entry would wrap to 4294967295. Five days
  // give 0, 2 and 4; a single day is loaded three times, which does no harm in a comparison of two
  // such texts.
  for (const std::uint32_t day : {0u, model.days.count / 2, model.days.count - 1}) {
    SessionLoadState state;
    loadSessionsOfDay(model, state, day, '0');
    text += "day " + std::to_string(day) + '\n';
    // Each load fills the model's sessions from index 0, so the records have to be turned into
    // text before the next day is loaded.
    for (int i = 0; i < state.loadedCount; ++i) text += recordText(model.sessions[std::size_t(i)]);
  }
  return text;
}

// Puts back the access and modification times taken by an earlier stat, to the nanosecond. With an
// edit of equal length before it, neither size nor modification time tells of the change; the
// inode's change time still moves on, as utimensat cannot set it.
void touchBack(const std::string& path, const struct stat& before) {
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The format is given apart from the name, and write packs by this field, not by the extension.
struct File {
  std::string name;
  Compression format;
};

// The tests share one pattern: write files cut from text_, start once so that the index is kept,
// change something, start again and compare with a model that took nothing from the kept folder. A
// test that makes a file grow has to add the same bytes to text_ if it compares with it
// afterwards.
class KeptSourcesTest : public KdwTest {
 protected:
  std::string folder() const { return cacheHome() + "/kdw2"; }

  // Writes `text_` cut at line starts into the files, each in its format; the names, oldest
  // first. The cuts give each file its share of the text.
  std::vector<std::string> write(const std::vector<File>& files) {
    std::vector<std::string> names;
    std::size_t from = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::size_t to = text_.size();
      // Every file but the last ends just after the first line end at or beyond its share. With
      // 900 bytes and three files the searches begin at 300 and 600; a line end found at 312 makes
      // the second file begin at 313. The last file takes the rest, so the files in order give
      // back text_ exactly. A line end must follow each search point, else npos + 1 would give 0.
      if (i + 1 < files.size()) to = text_.find('\n', text_.size() * (i + 1) / files.size()) + 1;
      writeFile(files[i].name, compress(files[i].format, text_.substr(from, to - from)));
      names.push_back(files[i].name);
      from = to;
    }
    return names;
  }

  // A start as kdw2 makes one: the kept index where it is the log's, else the whole pass; then
  // the index kept. True when the kept one was used.
  bool start(LogModel& model, const std::vector<std::string>& names) {
    // A check that does not stop the test, since the ASSERT forms can only be used in a function
    // returning void.
    EXPECT_TRUE(model.stream.open(names));
    const bool kept = indexFromKept(model, folder());
    if (!kept) buildDayIndex(model);
    // Done after a warm start too, so a log that has grown is kept with its growth and the next
    // start builds on that.
    keepIndex(model, folder());
    return kept;
  }

  // Neither reads nor writes the kept folder, so it can be called between two starts without
  // changing what the second one finds.
  std::string coldPass(const std::vector<std::string>& names) {
    LogModel model;
    EXPECT_TRUE(model.stream.open(names));
    buildDayIndex(model);
    return shown(model);
  }

  // The seed is fixed, so the text is the same in every run, and each test has a fixture of its
  // own: bytes one test appends here do not reach another.
  std::string text_ = randomLog(31, (std::size_t{5} << 20) + 777);
};

TEST_F(KeptSourcesTest, AWarmStartShowsWhatAColdPassShowsAndReadsLittle) {
  const std::vector<File> history = {{"orvex.log.2.gz", Compression::Gzip},
                                     {"orvex.log.1", Compression::None},
                                     {"orvex.log", Compression::None}};
  const struct {
    std::vector<File> files;
    bool cutShort;  // the oldest file loses its last third
  } logs[] = {
      {{{"orvex.log.gz", Compression::Gzip}}, false},
      {{{"orvex.log.bz2", Compression::Bzip2}}, false},
      {history, false},
      // The oldest archive ends inside a line, which the join ends with a line end of its own.
      {history, true},
  };
  for (const auto& [files, cutShort] : logs) {
    SCOPED_TRACE(files.front().name + " and " + std::to_string(files.size() - 1) + " more" +
                 (cutShort ? ", the oldest cut short" : ""));
    // Without this the kept files of the case before would still lie there when the start that has
    // to be cold is made.
    std::filesystem::remove_all(folder());
    const std::vector<std::string> names = write(files);
    if (cutShort)
      std::filesystem::resize_file(names[0], std::filesystem::file_size(names[0]) * 2 / 3);
    const std::uint64_t before = bytesReadSoFar();
    LogModel cold;
    EXPECT_FALSE(start(cold, names));
    // Taken before the lines below, which read the log again and would raise the cold figure and
    // so loosen the limit set for the warm start.
    const std::uint64_t coldRead = bytesReadSoFar() - before;
    const std::string cold_shown = shown(cold);
    const std::string coldBytes = readWhole(*cold.stream.source()).bytes;
    if (cutShort) {
      OpenedSource oldest = openLogSource(names[0]);
      // A cast to a reference throws when the source is not a join, so the test cannot go on with
      // the wrong kind. If the cut archive alone decodes to 1000 bytes, the added line end is byte
      // 1000 and the second file begins at 1001.
      const auto& join = dynamic_cast<const JoinedSource&>(*cold.stream.source());
      EXPECT_EQ(join.partStart(1), FileOffset(readWhole(*oldest.source).bytes.size()) + 1)
          << "the join ends the cut line";
    }
    LogModel warm;
    const std::uint64_t beforeWarm = bytesReadSoFar();
    EXPECT_TRUE(start(warm, names));
    const std::uint64_t warmRead = bytesReadSoFar() - beforeWarm;
    // Beyond its kept files (which hold a record a day, and this log's days are a line or two
    // each) it reads each plain day's first bytes, not the log.
    std::uint64_t kept = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder())) kept += file.file_size();
    // The numbers are unsigned: had the start read fewer bytes than its kept files hold, the
    // difference would wrap to a huge value and the check would fail. A cold pass of 4000000 bytes
    // allows fewer than 1000000 here.
    EXPECT_LT(warmRead - kept, coldRead / 4) << "cold " << coldRead << ", kept " << kept;
    EXPECT_EQ(shown(warm), cold_shown);
    // Compared as a plain truth value, so that a failure does not print megabytes of log.
    EXPECT_TRUE(readWhole(*warm.stream.source()).bytes == coldBytes);
  }
}

TEST_F(KeptSourcesTest, AHistoryReadsOnlyWhatItsNewestFileGained) {
  const std::vector<std::string> names = write({{"orvex.log.2.bz2", Compression::Bzip2},
                                                {"orvex.log.1.gz", Compression::Gzip},
                                                {"orvex.log", Compression::None}});
  LogModel first;
  EXPECT_FALSE(start(first, names));
  const std::string newest = first.stream.names().back();
  std::mt19937 random(5);
  // Each step starts from what the step before kept, so the index is carried forward four times
  // and an error in one step would show in the later ones.
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // The mailer appends, cutting a line anywhere.
    const std::string more = randomLog(40 + step, 20000 + random() % 30000);
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next start opens it.
    std::ofstream(newest, std::ios::app | std::ios::binary) << more;
    text_ += more;
    LogModel warm;
    const std::uint64_t before = bytesReadSoFar();
    EXPECT_TRUE(start(warm, names));
    // The limit is a quarter of the decoded text, over a million bytes, while a step asks for
    // fewer than 50000 new ones; decoding the history again is what it is meant to catch.
    EXPECT_LT(bytesReadSoFar() - before, text_.size() / 4);
    EXPECT_EQ(shown(warm), coldPass(names));
    EXPECT_EQ(readWhole(*warm.stream.source()).bytes, text_);
  }
}

TEST_F(KeptSourcesTest, AnythingThatIsNotTheLogsAsKeptGoesBackToTheWholePass) {
  const std::vector<File> files = {{"orvex.log.2.gz", Compression::Gzip},
                                   {"orvex.log.1", Compression::None},
                                   {"orvex.log", Compression::None}};
  // Size and time are passed as 0: the name of a points file rests on device and inode alone, so
  // it can still be found after the archive was written to in place. The archive itself must exist
  // when this is called.
  const auto keptFile = [&](const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return folder() + "/" + keptPointsName(FileIdentity{st.st_dev, st.st_ino, 0, 0});
  };
  // The index of several files is named after the identities of them all, so this has to be given
  // the same names, in the same order, as the start that kept it.
  const auto historyFile = [this](const std::vector<std::string>& names) {
    std::vector<FileIdentity> ids;
    for (const std::string& name : names) {
      struct stat st {};
      ::stat(name.c_str(), &st);
      ids.push_back({st.st_dev, st.st_ino, 0, 0});
    }
    return folder() + "/" + keptSourcesName(ids);
  };
  // Truncates and writes the same file instead of putting a new one in its place, so the inode
  // stays and only the contents and times differ. The assertion leaves just this lambda; it makes
  // sure that the path named a file with something in it.
  const auto spoil = [this](const std::string& path, const std::function<void(std::string&)>& how) {
    std::string bytes = fileContents(path);
    ASSERT_FALSE(bytes.empty()) << path;
    how(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  const auto randomBytes = [](std::string& bytes) {
    std::mt19937 random(9);
    for (char& c : bytes) c = char(random());
  };
  // The names returned can differ from those passed in: one rotation gives four where three were
  // kept.
  struct Case {
    const char* what;
    // Spoils what the first start left; gives the names the next start opens.
    std::function<std::vector<std::string>(const std::vector<std::string>&, const LogModel&)> spoil;
  };
  const Case cases[] = {
      {"the archive replaced by another of the same name",
       [&](const std::vector<std::string>& names, const LogModel&) {
         writeFile("other.gz", compress(Compression::Gzip, randomLog(8, 300000)));
         // Both files exist until the rename, so their inodes differ and the old name now leads to
         // another identity.
         std::filesystem::rename("other.gz", names[0]);
         return names;
       }},
      {"the archive written anew in place",
       [&](const std::vector<std::string>& names, const LogModel&) {
         // The inode is kept, so the old points are still found under their name and have to be
         // refused by what they say of the archive.
         std::ofstream(names[0], std::ios::binary | std::ios::trunc)
             << compress(Compression::Gzip, text_.substr(0, 400000), 6);
         return names;
       }},
      {"a rotation, the old newest file named too",
       [&](const std::vector<std::string>& names, const LogModel&) {
         // The renamed log keeps its inode and becomes an older file, with an empty one in its old
         // place.
         std::filesystem::rename(names[2], names[2] + ".0");
         writeFile(names[2], "");
         return std::vector<std::string>{names[0], names[1], names[2] + ".0", names[2]};
       }},
      {"a rotation, the same names",
       [&](const std::vector<std::string>& names, const LogModel&) {
         std::filesystem::rename(names[2], names[2] + ".0");
         // The renamed log is not among the names opened; its place is taken by a new inode
         // holding only the end of the text.
         writeFile(names[2], text_.substr(text_.size() - 5000));
         return names;
       }},
      {"a day's date changed in an older file, its size and time kept",
       [&](const std::vector<std::string>& names, const LogModel& first) {
         const auto& join = dynamic_cast<const JoinedSource&>(*first.stream.source());
         const FileOffset from = *join.partStart(1), to = *join.partStart(2);
         // Looks for the first day that begins after the older file's first byte. A day beginning
         // exactly there is passed over, as is one running on from the archive before.
         std::uint32_t day = 0;
         while (day < first.days.count && first.days[day].offset <= from) ++day;
         EXPECT_LT(first.days[day].offset, to) << "a day begins inside the older file";
         struct stat before {};
         ::stat(names[1].c_str(), &before);
         spoil(names[1], [&](std::string& bytes) {
           // Offsets of the table count from the start of the join, so the file's own start is
           // taken off. With the file beginning at 1000000 and the day at 1000300, byte 301 of the
           // file is changed. A 5 becomes 6 and anything else 5, so the byte is sure to differ.
           char& digit = bytes[std::size_t(first.days[day].offset - from) + 1];
           digit = digit == '5' ? '6' : '5';
         });
         // Has to follow the edit, since writing would move the modification time again.
         touchBack(names[1], before);
         return names;
       }},
      {"the newest file written anew with the same size",
       [&](const std::vector<std::string>& names, const LogModel&) {
         spoil(names[2], [](std::string& bytes) { std::reverse(bytes.begin(), bytes.end()); });
         return names;
       }},
      {"the points cut short",
       [&](const std::vector<std::string>& names, const LogModel&) {
         ::truncate(keptFile(names[0]).c_str(), 5000);
         return names;
       }},
      {"a bit of the points flipped",
       [&](const std::vector<std::string>& names, const LogModel&) {
         // One bit changes and the length stays: in a file of 3000 bytes it is in byte 1000. The
         // size alone cannot give this away.
         spoil(keptFile(names[0]), [](std::string& b) { b[b.size() / 3] ^= 0x04; });
         return names;
       }},
      {"random points",
       [&](const std::vector<std::string>& names, const LogModel&) {
         spoil(keptFile(names[0]), randomBytes);
         return names;
       }},
      {"the points of another archive",
       [&](const std::vector<std::string>& names, const LogModel&) {
         writeFile("other.gz", compress(Compression::Gzip, text_.substr(0, 600000)));
         LogModel other;
         start(other, {"other.gz"});
         // A whole, well-formed points file now lies under this archive's name, so only its
         // contents show that it belongs to another.
         std::filesystem::rename(keptFile("other.gz"), keptFile(names[0]));
         return names;
       }},
      {"the history's index cut short",
       [&](const std::vector<std::string>& names, const LogModel&) {
         ::truncate(historyFile(names).c_str(), 300);
         return names;
       }},
      {"a bit of the history's index flipped",
       [&](const std::vector<std::string>& names, const LogModel&) {
         spoil(historyFile(names), [](std::string& b) { b[b.size() / 2] ^= 0x20; });
         return names;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder());
    const std::vector<std::string> names = write(files);
    LogModel first;
    start(first, names);
    const std::vector<std::string> opened = c.spoil(names, first);
    LogModel next;
    ASSERT_TRUE(next.stream.open(opened));
    // Called directly, not through start, because the refusal itself is tested. The same model
    // then goes on to the whole pass, so a refusal must leave nothing behind in it that would
    // change the result.
    EXPECT_FALSE(loadKeptIndex(next, folder()));
    buildDayIndex(next);
    EXPECT_EQ(shown(next), coldPass(opened));
    std::string text;
    for (const std::string& name : next.stream.names()) {
      // Each file is opened alone and is given no kept folder, so the expected bytes do not rest
      // on anything the first start kept.
      OpenedSource file = openLogSource(name);
      text += readWhole(*file.source).bytes;
    }
    EXPECT_TRUE(readWhole(*next.stream.source()).bytes == text) << "the bytes of its files";
  }
}

TEST_F(KeptSourcesTest, ADamagedArchiveStartedWarmSaysWhatItSaidCold) {
  std::string bytes = compress(Compression::Bzip2, text_);
  // Cuts the packed bytes, not the text, so the archive ends in the middle of its stream.
  bytes.resize(bytes.size() * 2 / 3);
  writeFile("orvex.log.bz2", bytes);
  LogModel cold;
  EXPECT_FALSE(start(cold, {"orvex.log.bz2"}));
  ASSERT_EQ(cold.stream.source()->damage(), "orvex.log.bz2: cut short");
  LogModel warm;
  EXPECT_TRUE(start(warm, {"orvex.log.bz2"}));
  // Asked before shown loads any day, so the warm start itself has to know of the damage.
  EXPECT_EQ(warm.stream.source()->damage(), cold.stream.source()->damage());
  EXPECT_EQ(shown(warm), shown(cold));
}

// Kept points are taken only when each is whole and they are the archive's own; refused ones
// leave the source reading the archive from its start.
TEST_F(KeptSourcesTest, AnArchiveTakesOnlyWholePointsOfItsOwn) {
  struct Case {
    const char* what;
    Compression format;
    std::function<void(KeptPoints&)> spoil;
    bool taken;
  };
  const auto inside = [](KeptPoints& k) -> AccessPoint& {
    // Gives the first point that is not fresh, as the cases that spoil a window or a block size
    // need one. If there is none the failure is recorded and the last point returned, so the
    // reference stays valid; the list must not be empty.
    for (AccessPoint& p : k.points)
      if (!p.fresh) return p;
    ADD_FAILURE() << "no point inside the stream";
    return k.points.back();
  };
  const Case cases[] = {
      {"gzip, as kept", Compression::Gzip, [](KeptPoints&) {}, true},
      {"bzip2, as kept", Compression::Bzip2, [](KeptPoints&) {}, true},
      {"another archive's", Compression::Gzip, [](KeptPoints& k) { ++k.file.inode; }, false},
      {"written since", Compression::Gzip, [](KeptPoints& k) { ++k.file.mtimeNs; }, false},
      {"other first bytes", Compression::Gzip, [](KeptPoints& k) { k.head[100] ^= 1; }, false},
      {"other last bytes", Compression::Bzip2, [](KeptPoints& k) { k.tail[7] ^= 1; }, false},
      {"a window cut short", Compression::Gzip, [&](KeptPoints& k) { inside(k).window.pop_back(); },
       false},
      {"a block size of 0", Compression::Bzip2, [&](KeptPoints& k) { inside(k).level = 0; }, false},
      {"out of order", Compression::Bzip2,
       [](KeptPoints& k) { std::swap(k.points[1], k.points[2]); }, false},
      {"no start", Compression::Gzip, [](KeptPoints& k) { k.points.erase(k.points.begin()); },
       false},
      {"a point past the end", Compression::Bzip2,
       [](KeptPoints& k) { k.points.back().out = k.size + 1; }, false},
      {"past the archive's bytes", Compression::Bzip2,
       [](KeptPoints& k) { k.points.back().bit = std::uint64_t(k.file.size) * 8; }, false},
      {"its first decoded bytes cut short", Compression::Bzip2,
       [](KeptPoints& k) { k.first.pop_back(); }, false},
      {"its last decoded bytes cut short", Compression::Gzip,
       [](KeptPoints& k) { k.last.pop_back(); }, false},
      {"a damage of its own words", Compression::Gzip,
       [](KeptPoints& k) { k.damage = "\x1b]0;owned\x07"; }, false},
      {"a bad checksum, as a kept damage", Compression::Gzip,
       [](KeptPoints& k) { k.damage = "bad checksum"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name has no extension even for packed text, so the format must be told from the bytes,
    // else the casts below would throw.
    writeFile("orvex.log", compress(c.format, text_));
    KeptPoints kept;
    {
      OpenedSource first = openLogSource("orvex.log");
      // The archive is read to its end first, so that the points kept cover all of it and its
      // length is known.
      ASSERT_EQ(readWhole(*first.source).bytes.size(), text_.size());
      kept = dynamic_cast<CompressedSource&>(*first.source).keptPoints();
    }
    ASSERT_GE(kept.points.size(), 2u);
    // A kept file gives back what was kept.
    KeptPoints again;
    ASSERT_TRUE(readKeptPoints(keptPointsBytes(kept), again));
    EXPECT_EQ(keptPointsBytes(again), keptPointsBytes(kept));
    // The points are changed in memory after the round trip through bytes, so no check made on
    // reading a kept file can help: adoptPoints has to find each change itself.
    c.spoil(kept);
    OpenedSource next = openLogSource("orvex.log");
    auto& archive = dynamic_cast<CompressedSource&>(*next.source);
    EXPECT_EQ(archive.adoptPoints(kept), c.taken);
    // Taken, the archive's length and end are known before a byte is decoded.
    EXPECT_EQ(archive.size().complete, c.taken);
    // Damage is reported only when it was kept and the points were taken. For "bad checksum",
    // taken, both sides are false; for the refused words with control characters, the second part
    // makes the right side true and the archive must report none.
    EXPECT_EQ(archive.damage().empty(), kept.damage.empty() || !c.taken);
    std::mt19937 random(3);
    for (int i = 0; i < 20; ++i) {
      const FileOffset at = FileOffset(random() % text_.size());
      // Holds for refused points too, where the source decodes by itself. Near the end both sides
      // stop at the last byte: 1000 bytes before it, each gives 1000 and not 3000.
      EXPECT_EQ(readSpan(archive, at, 3000).bytes, text_.substr(std::size_t(at), 3000)) << at;
    }
    for (const AccessPoint& point : archive.points())
      EXPECT_EQ(readSpan(archive, point.out, 100).bytes, text_.substr(std::size_t(point.out), 100));
  }
}

TEST_F(KeptSourcesTest, F9OnAnArchiveStartedWarmReadsItAgain) {
  const std::vector<std::string> names = write({{"orvex.log.gz", Compression::Gzip}});
  LogModel first;
  EXPECT_FALSE(start(first, names));
  LogModel second;
  EXPECT_TRUE(start(second, names));
  const std::uint64_t before = bytesReadSoFar();
  refreshDayIndex(second);
  // The file has not changed since the warm start, yet the refresh must read at least its packed
  // size: it may not settle for the kept points.
  EXPECT_GE(bytesReadSoFar() - before, std::uint64_t(std::filesystem::file_size(names[0])));
  EXPECT_EQ(shown(second), coldPass(names));
  // What it keeps then is taken by the next start.
  keepIndex(second, folder());
  LogModel third;
  EXPECT_TRUE(start(third, names));
  EXPECT_EQ(shown(third), coldPass(names));
}

}  // namespace
}  // namespace kdw::test
