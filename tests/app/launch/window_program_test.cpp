/*
 * Looks for the window program from the path of the main program, in the same folder or in the
 * libexec folder under the same prefix. Each case places small scripts in a scratch tree of its
 * own and compares the path found, an empty path standing for none.
 */
#include "app/launch/window_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A file at `path` (folders made), executable or not.
void place(const fs::path& path, bool executable) {
  fs::create_directories(path.parent_path());
  // The unnamed stream closes at the end of this statement, so the text is written before the
  // permissions can turn read-only.
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
}

TEST(WindowProgram, FoundBesideInTheBuildElseInLibexec) {
  struct Case {
    const char* name;
    std::optional<std::string> window;  // where the window program is placed, under the root
    bool executable;
    std::optional<std::string> found;
  };
  const std::string libexec = std::string("prefix/") + OR_INSTALLED_LIBEXEC_SUBDIR + "/";
  const Case cases[] = {
      {"build tree", "prefix/bin/quillmark-window", true, "prefix/bin/quillmark-window"},
      {"installed", libexec + "quillmark-window", true, libexec + "quillmark-window"},
      {"not executable", "prefix/bin/quillmark-window", false, std::nullopt},
      {"missing", std::nullopt, true, std::nullopt},
      {"a folder of that name", "prefix/bin/quillmark-window/x", true, std::nullopt},
  };
  for (const Case& c : cases) {
    test_support::ScratchDir root;
    place(root / "prefix/bin/quillmark", true);
    // In the last case quillmark-window is a folder, made by placing x inside it; folders carry
    // execute bits too, so those alone do not make a program.
    if (c.window) place(root / *c.window, c.executable);
    const fs::path found = windowProgramBeside(root / "prefix/bin/quillmark").value_or(fs::path());
    EXPECT_EQ(found, c.found ? root / *c.found : fs::path()) << c.name;
  }
}

}  // namespace
