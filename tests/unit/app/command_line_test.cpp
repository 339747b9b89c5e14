// The command line: which arguments are options, and which one names the log.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kdw::test {
namespace {

using Action = CommandLine::Action;

// Calls readCommandLine with an argument array shaped like main's: the program's name first and a
// null pointer at the end. The list is taken by value because the name is inserted into it and the
// pointers need writable strings.
CommandLine read(std::vector<std::string> args) {
  args.insert(args.begin(), "kdw2");
  std::vector<char*> argv;
  // The pointers are taken after the insertion, which may move the strings; nothing changes the
  // list from here to the call.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The count includes the program's name but not the closing null: "-f orvex.log" gives 3, with
  // four entries in the array.
  return readCommandLine(int(args.size()), argv.data());
}

// After "--" the same "-f" is a log name and follow stays off. Letter case matters as well: "-F"
// neither turns follow on nor counts as a name, so orvex.log is the only name left.
TEST(CommandLineTest, FollowIsAnOptionAnywhereBeforeTheEndOfOptions) {
  const struct {
    std::vector<std::string> args;
    bool follow;
    std::vector<std::string> logNames;
  } cases[] = {
      {{"orvex.log"}, false, {"orvex.log"}},
      {{"-f", "orvex.log"}, true, {"orvex.log"}},
      {{"orvex.log", "--follow"}, true, {"orvex.log"}},
      {{"--", "-f"}, false, {"-f"}},
      {{"-F", "orvex.log"}, false, {"orvex.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = read(c.args);
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_EQ(line.follow, c.follow);
    EXPECT_EQ(line.logNames, c.logNames);
  }
}

// Each row states the action, the names and the unknown option together, so it also pins what an
// argument must leave alone. Where two actions meet, the first one stays: "--version -h" gives
// Version. An unknown option does not end the reading, since names and "--stats" after it still
// count.
TEST(CommandLineTest, OptionsAndTheLogsName) {
  const std::vector<std::string> none;
  const struct {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> logNames;
    // Rows that leave this out expect that no unknown option is reported. Short options are not
    // split, so "-hV" is unknown as a whole and asks for neither help nor version.
    std::optional<std::string> unknown = std::nullopt;
  } cases[] = {
      {{}, Action::Run, none},
      {{"orvex.log"}, Action::Run, {"orvex.log"}},
      {{"a.log", "b.log"}, Action::Run, {"a.log", "b.log"}},
      {{"-h"}, Action::Help, none},
      {{"--help"}, Action::Help, none},
      {{"-V"}, Action::Version, none},
      {{"--version"}, Action::Version, none},
      {{"orvex.log", "--help"}, Action::Help, {"orvex.log"}},
      {{"--version", "-h"}, Action::Version, none},
      // "--" ends the options; a second "--" is a name.
      {{"--", "-h"}, Action::Run, {"-h"}},
      {{"--", "--", "x"}, Action::Run, {"--", "x"}},
      {{"-V", "--", "-h"}, Action::Version, {"-h"}},
      // A dash before "--" makes an option; one not known is no name, and the first counts.
      {{"-x"}, Action::Run, none, "-x"},
      {{"--helpme", "orvex.log"}, Action::Run, {"orvex.log"}, "--helpme"},
      {{"orvex.log", "-hV", "--foo"}, Action::Run, {"orvex.log"}, "-hV"},
      {{"--days=7", "--stats"}, Action::Stats, none, "--days=7"},
      {{"--", "-x"}, Action::Run, {"-x"}},
      // The rest is a name, as it stands: a lone dash too.
      {{"-"}, Action::Run, {"-"}},
      {{""}, Action::Run, {""}},
      {{" orvex.log"}, Action::Run, {" orvex.log"}},
      {{" -x"}, Action::Run, {" -x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = read(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.logNames, c.logNames);
    EXPECT_EQ(line.unknownOption, c.unknown);
  }
}

// Here the options are checked in combination. "--days" may come before "--stats", its value must
// be a number throughout ("7x" is refused, not read as 7), and a missing value gives the same
// message as a zero. "--help" before "--stats" wins without an error.
TEST(CommandLineTest, StatsOptions) {
  const struct {
    std::vector<std::string> args;
    Action action;
    bool csv;
    // Zero stands both for an option not given and for a refused value; the error text tells the
    // two apart.
    std::uint32_t days;
    std::string error;
    std::vector<std::string> logNames;
    bool html = false;
  } cases[] = {
      {{"--stats"}, Action::Stats, false, 0, "", {}},
      {{"--stats", "--csv", "orvex.log"}, Action::Stats, true, 0, "", {"orvex.log"}},
      {{"--days", "7", "--stats", "a.log"}, Action::Stats, false, 7, "", {"a.log"}},
      {{"--stats", "--days", "0"},
       Action::Stats,
       false,
       0,
       "--days takes a number of days, 1 or more",
       {}},
      {{"--stats", "--days", "7x"},
       Action::Stats,
       false,
       0,
       "--days takes a number of days, 1 or more",
       {}},
      {{"--stats", "--days"},
       Action::Stats,
       false,
       0,
       "--days takes a number of days, 1 or more",
       {}},
      {{"--csv", "a.log"},
       Action::Run,
       true,
       0,
       "--csv, --html and --days go with --stats",
       {"a.log"}},
      {{"--stats", "--html", "a.log"}, Action::Stats, false, 0, "", {"a.log"}, true},
      {{"--html"}, Action::Run, false, 0, "--csv, --html and --days go with --stats", {}, true},
      {{"--html", "--stats", "--csv"},
       Action::Stats,
       true,
       0,
       "--csv and --html are two forms of --stats: choose one",
       {},
       true},
      {{"--help", "--stats"}, Action::Help, false, 0, "", {}},
      {{"--stats", "--", "--csv"}, Action::Stats, false, 0, "", {"--csv"}},
  };
  // An error does not wipe what was read: "--html --stats --csv" still has both flags set beside
  // its message, and "--csv a.log" keeps its flag and its name while the action stays Run.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = read(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.csv, c.csv);
    EXPECT_EQ(line.html, c.html);
    EXPECT_EQ(line.days, c.days);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.logNames, c.logNames);
  }
}

}  // namespace
}  // namespace kdw::test
