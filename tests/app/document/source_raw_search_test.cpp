/*
 * Checks the search that leads from a finished image back to the raw file it came from, and the
 * dialog built on it. The search takes pieces of the image's name and compares them with raw files
 * beside the image and, in some cases, in folders above. Its tests are tables of small file
 * layouts, each created in a scratch folder of its own. The dialog tests script the user's answer
 * and record which callbacks ran, and in what order.
 */
#include "app/document/source_raw_search.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/base/openable_types.h"
#include "app/base/prompt_port.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct SearchCase {
  const char* image;                // relative to the scratch folder
  std::vector<const char*> others;  // files beside and above it
  const char* found;                // nullptr: nothing
};

class SourceRawSearchTest : public ::testing::TestWithParam<SearchCase> {
 protected:
  test_support::ScratchDir scratch_;
};

TEST_P(SourceRawSearchTest, FindsTheRawByItsName) {
  const SearchCase& c = GetParam();
  for (const char* name : c.others) {
    // Names may contain folders, such as "shoot/IMG_0001.CR3", and an ofstream does not create
    // them.
    fs::create_directories((scratch_ / name).parent_path());
    std::ofstream(scratch_ / name) << "raw";
  }
  fs::create_directories((scratch_ / c.image).parent_path());
  std::ofstream(scratch_ / c.image) << "image";
  const auto found = findSourceRAW(scratch_ / c.image, supportedRawTypes());
  if (c.found) {
    ASSERT_TRUE(found) << c.image;
    EXPECT_EQ(*found, scratch_ / c.found);
  } else {
    // The message is built just when the check fails, and then found holds a value, so the
    // dereference is valid.
    EXPECT_FALSE(found) << found->string();
  }
}

// In the two folder cases the raw lies in shoot, two levels above the image. It is found when the
// folder between is IMG_0001_v2, like the image, and missed when that folder is called other.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceRawSearchTest,
    ::testing::Values(
        // The stem before the last " (", case ignored.
        SearchCase{"IMG_0001 (2).jpg", {"img_0001.CR2", "IMG_0001 (2).txt"}, "img_0001.CR2"},
        // The text after the first "-" comes before the text in front of it.
        SearchCase{"Portrait-IMG_0001.tif", {"IMG_0001.NEF", "Portrait.NEF"}, "IMG_0001.NEF"},
        SearchCase{"IMG_0042-edit.jpg", {"IMG_0042.NEF"}, "IMG_0042.NEF"},
        // A DNG listed before another match gives way to it.
        SearchCase{"IMG_0042 (2).jpg", {"IMG_0042.DNG", "IMG_0042.NEF"}, "IMG_0042.NEF"},
        SearchCase{"IMG_0042 (2).jpg", {"IMG_0042.DNG"}, "IMG_0042.DNG"},
        // Up through the folders named for the image, then no further.
        SearchCase{"shoot/IMG_0001_v2/prints/IMG_0001_v2.tif",
                   {"shoot/IMG_0001.CR3"},
                   "shoot/IMG_0001.CR3"},
        SearchCase{"shoot/other/prints/IMG_0001_v2.tif", {"shoot/IMG_0001.CR3"}, nullptr},
        // Other files and other names do not count.
        SearchCase{"IMG_0001.jpg", {"IMG_0001.xmp", "IMG_00011.NEF"}, nullptr},
        // Names are compared literally: pattern characters match only themselves.
        SearchCase{"a*b_edit.jpg", {"aab.NEF", "b.NEF"}, nullptr},
        SearchCase{"a*b_edit.jpg", {"aab.NEF", "a*b.NEF"}, "a*b.NEF"},
        SearchCase{"img?_x.jpg", {"imgA.NEF"}, nullptr},
        SearchCase{"img?_x.jpg", {"img?.NEF"}, "img?.NEF"},
        SearchCase{"shot[1]-edit.jpg", {"shot[1].ORF"}, "shot[1].ORF"},
        SearchCase{"shot[1-edit.jpg", {"shot[1.ORF"}, "shot[1.ORF"},
        SearchCase{"[ab]-edit.jpg", {"a.ORF"}, nullptr}));

TEST(SourceRawNamePieces, SeparatorsAtTheEdgesDoNotCount) {
  // Both hyphens stand at an end of the name, where one side of the split would be empty, so there
  // are no pieces.
  EXPECT_EQ(sourceRawNamePieces("-IMG-"), std::vector<std::string>{});
  // The order is the order of preference, and repeats are kept. Splitting at the first hyphen
  // gives "-b" and "a", at the second "a-" and "b".
  EXPECT_EQ(sourceRawNamePieces("a--b"),
            (std::vector<std::string>{"b", "a", "-b", "a", "a-", "b"}));
  // The leading underscore does not split but stays in the piece. The split at the second one
  // appears twice, with its sides in either order.
  EXPECT_EQ(sourceRawNamePieces("_x_y"), (std::vector<std::string>{"y", "_x", "_x", "y"}));
}

}  // namespace

namespace {

struct OpenRawCase {
  bool rawThere;
  // Index of the button pressed, or the prompt's failure value. With a raw found, 0 closes the
  // image and then opens the raw, 1 opens it and leaves the image open, and a failed alert does
  // nothing.
  int answer;
  std::vector<std::string> expected;  // what happened, in order
};

class OpenRawSourceTest : public ::testing::TestWithParam<OpenRawCase> {};

TEST_P(OpenRawSourceTest, AsksThenOpens) {
  const OpenRawCase& c = GetParam();
  test_support::ScratchDir scratch;
  // The text before the hyphen, IMG_7, is what leads to IMG_7.CR2.
  std::ofstream(scratch / "IMG_7-print.tif") << "image";
  if (c.rawThere) std::ofstream(scratch / "IMG_7.CR2") << "raw";
  app_test::ScriptedPrompt prompt;
  prompt.answers = {c.answer};
  std::vector<std::string> happened;
  // Both callbacks write to one list, so the comparison also proves that closing comes before
  // opening.
  openRawSource(
      scratch / "IMG_7-print.tif", prompt, [&] { happened.push_back("close"); },
      [&](const fs::path& raw) { happened.push_back(raw.filename().string()); });
  EXPECT_EQ(prompt.asked, std::vector<std::string>{c.rawThere ? "RAW Source Image Found"
                                                              : "RAW Source Image Not Found"});
  EXPECT_EQ(happened, c.expected);
}

// In the last case there is no raw: the prompt has another title, and answer 0, which would close
// and open above, triggers neither callback.
INSTANTIATE_TEST_SUITE_P(Answers, OpenRawSourceTest,
                         ::testing::Values(OpenRawCase{true, 0, {"close", "IMG_7.CR2"}},
                                           OpenRawCase{true, 1, {"IMG_7.CR2"}},
                                           OpenRawCase{true, PromptPort::kAlertFailed, {}},
                                           OpenRawCase{false, 0, {}}));

}  // namespace
