/*
 * Checks the helpers that number a file name, tell whether a name stays inside its folder, and
 * tell whether a path is taken.
 */
#include "app/base/file_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace file_names;

// The number goes before the last dot, so a.tar.gz splits at .gz. A leading dot starts the name,
// not an extension.
TEST(FileNames, NumberedVariantsKeepTheExtension) {
  struct Case {
    const char* name;
    int n;
    const char* numbered;
  };
  const Case cases[] = {
      {"IMG_0001.CR2", 1, "IMG_0001 (1).CR2"}, {"IMG_0001.CR2", 12, "IMG_0001 (12).CR2"},
      {"a.tar.gz", 2, "a.tar (2).gz"},         {"plain", 3, "plain (3)"},
      {".hidden", 1, ".hidden (1)"},           {"trailing.", 1, "trailing (1)."},
  };
  for (const Case& c : cases) EXPECT_EQ(numbered_file_name(c.name, c.n), c.numbered) << c.name;
}

TEST(FileNames, PlainNamesStayInTheirFolder) {
  struct Case {
    // A std::string, because a C string would end at the zero byte and turn the last case into the
    // plain name "a".
    std::string name;
    bool plain;
  };
  const Case cases[] = {
      {"photo.dng", true}, {"..photo", true}, {"a b", true},
      {"", false},         {".", false},      {"..", false},
      {"../x", false},     {"sub/x", false},  {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_plain_file_name(c.name), c.plain) << c.name;
}

TEST(FileNames, ADanglingLinkHoldsItsName) {
  test_support::ScratchDir dir;
  std::ofstream(dir / "file") << "x";
  // The target is never created. A check that follows links would call the name free although the
  // link occupies it.
  fs::create_symlink(dir / "gone", dir / "link");
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(something_at(dir / "file"));
  EXPECT_TRUE(something_at(dir / "link"));
  EXPECT_TRUE(something_at(dir / "folder"));
  EXPECT_FALSE(something_at(dir / "gone"));
}

}  // namespace
