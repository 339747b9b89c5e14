// The ways out of start-up on the in-memory console: messages, key waits,
// exit statuses, and the cursor given back.
#include "app/startup.h"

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
    return runStartup(int(args.size()), argv.data());
  }
  bool cursorGivenBack() { return screen().currentCursorType().attribute == 0; }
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

TEST_F(StartupTest, ALogThatCannotBeOpenedIsAFailure) {
  EXPECT_EQ(start({"missing.log"}), 1);
  EXPECT_EQ(screen().output(), std::string(kNoConfig) +
                                   "Opening \"missing.log\"\n\r"
                                   "Error opening log file \"missing.log\"\n\r");
  EXPECT_EQ(screen().keyWaits(), 1);
  EXPECT_TRUE(cursorGivenBack());
}

TEST_F(StartupTest, AnEmptyLogEnds1AfterTheIndexMessages) {
  writeFile("empty.log", "");
  EXPECT_EQ(start({"empty.log"}), 1);
  EXPECT_EQ(screen().output(),
            std::string(kNoConfig) + "Opening \"empty.log\"\n\rCreating index...Done \n\r");
  EXPECT_EQ(screen().keyWaits(), 0);
  EXPECT_TRUE(cursorGivenBack());
  EXPECT_EQ(logStream(), nullptr);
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
