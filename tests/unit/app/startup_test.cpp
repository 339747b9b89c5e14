// The ways out of start-up on the in-memory console: messages, key waits,
// exit statuses, and the cursor given back.
#include "app/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "log/log_stream.h"
#include "support/fixture.h"

namespace kdw::test {
namespace {

constexpr char kNoConfig[] = "Configuration file 'kdw.cfg' not found, using default settings\n\r";

class StartupTest : public KdwTest {
 protected:
  int start(std::vector<std::string> args) {
    args.insert(args.begin(), "kdw2");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return runStartup(int(args.size()), argv.data(), log());
  }
  bool cursorGivenBack() { return screen().currentCursorType().attribute == 0; }
  // Runs start-up with standard error captured into `stderr_`.
  int startCapturingErrors(std::vector<std::string> args) {
    testing::internal::CaptureStderr();
    const int status = start(std::move(args));
    stderr_ = testing::internal::GetCapturedStderr();
    return status;
  }
  std::string stderr_;
};

TEST_F(StartupTest, NoLogNameShowsTheBannerWaitsForAKeyAndEnds1) {
  EXPECT_EQ(start({}), 1);
  const std::string& out = screen().output();
  EXPECT_EQ(out.rfind(kNoConfig, 0), 0u);
  EXPECT_NE(out.find("\n\r\n\rUsage: KDW2 [<Orvex's log file>]\n\rPress any key"),
            std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 13), "Press any key");
  EXPECT_EQ(screen().keyWaits(), 1);
  EXPECT_TRUE(cursorGivenBack());
}

TEST_F(StartupTest, ALogThatCannotBeOpenedIsAFailureAndStandardErrorSaysWhy) {
  const struct {
    std::string name;
    std::string reason;
    int (*make)();
  } cases[] = {
      {"missing.log", "No such file or directory", [] { return 0; }},
      {"adir", "Is a directory", [] { return mkdir("adir", 0755); }},
      // A pipe would hold the indexing for ever: it is turned away at once.
      {"fifo.log", "Not a regular file", [] { return mkfifo("fifo.log", 0644); }},
      {"/dev/null", "Not a regular file", [] { return 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KdwTest::TearDown();
    KdwTest::SetUp();
    ASSERT_EQ(c.make(), 0);
    EXPECT_EQ(startCapturingErrors({c.name}), 1);
    EXPECT_EQ(screen().output(), std::string(kNoConfig) + "Opening \"" + c.name + "\"\n\r" +
                                     "Error opening log file \"" + c.name + "\"\n\r");
    EXPECT_EQ(stderr_, "kdw2: " + c.name + ": " + c.reason + "\n");
    EXPECT_EQ(screen().keyWaits(), 1);
    EXPECT_TRUE(cursorGivenBack());
  }
}

TEST_F(StartupTest, NamesArePrintedWithTheirControlBytesMadeVisible) {
  // As the program runs in a terminal: in a UTF-8 locale.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  // ESC [ 2 J clears the screen; 0x9B and C2 9B are the same control sequence introducer.
  const std::string name =
      "a\x1b[2J\x9b"
      "6n\xc2\x9b"
      "0m\x07.log";
  const std::string shown = "a^[[2J<9B>6n<U+009B>0m^G.log";
  EXPECT_EQ(startCapturingErrors({name}), 1);
  EXPECT_EQ(screen().output(), std::string(kNoConfig) + "Opening \"" + shown + "\"\n\r" +
                                   "Error opening log file \"" + shown + "\"\n\r");
  EXPECT_EQ(stderr_, "kdw2: " + shown + ": No such file or directory\n");

  KdwTest::TearDown();
  KdwTest::SetUp();
  // A cursor report asked for, and a DCS as an unknown key.
  writeFile("kdw.cfg", "LogFileName \x1b[6n\x07\n\x1bPq \"x\"\n");
  EXPECT_EQ(start({}), 1);
  EXPECT_EQ(screen().output(), "In config: \"^[[6n^G\"\n\rVariable \"^[Pq\" not found");
  std::setlocale(LC_CTYPE, "C");
}

TEST_F(StartupTest, AConfigurationThatIsThereButUnusableIsPassedOverWithItsReason) {
  ASSERT_EQ(mkfifo("kdw.cfg", 0644), 0);
  EXPECT_EQ(startCapturingErrors({}), 1);
  // The defaults, then the banner: the pipe never held start-up.
  EXPECT_EQ(screen().output().rfind(kNoConfig, 0), 0u);
  EXPECT_NE(screen().output().find("Usage: KDW2"), std::string::npos);
  EXPECT_EQ(stderr_, "kdw2: kdw.cfg: Not a regular file\n");
}

TEST_F(StartupTest, HelpAndVersionAreAnsweredBeforeAnythingIsReadOrOpened) {
  // An unknown key would stop start-up with status 1, were the configuration read.
  writeFile("kdw.cfg", "cwinattr 31\n");
  const struct {
    std::vector<std::string> args;
    const char* starts;
  } cases[] = {
      {{"--help"}, "Usage: kdw2 "},         {{"-h"}, "Usage: kdw2 "},
      {{"some.log", "-h"}, "Usage: kdw2 "}, {{"--version"}, "kdw2 "},
      {{"-V", "--help"}, "kdw2 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    testing::internal::CaptureStdout();
    EXPECT_EQ(start(c.args), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind(c.starts, 0), 0u) << out;
    EXPECT_EQ(screen().output(), "");
    EXPECT_EQ(screen().keyWaits(), 0);
    // The cursor was never hidden.
    EXPECT_EQ(screen().currentCursorType().attribute, 0);
  }
}

TEST_F(StartupTest, AfterTwoDashesADashedArgumentIsTheLogsName) {
  EXPECT_EQ(start({"--", "-h"}), 1);
  EXPECT_NE(screen().output().find("Opening \"-h\"\n\rError opening log file \"-h\"\n\r"),
            std::string::npos);
}

// Root may write any file, so the check runs as an ordinary user when the tests run as root.
TEST_F(StartupTest, ALogThatMayOnlyBeReadIsShown) {
  ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
  const std::string log = "01/01/26 00:00:00 [1,ABC] Event\r\n";
  writeFile("ro.log", log);
  ASSERT_EQ(chmod("ro.log", 0644), 0);
  EXPECT_EXIT(
      {
        if (geteuid() != 0)
          chmod("ro.log", 0444);
        else if (setgid(65534) != 0 || setuid(65534) != 0)
          _exit(2);
        screen().typeKeys({"Esc"});
        const int status = start({"ro.log"});
        _exit(status == 0 && screen().output().find("Error") == std::string::npos ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readFile("ro.log"), log);
}

TEST_F(StartupTest, AnEmptyLogEnds1AfterTheIndexMessages) {
  writeFile("empty.log", "");
  EXPECT_EQ(start({"empty.log"}), 1);
  EXPECT_EQ(screen().output(),
            std::string(kNoConfig) + "Opening \"empty.log\"\n\rCreating index...Done \n\r");
  EXPECT_EQ(screen().keyWaits(), 0);
  EXPECT_TRUE(cursorGivenBack());
  EXPECT_EQ(testLog().stream.get(), nullptr);
}

TEST_F(StartupTest, AnUnknownKeyEndsBeforeTheLogIsOpened) {
  writeFile("kdw.cfg", "cwinattr 31\n");
  writeFile("some.log", "01/01/26 00:00:00 [1,ABC] Event\r\n");
  EXPECT_EQ(start({"some.log"}), 1);
  EXPECT_EQ(screen().output(), "Variable \"cwinattr\" not found");
  EXPECT_TRUE(cursorGivenBack());
}

TEST_F(StartupTest, TheArgumentWinsOverLogFileName) {
  writeFile("kdw.cfg", "LogFileName other.log\n");
  writeFile("arg.log", "");
  EXPECT_EQ(start({"arg.log"}), 1);
  EXPECT_EQ(screen().output(),
            "In config: \"other.log\"\n\rOpening \"arg.log\"\n\r"
            "Creating index...Done \n\r");
}

TEST_F(StartupTest, AnArgumentIsTakenAsItStandsWithItsBlanks) {
  writeFile("arg.log", "01/01/26 00:00:00 [1,ABC] Event\r\n");
  EXPECT_EQ(start({" arg.log"}), 1);
  EXPECT_NE(screen().output().find("Error opening log file \" arg.log\"\n\r"), std::string::npos);
}

TEST_F(StartupTest, ALogWithDaysOpensTheMainScreenAndEscEnds0) {
  // The blank after the key is the separator; a second one is passed over when the log is opened.
  writeFile("kdw.cfg", "LogFileName  day.log\n");
  writeFile("day.log", "01/01/26 00:00:00 [1,ABC] Event\r\n");
  screen().typeKeys({"Esc"});
  EXPECT_EQ(start({}), 0);
  EXPECT_NE(screen().output().find("Opening \" day.log\"\n\r"), std::string::npos);
  EXPECT_TRUE(cursorGivenBack());
  EXPECT_FALSE(screen().fullScreen());
}

}  // namespace
}  // namespace kdw::test
