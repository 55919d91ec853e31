/*
 * Checks that a kernel release text is read as a major and minor number, and that a launch goes on
 * only from version 3.2. A text without two numbers joined by a dot reads as -1, -1, which counts
 * as too old, so an unknown system is refused like an old one.
 */
#include "app/launch/system_check.h"

#include <gtest/gtest.h>

#include "tests/app/scripted_prompt.h"

namespace {

TEST(SystemCheckTest, ReadsTheKernelRelease) {
  struct Case {
    const char* release;
    int major, minor;
  };
  const Case cases[] = {
      {"6.1.0-13-amd64", 6, 1}, {"3.2", 3, 2}, {"2.6.32-754.el6", 2, 6}, {"", -1, -1},
      {"Linux", -1, -1},        {"6", -1, -1}, {"6.x", -1, -1},          {"6-1", -1, -1},
  };
  for (const Case& c : cases) {
    const SystemVersion version = parseSystemVersion(c.release);
    EXPECT_EQ(version.major, c.major) << c.release;
    EXPECT_EQ(version.minor, c.minor) << c.release;
  }
  EXPECT_TRUE(systemSupported(runningSystemVersion()));
}

TEST(SystemCheckTest, AnOlderOrUnknownSystemGetsTheAlertAndEnds) {
  struct Case {
    SystemVersion version;
    bool supported;
  };
  // {2, 40} has the larger minor number but the smaller major one: the major number decides first,
  // and the minor one only when the major is 3.
  const Case cases[] = {
      {{6, 1}, true},  {{3, 2}, true},   {{4, 0}, true},    {{3, 1}, false},
      {{2, 6}, false}, {{2, 40}, false}, {{-1, -1}, false},
  };
  for (const Case& c : cases) {
    app_test::ScriptedPrompt prompt;
    EXPECT_EQ(checkSystemAtLaunch(c.version, prompt), c.supported)
        << c.version.major << "." << c.version.minor;
    EXPECT_EQ(prompt.asked, c.supported ? std::vector<std::string>{}
                                        : std::vector<std::string>{"System Not Supported"});
  }
  EXPECT_NE(systemNotSupportedAlert().message.find("version 3.2 or later"), std::string::npos);
}

}  // namespace
