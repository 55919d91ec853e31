// The desktop's applications for a kind of file, from the .desktop files of a fixture folder
// and a mimeapps.list, and the arguments an entry's Exec line gives for a file: the file is
// always one argument of its own, whatever its name holds.
#include "app/base/desktop_applications.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

struct ExecCase {
  const char* exec;
  const char* file;
  std::optional<Arguments> expected;
};

TEST(DesktopEntryExec, FieldCodesGiveTheFileAsOneArgument) {
  const std::string odd = "/pics/a b$(touch x);`y`#.tif";
  const ExecCase cases[] = {
      {"viewer %U", "/pics/a b#.tif", Arguments{"viewer", "file:///pics/a%20b%23.tif"}},
      {R"("/opt/my editor/bin/edit" --new-window %f)", odd.c_str(),
       Arguments{"/opt/my editor/bin/edit", "--new-window", odd}},
      {"app --title=%c %i %k %F", "/p.tif",
       Arguments{"app", "--title=Name", "--icon", "pic", "/apps/app.desktop", "/p.tif"}},
      {R"(app "100%%" %d %f)", "/p.tif", Arguments{"app", "100%", "/p.tif"}},
      {R"(app "say \"hi\" \$HOME")", "/p.tif", Arguments{"app", R"(say "hi" $HOME)", "/p.tif"}},
      // No file code: the file comes last.
      {"app --open", "/p.tif", Arguments{"app", "--open", "/p.tif"}},
      // A file code inside a longer argument is where a shell would read the name.
      {R"(sh -c "convert %f out.png")", "/p.tif", std::nullopt},
      {"app --file=%f", "/p.tif", std::nullopt},
  };
  for (const ExecCase& c : cases) {
    DesktopEntry entry;
    entry.name = "Name";
    entry.icon = "pic";
    entry.file = "/apps/app.desktop";
    const auto split = desktop_entry::splitExec(c.exec);
    ASSERT_TRUE(split) << c.exec;
    entry.exec = *split;
    EXPECT_EQ(desktop_entry::argumentsFor(entry, c.file), c.expected) << c.exec;
  }
  // A relative name is made absolute, so a name like "-rf" is never taken as an option.
  DesktopEntry entry;
  entry.exec = {"app", "%f"};
  const auto arguments = desktop_entry::argumentsFor(entry, "-rf");
  ASSERT_TRUE(arguments);
  EXPECT_EQ((*arguments)[1], (fs::current_path() / "-rf").string());
}

TEST(DesktopEntryExec, UnclosedQuotesAndStrayEscapesDoNotSplit) {
  for (const char* exec : {R"("unclosed %f)", R"(app "a\qb")", R"(app "end\)"})
    EXPECT_FALSE(desktop_entry::splitExec(exec)) << exec;
}

class DesktopApplicationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path fixture = OR_DESKTOP_FILES;
    ::setenv("XDG_DATA_DIRS",
             ((fixture / "local").string() + ":" + (fixture / "system").string()).c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (scratch_ / "etc").c_str(), 1);
    fs::create_directories(scratch_ / "config");
    std::ofstream(scratch_ / "config" / "mimeapps.list")
        << "[Default Applications]\nimage/tiff=kde-paint.desktop;\n\n"
           "[Removed Associations]\nimage/tiff=old.desktop;\n";
  }
  void TearDown() override {
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) ::unsetenv(name);
  }
  test_support::ScratchDir scratch_;
};

TEST_F(DesktopApplicationsTest, DefaultsFirstThenTheOthersByNameLessHiddenRemovedAndUnsafe) {
  std::vector<std::string> names;
  std::vector<DesktopEntry> found = desktop_applications::forMimeType("image/tiff");
  for (const DesktopEntry& entry : found) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Paint", "Editor", "Viewer (local)"}));
  ASSERT_EQ(found.size(), 3u);
  // The earlier folder's entry hides the later one of the same id.
  EXPECT_EQ(found[2].file, fs::path(OR_DESKTOP_FILES) / "local/applications/viewer.desktop");
  EXPECT_EQ(found[1].exec, (Arguments{"/opt/my editor/bin/edit", "--new-window", "%f"}));
  EXPECT_EQ(found[1].icon, "editor");

  names.clear();
  for (const DesktopEntry& entry : desktop_applications::forMimeType("text/plain"))
    names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Notes"}));
  EXPECT_TRUE(desktop_applications::forMimeType("image/x-none").empty());
}

TEST_F(DesktopApplicationsTest, TheUsersOwnEntriesComeFirst) {
  const fs::path own = scratch_ / "data" / "applications";
  fs::create_directories(own);
  std::ofstream(own / "editor.desktop") << "[Desktop Entry]\nType=Application\nName=My "
                                           "Editor\nExec=myedit %f\nMimeType=image/tiff;\n";
  const auto folders = desktop_applications::applicationFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.front(), own);
  std::vector<std::string> names;
  for (const DesktopEntry& entry : desktop_applications::forMimeType("image/tiff"))
    names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Paint", "My Editor", "Viewer (local)"}));
}

}  // namespace
