/*
 * Checks how openFileWithProgram starts a program on a file, by letting it start small shell
 * scripts that record what they were given. A test writes such a script into its scratch folder,
 * passes a file whose name is full of shell syntax, then polls for the script's output beside it
 * and compares the argument count and first argument. Desktop entries go the same way, with the
 * script named in their Exec line. Refusals are judged by the false return alone.
 */
#include "ui/app/editor_handover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class EditorHandoverTest : public ::testing::Test {
 protected:
  // A program that writes how many arguments it got and the first one.
  fs::path writeProgram(const std::string& name, fs::perms permissions) {
    const fs::path program = scratch_ / name;
    // The text goes to a temporary name and is renamed when complete, so waitForOutput cannot read
    // half of it.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > \"$0.out.tmp\"\n"
                              "mv \"$0.out.tmp\" \"$0.out\"\n";
    fs::permissions(program, permissions);
    return program;
  }
  static std::string waitForOutput(const fs::path& program) {
    const fs::path out = program.string() + ".out";
    // Gives up after 400 waits of 25 ms, 10 seconds in all; a missing file then reads as empty
    // text and fails the comparison.
    for (int i = 0; i < 400 && !fs::exists(out); ++i) std::this_thread::sleep_for(25ms);
    std::ostringstream text;
    text << std::ifstream(out).rdbuf();
    return text.str();
  }

  test_support::ScratchDir scratch_;
};

TEST_F(EditorHandoverTest, TheFileIsTheProgramsOneArgumentAsItIs) {
  const fs::path program = writeProgram("my editor", fs::perms::owner_all);
  const fs::path file = scratch_ / "a b; touch hacked $(touch hacked2) `x`.tif";
  ASSERT_TRUE(openFileWithProgram(file, program.string()));
  EXPECT_EQ(waitForOutput(program), "1\n" + file.string());
  EXPECT_FALSE(fs::exists(scratch_ / "hacked"));
  EXPECT_FALSE(fs::exists(scratch_ / "hacked2"));
}

// A desktop entry's program is started by its Exec line, the file in place of its field code
// as one argument, never through a shell.
TEST_F(EditorHandoverTest, ADesktopEntryStartsItsExecLineWithTheFile) {
  const fs::path program = writeProgram("my viewer", fs::perms::owner_all);
  const fs::path entry = scratch_ / "viewer.desktop";
  // The quotes keep the space of "my viewer" inside the program's path. The file and --second make
  // two arguments, hence the 2 expected below.
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=\""
                       << program.string() << "\" %f --second\n";
  const fs::path file = scratch_ / "a b; touch hacked $(touch hacked2).tif";
  ASSERT_TRUE(openFileWithProgram(file, entry.string()));
  EXPECT_EQ(waitForOutput(program), "2\n" + file.string());
  EXPECT_FALSE(fs::exists(scratch_ / "hacked"));
  EXPECT_FALSE(fs::exists(scratch_ / "hacked2"));
  // An entry that would hand the name to a shell is not started.
  const fs::path shell = scratch_ / "shell.desktop";
  std::ofstream(shell) << "[Desktop Entry]\nType=Application\nName=Shell\nExec=sh -c \"cat %f\"\n";
  EXPECT_FALSE(openFileWithProgram(file, shell.string()));
}

TEST_F(EditorHandoverTest, OnlyAnExecutableFileIsStarted) {
  const fs::path file = scratch_ / "image.tif";
  const fs::path plain = writeProgram("plain", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(openFileWithProgram(file, plain.string()));
  EXPECT_FALSE(openFileWithProgram(file, (scratch_ / "missing").string()));
  // A folder usually has execute bits as well, so permissions alone would not rule it out.
  EXPECT_FALSE(openFileWithProgram(file, scratch_.path().string()));
  EXPECT_FALSE(openFileWithProgram(file, ""));
}

}  // namespace
