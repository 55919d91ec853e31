/*
 * Checks how an argument list becomes an action with its files, recipe and output directory, by
 * calling the parser directly instead of running the program. The tests pass only the user's
 * arguments, and a shared helper completes them.
 */
#include "app/launch/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CommandLine parse(std::vector<const char*> args) {
  // The program name takes the first place, as in main's argv, and must not show up among the
  // files. It goes in before size() is read, so {"--info"} is parsed with a count of 2.
  args.insert(args.begin(), "quillmark");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, OpensPlainFiles) {
  CommandLine cl = parse({"a.cr2", "folder"});
  EXPECT_EQ(cl.action, CommandLine::Action::Open);
  EXPECT_EQ(cl.files, (std::vector<std::string>{"a.cr2", "folder"}));
}

TEST(CommandLine, BatchTakesRecipeAndOutput) {
  CommandLine cl = parse({"--batch", "TIFF 16 bits/channel", "--output", "/tmp/out", "x.dng"});
  EXPECT_EQ(cl.action, CommandLine::Action::Batch);
  EXPECT_EQ(cl.recipe, "TIFF 16 bits/channel");
  EXPECT_EQ(cl.output_dir, "/tmp/out");
  EXPECT_EQ(cl.files, (std::vector<std::string>{"x.dng"}));
}

TEST(CommandLine, RejectsBadUse) {
  struct Case {
    std::vector<const char*> args;
    const char* why;
  };
  for (const Case& c : {Case{{"--batch"}, "missing recipe"},
                        Case{{"--output", "d", "x.dng"}, "output without batch"},
                        Case{{"--frobnicate"}, "unknown option"},
                        Case{{"--batch", "TIFF 16 bits/channel"}, "batch without files"},
                        Case{{"--info"}, "info without files"}}) {
    EXPECT_EQ(parse(c.args).action, CommandLine::Action::Invalid) << c.why;
  }
}

}  // namespace
