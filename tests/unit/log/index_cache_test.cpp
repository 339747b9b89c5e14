// The kept index: a start that finds it reads only what was appended and gets the table of a
// whole pass; every kept index that is not the log's, or not whole, is passed over.
#include "log/index_cache.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "log/day_index.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/random_log.h"
#include "support/reference_index.h"

namespace kdw::test {
namespace {

// Mode "wb" empties the existing file and fills it again under the same name, so only its contents
// change. A failed ASSERT_NE returns from this helper alone, and the calling test goes on.
void overwrite(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

class IndexCacheTest : public KdwTest {
 protected:
  std::string folder() const { return cacheHome() + "/kdw2"; }

  // The table of a whole pass over the log as it is now.
  std::vector<std::string> wholePass() {
    // A model of its own, so nothing loaded or refreshed in the tested model can reach the table
    // it is compared with.
    LogModel fresh;
    EXPECT_TRUE(fresh.stream.open("test.log"));
    buildDayIndex(fresh);
    return tableText(fresh.days, fresh.days.count);
  }

  // A start: the kept index when it is the log's, then a refresh; true when it was used.
  bool start(LogModel& model) {
    EXPECT_TRUE(model.stream.open("test.log"));
    // The log is opened first, since the kept index is judged against the open log. Only a true
    // result may lead to a refresh, which reads on from the loaded table; false leads to a whole
    // pass.
    const bool kept = loadKeptIndex(model, folder());
    kept ? refreshDayIndex(model) : buildDayIndex(model);
    // Kept again after either path, so the next start reads on from the end this one reached.
    keepIndex(model, folder());
    return kept;
  }

  void append(const std::string& bytes) { appendToFile("test.log", bytes); }

  std::string keptFile() const { return keptIndexFile(folder(), "test.log"); }
};

TEST_F(IndexCacheTest, AppendsInStepsGiveTheTableOfAWholePass) {
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string log = randomLog(seed, 40000 + 5000 * seed);
    std::mt19937 random(seed);
    std::size_t written = log.size() / 4;
    writeFile("test.log", log.substr(0, written));
    // Every seed uses the same log name, so an index left by the seed before would still be found
    // here and the first start would not be a first one.
    std::filesystem::remove_all(folder());
    LogModel first;
    EXPECT_FALSE(start(first));  // nothing kept yet
    // The mailer appends in steps, cutting lines anywhere; each start reads on from the las
    while (written < log.size()) {
      // Between 1 and 9000 bytes, clipped to what is left: with 500 bytes remaining and 7200
      // drawn, 500 are appended and the loop ends exactly at the log's end.
      const std::size_t step = std::min(log.size() - written, std::size_t(1 + random() % 9000));
      append(log.substr(written, step));
      written += step;
      // A new model each round: only the file in the folder carries the table from one start to
      // the next.
      LogModel next;
      EXPECT_TRUE(start(next));
      EXPECT_EQ(tableText(next.days, next.days.count), wholePass());
    }
  }
}

TEST_F(IndexCacheTest, AKeptIndexThatIsNotTheLogsIsPassedOver) {
  const std::string log = randomLog(3, 60000);
  struct Case {
    const char* name;
    // Runs after a first start has kept its index and before the next one opens the log; it may
    // change the log, the kept file or both.
    std::function<void(const std::string& kept)> spoil;
  };
  const Case cases[] = {
      {"the log rewritten with the same size",
       [this](const std::string&) {
         std::string other = readFile("test.log");
         // A '3' becomes '4', while '9' is left alone so that digits stay digits and the length
         // does not change.
         for (std::size_t at = other.size() / 3; at < other.size() / 3 + 2000; ++at)
           if (other[at] >= '0' && other[at] <= '8') ++other[at];
         // "r+b" writes over the bytes in place without cutting the file, so it stays the same
         // file with the same size and only its contents differ.
         std::FILE* inPlace = std::fopen("test.log", "r+b");
         std::fwrite(other.data(), 1, other.size(), inPlace);
         std::fclose(inPlace);
       }},
      {"the log cut short", [](const std::string&) { ::truncate("test.log", 30000); }},
      {"another log's index moved into place",
       [this](const std::string& kept) {
         writeFile("other.log", randomLog(4, 70000));
         LogModel other;
         ASSERT_TRUE(other.stream.open("other.log"));
         buildDayIndex(other);
         keepIndex(other, folder());
         // The moved index is whole in itself; only the log it was made from is wrong.
         ASSERT_EQ(std::rename(keptIndexFile(folder(), "other.log").c_str(), kept.c_str()), 0);
       }},
      {"truncated", [](const std::string& kept) { ::truncate(kept.c_str(), 100); }},
      {"a bit flipped",
       [this](const std::string& kept) {
         std::string bytes = fileContents(kept);
         // One bit in the middle changes and the length stays, so the size cannot give it away.
         bytes[bytes.size() / 2] ^= 0x10;
         overwrite(kept, bytes);
       }},
      {"random bytes",
       [this](const std::string& kept) {
         std::string bytes(5000, '\0');
         std::mt19937 random(7);
         for (char& c : bytes) c = char(random());
         overwrite(kept, bytes);
       }},
      {"a symbolic link",
       [](const std::string& kept) {
         ::rename(kept.c_str(), (kept + ".real").c_str());
         // The link leads to the untouched index, so it is the link itself that must be refused.
         // The rename comes first because symlink fails on a name that exists.
         ASSERT_EQ(::symlink((kept + ".real").c_str(), kept.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the folder and the log are renewed, as the case before may have changed either.
    std::filesystem::remove_all(folder());
    writeFile("test.log", log);
    LogModel first;
    start(first);
    c.spoil(keptFile());
    LogModel next;
    ASSERT_TRUE(next.stream.open("test.log"));
    EXPECT_FALSE(loadKeptIndex(next, folder()));
    // The whole pass runs on the same model that refused the index, so a refused load must leave
    // nothing behind that alters the table.
    buildDayIndex(next);
    EXPECT_EQ(tableText(next.days, next.days.count), wholePass());
  }
}

TEST_F(IndexCacheTest, AFolderThatCannotBeWrittenOrIsAnotherUsersIsLeftAlone) {
  writeFile("test.log", randomLog(5, 30000));
  std::filesystem::create_directories(folder());
  // Mode 0500 lets the owner list the folder but not create files in it, so the emptiness check
  // below can still read it.
  ASSERT_EQ(::chmod(folder().c_str(), 0500), 0);
  LogModel model;
  start(model);
  // Root may write anyway: then the folder must at least be no other user's to write.
  if (::geteuid() != 0) {
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
  }
  ::chmod(folder().c_str(), 0700);
  // Clears what root may have written above, so that the second check starts from an empty folder.
  for (const auto& e : std::filesystem::directory_iterator(folder()))
    std::filesystem::remove(e.path());
  ::chmod(folder().c_str(), 0777);
  LogModel again;
  start(again);
  EXPECT_TRUE(std::filesystem::is_empty(folder())) << "a folder others may write is not used";
  ::chmod(folder().c_str(), 0700);
}

TEST_F(IndexCacheTest, TwoStartsAtOnceLeaveAWholeKeptIndex) {
  writeFile("test.log", randomLog(6, 200000));
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    const pid_t child = fork();
    if (child == 0) {
      for (int i = 0; i < 30; ++i) {
        LogModel model;
        if (!model.stream.open("test.log")) std::_Exit(2);
        buildDayIndex(model);
        keepIndex(model, folder());
      }
      // _Exit skips the destructors and the fixture's teardown, which belong to the parent
      // process. The status is checked by the parent's waitpid.
      std::_Exit(0);
    }
    children.push_back(child);
  }
  // Meanwhile the kept index is never half a file.
  int whole = 0;
  std::size_t running = children.size();
  while (running > 0) {
    const std::string bytes = fileContents(keptFile());
    // Empty means no index has been put in place yet; anything else must already be readable as a
    // whole one.
    if (!bytes.empty()) {
      DayTable table;
      EXPECT_TRUE(readKeptIndex(bytes, table));
      ++whole;
    }
    int status = 0;
    // WNOHANG returns 0 while the children still run, so the loop keeps reading the file instead
    // of waiting.
    const pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended > 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      --running;
    }
  }
  EXPECT_GT(whole, 0) << "the kept index never came while the starts wrote it";
  LogModel model;
  EXPECT_TRUE(start(model));
  EXPECT_EQ(tableText(model.days, model.days.count), wholePass());
  std::size_t left = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder())) left += e.is_regular_file();
  EXPECT_EQ(left, 1u) << "no temporary file is left behind";
}

TEST_F(IndexCacheTest, TheFolderKeepsTheMostRecentlyUsed) {
  // Each log has its own name and so its own kept file, five more than the folder may hold.
  for (std::size_t i = 0; i < kKeptIndexes + 5; ++i) {
    const std::string name = "log" + std::to_string(i) + ".log";
    writeFile(name, logLine("01/02/99", '1', "Human call"));
    LogModel model;
    ASSERT_TRUE(model.stream.open(name.c_str()));
    buildDayIndex(model);
    keepIndex(model, folder());
  }
  std::size_t kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder())) kept += e.is_regular_file();
  EXPECT_EQ(kept, kKeptIndexes);
  // The one kept last is among them.
  LogModel last;
  // The loop stops before kKeptIndexes + 5, so the last log written is number kKeptIndexes + 4.
  ASSERT_TRUE(last.stream.open(("log" + std::to_string(kKeptIndexes + 4) + ".log").c_str()));
  EXPECT_TRUE(loadKeptIndex(last, folder()));
}

TEST(IndexCacheFolder, FromTheEnvironment) {
  // A nullptr stands for an unset variable, and nullopt for no folder at all. "off" wins over both
  // paths, and a relative XDG path gives way to HOME.
  const struct {
    const char* cache;  // KDW2_CACHE
    const char* xdg;
    const char* home;
    std::optional<std::string> folder;
  } cases[] = {
      {nullptr, "/x/cache", "/home/u", "/x/cache/kdw2"},
      {nullptr, nullptr, "/home/u", "/home/u/.cache/kdw2"},
      {nullptr, "relative", "/home/u", "/home/u/.cache/kdw2"},
      {"off", "/x/cache", "/home/u", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // The environment outlasts a row, so each row sets or clears all three variables; otherwise
    // "off" would carry over into the last one.
    const auto set = [](const char* name, const char* value) {
      value ? setenv(name, value, 1) : unsetenv(name);
    };
    set("KDW2_CACHE", c.cache);
    set("XDG_CACHE_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(indexCacheFolder(), c.folder);
  }
}

}  // namespace
}  // namespace kdw::test
