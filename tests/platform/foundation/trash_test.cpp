/*
 * Tests moving files and folders to the trash in a scratch directory. The fixture points
 * XDG_DATA_HOME there, so move_to_trash puts items under Trash/files and their records under
 * Trash/info without touching the user's own trash. The tests then compare the moved contents, the
 * chosen name and the text of the record, and the last one checks the path encoding by itself.
 */
#include "platform/foundation/trash.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

#include "platform/foundation/whole_file.h"
#include "tests/platform/foundation/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace foundation {
namespace {

// Reads at most 64 KiB. A failed read looks the same as an empty file, so the tests that care use
// exists instead.
std::string read_text(const std::filesystem::path& path) {
  const auto bytes = read_whole_file(path, 1 << 16);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

// "DeletionDate=YYYY-MM-DDThh:mm:ss" on a line of its own.
bool has_deletion_date(const std::string& info) {
  // The leading newline ties the key to the start of a line, so it cannot match on the first one.
  // The value runs to the end of the text, which makes the date the last line.
  const std::string key = "\nDeletionDate=";
  const size_t at = info.find(key);
  if (at == std::string::npos) return false;
  const std::string value = info.substr(at + key.size());
  const std::string shape = "dddd-dd-ddTdd:dd:dd\n";
  if (value.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    // Each d in the shape stands for a digit and other characters for themselves. Ranges are not
    // checked, so month 99 would pass. The cast is needed because isdigit is undefined for
    // negative char values.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(value[i]))
                        : value[i] != shape[i]) {
      return false;
    }
  }
  return true;
}

// Member order matters: data_ and trash_ are built from dir_, so it has to be declared first.
class TrashTest : public ::testing::Test {
 protected:
  test_support::ScratchDir dir_;
  foundation_test::ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "data").string()};
  std::filesystem::path trash_ = dir_ / "data" / "Trash";

  std::filesystem::path make_file(const std::string& relative, const std::string& text) {
    const auto path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(TrashTest, MovesTheFileAndRecordsWhereItCameFrom) {
  // The name has a space and a percent sign. The moved file keeps both as they are, while the
  // record writes them as %20 and %25.
  const auto file = make_file("My Photos/IMG 1%.kwsf", "settings");
  const auto moved = move_to_trash(file);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, trash_ / "files" / "IMG 1%.kwsf");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(read_text(*moved), "settings");

  const std::string info = read_text(trash_ / "info" / "IMG 1%.kwsf.trashinfo");
  const std::string path_line = "Path=" + percent_encode_path(file.string()) + "\n";
  EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
  EXPECT_NE(info.find(path_line), std::string::npos) << info;
  // The line above uses the project's own encoder; this literal would expose an error in it.
  EXPECT_NE(info.find("/My%20Photos/IMG%201%25.kwsf\n"), std::string::npos) << info;
  EXPECT_TRUE(has_deletion_date(info)) << info;
  // The mask drops the special bits, which leaves 0700: no access for group or others.
  EXPECT_EQ(std::filesystem::status(trash_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(TrashTest, SameNamesGetNumbers) {
  const auto first = move_to_trash(make_file("a/look.kwsf", "1"));
  const auto second = move_to_trash(make_file("b/look.kwsf", "2"));
  const auto third = move_to_trash(make_file("c/look.kwsf", "3"));
  ASSERT_TRUE(first && second && third);
  // The number goes before the extension and starts at 2, the first file having kept its plain
  // name.
  EXPECT_EQ(second->filename(), "look.2.kwsf");
  EXPECT_EQ(third->filename(), "look.3.kwsf");
  EXPECT_EQ(read_text(*second), "2");
  EXPECT_TRUE(std::filesystem::exists(trash_ / "info" / "look.3.kwsf.trashinfo"));
  EXPECT_NE(read_text(trash_ / "info" / "look.2.kwsf.trashinfo").find("/b/look.kwsf"),
            std::string::npos);
}

TEST_F(TrashTest, SkipsNamesTakenByOrphans) {
  // A file without a record still takes its name, so looking at the info folder alone would not be
  // enough.
  make_file("data/Trash/files/orphan.txt", "left without its record");
  const auto moved = move_to_trash(make_file("x/orphan.txt", "new"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->filename(), "orphan.2.txt");
  // The attempt with the taken name must not leave a record behind.
  EXPECT_FALSE(std::filesystem::exists(trash_ / "info" / "orphan.txt.trashinfo"));
}

TEST_F(TrashTest, MovesFoldersWithTheirContents) {
  make_file("Batch Settings/Batch001.qmbsf", "recipe");
  // With the trailing slash, filename() of this path is empty, so the name has to be found some
  // other way.
  const auto moved = move_to_trash(dir_ / "Batch Settings/");
  ASSERT_TRUE(moved);
  EXPECT_EQ(read_text(*moved / "Batch001.qmbsf"), "recipe");
}

TEST_F(TrashTest, MissingItemsChangeNothing) {
  EXPECT_FALSE(move_to_trash(dir_ / "nothing here"));
  // A failed move must not leave a record for something that is not in the trash.
  EXPECT_FALSE(std::filesystem::exists(trash_ / "info" / "nothing here.trashinfo"));
}

TEST(PercentEncodePath, KeepsOnlyUnreservedBytesAndSlashes) {
  EXPECT_EQ(percent_encode_path("/a-b_c.d~e/F9"), "/a-b_c.d~e/F9");
  EXPECT_EQ(percent_encode_path("/x y#?%:"), "/x%20y%23%3F%25%3A");
  // The two UTF-8 bytes of the accented letter are encoded one by one, in upper-case hex.
  EXPECT_EQ(percent_encode_path("/caf\xc3\xa9"), "/caf%C3%A9");
}

}  // namespace
}  // namespace foundation
