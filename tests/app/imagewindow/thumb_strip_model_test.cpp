/*
 * Checks the model behind the thumbnail strip: its cells, its selection, its current image and the
 * commands that change them. The fixture opens four raw files and adds them to a model whose hooks
 * stand in for the window. When the model wants another image shown or a document closed it calls
 * a hook, which records the request for the test to compare. Names are single letters, so a whole
 * strip or selection can be written as a short string such as "caBd".
 */
#include "app/imagewindow/thumb_strip_model.h"

#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.h"
#include "tests/app/kit_raws.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using Document = ThumbStripModel::Document;

using app_test::ScriptedPrompt;

// Scripted answers to a save prompt. As the tests below show, kDontSave lets the closing go on and
// kCancel calls it off.
constexpr int kSave = 0, kDontSave = 1, kCancel = 2;

// Holds the documents, the model and a record of the hook calls. The documents stay in documents_
// after the model has closed them, so a test can still look at their marks.
class ThumbStripModelTest : public ::testing::Test {
 protected:
  // Some tests call this again for each case of a table, so it clears the records and opens fresh
  // documents. scratch_ and defaults_ are not rebuilt and carry over from case to case.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    documents_.clear();
    closed_.clear();
    madeCurrent_.clear();
    windowClosed_ = false;
    windowEmptied_ = false;
    // The opening order, "caBd", differs from the order by name, "aBcd", so a test can tell the
    // two apart. The capital B shows that names sort without regard to case.
    paths_ = test_support::write_kit_raws(scratch_.path(), {"c.dng", "a.dng", "B.dng", "d.dng"});
    for (const fs::path& path : paths_) {
      documents_.push_back(QVImageDocument::initWithContentsOfURL(path, {}));
      ASSERT_TRUE(documents_.back()) << path;
    }
    ThumbStripModel::Hooks hooks;
    // Records the request and then hands the choice back to the model, so madeCurrent_ gets one
    // entry for each time the model asks. The hooks read model_ only when they are called, which
    // is why they can be built before the new model exists.
    hooks.selectDocument = [this](const Document& d) {
      madeCurrent_.push_back(d);
      model_->selectImageDocument(d);
    };
    hooks.closeDocument = [this](const Document& d) { closed_.push_back(d); };
    hooks.closeWindow = [this] { windowClosed_ = true; };
    hooks.windowEmptied = [this] { windowEmptied_ = true; };
    model_ = std::make_unique<ThumbStripModel>(hooks, defaults_);
    for (const Document& d : documents_) model_->addImageDocument(d);
  }
  // The cells by file name.
  std::string order() const {
    std::string names;
    for (const Document& d : model_->cells()) names += d->fileURL()->stem().string();
    return names;
  }
  // The letters come in strip order, not in the order of selecting: after a descending sort, a
  // selection made as "Bd" reads "dB".
  std::string selection() const {
    std::string names;
    for (const Document& d : model_->selectedDocuments()) names += d->fileURL()->stem().string();
    return names;
  }
  // Searches the opened documents, not the cells, so it also finds images already closed. An
  // unknown stem gives null.
  Document named(const std::string& stem) const {
    for (const Document& d : documents_)
      if (d->fileURL()->stem() == stem) return d;
    return nullptr;
  }
  // The first letter becomes the current image and the others join it by command-click. Such a
  // click toggles, so a letter given twice would drop out again. Each letter must still have a
  // cell, as its index is looked up in the strip.
  void select(const std::string& stems) {
    model_->selectImageDocument(named(stems.substr(0, 1)));
    for (size_t i = 1; i < stems.size(); ++i)
      model_->click(static_cast<uint64_t>(model_->indexOf(named(stems.substr(i, 1)))),
                    {.command = true});
  }

  test_support::ScratchDir scratch_;
  // Must stay below scratch_: members are initialised in the order of their declaration, and this
  // one takes its path from there.
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  std::vector<fs::path> paths_;
  std::vector<Document> documents_;
  std::unique_ptr<ThumbStripModel> model_;
  std::vector<Document> closed_;
  std::vector<Document> madeCurrent_;  // as the window was asked to show them
  bool windowClosed_ = false;
  bool windowEmptied_ = false;
};

TEST_F(ThumbStripModelTest, CellsFollowOpeningOrderAndCountTheSelection) {
  EXPECT_EQ(order(), "caBd");
  // Adding documents makes none of them current, and the index is -1 until one is chosen.
  EXPECT_EQ(model_->currentIndex(), -1);
  model_->selectImageDocument(named("a"));
  EXPECT_EQ(model_->currentIndex(), 1);
  EXPECT_EQ(selection(), "a");
  EXPECT_EQ(model_->countText(), "1 of 4 selected");
  model_->selectAllImages();
  EXPECT_EQ(model_->countText(), "4 of 4 selected");
  model_->deselectAllImages();
  // The current image cannot be deselected this way, so it remains as the only selected one.
  EXPECT_EQ(selection(), "a");
}

TEST_F(ThumbStripModelTest, ClosingSelectedImagesKeepsTheRightSuccessor) {
  const struct {
    const char* selected;
    const char* remaining;
    const char* current;
  } cases[] = {
      {"aB", "cd", "d"},  // the image after the first closed one
      {"d", "caB", "B"},  // the last one closed: the one before
      {"c", "aBd", "a"},
  };
  for (const auto& c : cases) {
    SetUp();
    select(c.selected);
    ScriptedPrompt prompt;
    model_->closeSelectedImages(prompt);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(order(), c.remaining) << c.selected;
    ASSERT_TRUE(model_->currentDocument()) << c.selected;
    // The successor is the image that moves into the first closed one's place. Closing a and B
    // from index 1 leaves "cd", where index 1 is d. Closing d leaves nothing at index 3, so the
    // new last image, B, is taken.
    EXPECT_EQ(model_->currentDocument(), named(c.current)) << c.selected;
    EXPECT_EQ(selection(), c.current);
  }
}

TEST_F(ThumbStripModelTest, ClosingEveryImageClosesTheWindow) {
  select("caBd");
  ScriptedPrompt prompt;
  model_->closeSelectedImages(prompt);
  EXPECT_TRUE(model_->cells().empty());
  EXPECT_EQ(closed_.size(), 4u);
  // Closing the last image with this command closes the window as well, unlike a removal with
  // LeavesWindowEmpty.
  EXPECT_TRUE(windowClosed_);
}

TEST_F(ThumbStripModelTest, RemovingTheOnlySelectedCurrentImageMakesTheFirstCurrent) {
  model_->selectImageDocument(named("B"));
  model_->removeImageDocument(named("B"));
  EXPECT_EQ(order(), "cad");
  // Here the strip's first image follows, not d, which has moved into B's place.
  EXPECT_EQ(model_->currentDocument(), named("c"));
}

// A command took the files of some of the selected images (those that failed stay): all of
// them are closed before the window is asked to show another, which is the image now in the
// place of the first selected one; none of them is ever shown on its way out.
TEST_F(ThumbStripModelTest, ImagesWhoseFilesWentAreClosedBeforeAnotherIsShown) {
  const struct {
    const char* selected;  // the current image first
    const char* gone;
    const char* remaining;
    const char* current;
  } cases[] = {
      {"caB", "caB", "d", "d"},
      {"acB", "caB", "d", "d"},  // the current image second in the strip
      {"caB", "cB", "ad", "a"},  // "a" failed
      {"caB", "aB", "cd", "c"},  // the current image failed
      {"Bd", "Bd", "ca", "a"},   // the strip's end: the last image left
  };
  for (const auto& c : cases) {
    SetUp();
    select(c.selected);
    std::vector<Document> gone;
    // The letters of each case stand in strip order, and closed_ is later expected to hold the
    // same documents in that same order.
    for (const char* stem = c.gone; *stem; ++stem) gone.push_back(named(std::string(1, *stem)));
    // Forgets whatever the selecting asked for, so that the count below covers the removal alone.
    madeCurrent_.clear();
    model_->removeImageDocuments(gone, ThumbStripModel::LastImage::LeavesWindowEmpty);
    EXPECT_EQ(order(), c.remaining) << c.gone;
    EXPECT_EQ(closed_, gone) << c.gone;
    ASSERT_EQ(madeCurrent_.size(), 1u) << c.gone;
    // The place counts from the first selected image, even if that one stays. For "caB" with a and
    // B gone it is index 0, still c. For "Bd" it is index 2, past the end of "ca", so a is shown.
    EXPECT_EQ(madeCurrent_.front(), named(c.current)) << c.gone;
    EXPECT_EQ(model_->currentDocument(), named(c.current)) << c.gone;
    EXPECT_FALSE(windowEmptied_ || windowClosed_) << c.gone;
  }
}

// Every image gone leaves the window open and empty; none gone changes nothing.
TEST_F(ThumbStripModelTest, ImagesWhoseFilesWentLeaveTheWindowEmptyOrAsItWas) {
  select("aB");
  model_->removeImageDocuments({}, ThumbStripModel::LastImage::LeavesWindowEmpty);
  EXPECT_EQ(order(), "caBd");
  EXPECT_EQ(selection(), "aB");
  EXPECT_EQ(model_->currentDocument(), named("a"));
  EXPECT_TRUE(closed_.empty());

  madeCurrent_.clear();
  model_->removeImageDocuments(documents_, ThumbStripModel::LastImage::LeavesWindowEmpty);
  EXPECT_TRUE(model_->cells().empty());
  EXPECT_FALSE(model_->currentDocument());
  EXPECT_EQ(closed_.size(), 4u);
  // With no image left there is none to ask for, so the window hears only that it is empty.
  EXPECT_TRUE(madeCurrent_.empty());
  EXPECT_TRUE(windowEmptied_);
  EXPECT_FALSE(windowClosed_);
}

TEST_F(ThumbStripModelTest, UnsavedChangesAreAskedAboutOnce) {
  // A check mark alone makes the document count as edited.
  named("a")->setHasCheckMark(true);
  ScriptedPrompt prompt;
  prompt.answers = {kCancel};
  EXPECT_FALSE(model_->askToSaveAllImages(prompt));
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0],
            "You have 1 image(s) with unsaved settings changes. Do you want to save these "
            "changes before closing images?");
  EXPECT_EQ(model_->cells().size(), 4u);

  // The answer closes nothing by itself: what asked may still be called off.
  prompt.answers = {kDontSave};
  EXPECT_TRUE(model_->askToSaveAllImages(prompt));
  EXPECT_EQ(prompt.asked.size(), 2u);
  EXPECT_EQ(model_->cells().size(), 4u);
  EXPECT_TRUE(named("a")->isDocumentEdited());
  EXPECT_TRUE(closed_.empty());
  model_->closeAllImages();
  // The count is still 2, one prompt for each askToSaveAllImages() call: closeAllImages() asks
  // nothing, so the question has to come before it.
  EXPECT_EQ(prompt.asked.size(), 2u);
  EXPECT_TRUE(model_->cells().empty());
  EXPECT_FALSE(model_->currentDocument());
  EXPECT_EQ(closed_.size(), 4u);
  // Declining to save must leave no settings file beside the raw files.
  for (const fs::path& path : paths_) EXPECT_FALSE(fs::exists(path.string() + ".kwsf"));
}

TEST_F(ThumbStripModelTest, AFailedAlertAsksPerImage) {
  named("c")->setStarRating(3);
  named("B")->setStarRating(1);
  ScriptedPrompt prompt;
  // The first answer goes to the joint alert. Its failure leads to one question per edited image
  // in strip order, so kDontSave is for c and kCancel for B.
  prompt.answers = {PromptPort::kAlertFailed, kDontSave, kCancel};
  EXPECT_FALSE(model_->askToSaveAllImages(prompt));
  ASSERT_EQ(prompt.asked.size(), 3u);
  EXPECT_EQ(prompt.asked[1],
            "Do you want to save your settings changes for image \"c.dng\" before closing?");
  // c not to be saved, B cancelled: every image stays open, c with its edit, and B is current.
  EXPECT_EQ(order(), "caBd");
  EXPECT_TRUE(closed_.empty());
  EXPECT_TRUE(named("c")->isDocumentEdited());
  EXPECT_EQ(model_->currentDocument(), named("B"));
}

TEST_F(ThumbStripModelTest, MarksGoToTheCurrentOrTheSelectedImages) {
  select("ca");
  ASSERT_EQ(model_->currentDocument(), named("c"));
  model_->addCheckMark(607);  // current
  EXPECT_TRUE(named("c")->hasCheckMark());
  EXPECT_FALSE(named("a")->hasCheckMark());
  model_->addColorLabel(6133);  // selected, label 3
  EXPECT_EQ(named("c")->labelValue(), 3);
  EXPECT_EQ(named("a")->labelValue(), 3);
  EXPECT_EQ(named("B")->labelValue(), 0);
  model_->changeStarRating(6145);  // current, 5 stars
  model_->changeStarRating(6148);  // one more: stays 5
  EXPECT_EQ(named("c")->starRating(), 5);
  model_->changeStarRating(6157);  // selected, one less: 4 and 0
  EXPECT_EQ(named("c")->starRating(), 4);
  // The rating stops at 0 just as it stopped at 5 above.
  EXPECT_EQ(named("a")->starRating(), 0);
  model_->removeCheckMark(612);
  EXPECT_FALSE(named("c")->hasCheckMark());
  model_->addColorLabel(9999);  // not a label tag
  // An unknown tag is ignored and does not clear the label already set.
  EXPECT_EQ(named("a")->labelValue(), 3);
}

TEST_F(ThumbStripModelTest, SortOrders) {
  named("c")->setStarRating(3);
  named("a")->setStarRating(1);
  named("B")->setStarRating(3);
  named("B")->setHasCheckMark(true);
  named("d")->setStarRating(5);
  // No image has a label, so sorting by label is one big tie: checked B comes first and the others
  // follow by name.
  const struct {
    int32_t tag;
    const char* ascending;
  } cases[] = {
      {strip_tags::kSortByRating, "aBcd"},  // ties: checked first, then by name
      {strip_tags::kSortByFileName, "aBcd"},
      {strip_tags::kSortByOpeningOrder, "caBd"},
      {strip_tags::kSortByLabel, "Bacd"},
  };
  for (const auto& c : cases) {
    model_->sortThumbsBy(c.tag);
    // One method takes both kinds of tag: the first call sets the key and this one only the
    // direction.
    model_->sortThumbsBy(strip_tags::kSortAscending);
    EXPECT_EQ(order(), c.ascending) << c.tag;
    model_->sortThumbsBy(strip_tags::kSortDescending);
    std::string reversed(c.ascending);
    std::reverse(reversed.begin(), reversed.end());
    // Descending is the exact mirror of ascending, ties included: by rating "aBcd" becomes "dcBa",
    // with c before the checked B.
    EXPECT_EQ(order(), reversed) << c.tag;
  }
}

TEST_F(ThumbStripModelTest, TheSortIsKeptInTheDefaults) {
  model_->sortThumbsBy(strip_tags::kSortByFileName);
  EXPECT_EQ(defaults_.integer_for_key("ThumbSortByType"), strip_tags::kSortByFileName);
  model_->sortThumbsBy(strip_tags::kSortDescending);
  EXPECT_TRUE(defaults_.bool_for_key("ThumbSortDescending"));
  model_->sortThumbsBy(strip_tags::kSortByOpeningOrder);
  // Opening order is stored by removing the key, so defaults without it mean opening order. The
  // direction has its own key and stays descending.
  EXPECT_FALSE(defaults_.object("ThumbSortByType"));

  ThumbStripModel again({}, defaults_);
  EXPECT_EQ(again.sortByType(), strip_tags::kSortByOpeningOrder);
  EXPECT_FALSE(again.useAscendingSort());
}

TEST_F(ThumbStripModelTest, ASortedStripKeepsItsSelection) {
  select("Bd");
  model_->sortThumbsBy(strip_tags::kSortByFileName);
  model_->sortThumbsBy(strip_tags::kSortDescending);
  EXPECT_EQ(order(), "dcBa");
  EXPECT_EQ(selection(), "dB");
  EXPECT_EQ(model_->currentDocument(), named("B"));
}

TEST_F(ThumbStripModelTest, SelectionByCriteria) {
  named("a")->setStarRating(2);
  named("d")->setStarRating(2);
  named("B")->setStarRating(2.5);
  model_->selectImageDocument(named("c"));
  model_->selectImagesBy(strip_tags::kSelectRating0 + 2);
  // The current image c has no stars and drops out, so the first match in the strip takes over. B,
  // with 2.5, does not count as 2 either.
  EXPECT_EQ(model_->currentDocument(), named("a"));
  EXPECT_EQ(selection(), "ad");
  // Nothing matches: the current image stays, alone.
  model_->selectImagesBy(strip_tags::kSelectChecked);
  EXPECT_EQ(model_->currentDocument(), named("a"));
  EXPECT_EQ(selection(), "a");
  // 2.5 is no whole rating.
  model_->selectImagesBy(strip_tags::kSelectRating0 + 3);
  EXPECT_EQ(selection(), "a");
}

TEST_F(ThumbStripModelTest, InvertingEverythingLeavesTheCurrentImage) {
  select("aB");
  model_->invertSelectedImages();
  EXPECT_EQ(selection(), "cd");
  // Inverting deselects the current a, so the first image of the new selection becomes current.
  EXPECT_EQ(model_->currentDocument(), named("c"));
  model_->selectAllImages();
  model_->invertSelectedImages();
  // Inverting a full selection would leave it empty, so the current image is kept.
  EXPECT_EQ(selection(), "c");
  EXPECT_EQ(model_->currentDocument(), named("c"));
}

TEST_F(ThumbStripModelTest, NavigationAndItsMenuItems) {
  model_->selectImageDocument(named("c"));
  EXPECT_FALSE(model_->validateMenuItem(strip_tags::kPreviousImage));
  EXPECT_TRUE(model_->validateMenuItem(strip_tags::kNextImage));
  model_->previousImage();
  // Navigation does not wrap: at the first image this command changes nothing.
  EXPECT_EQ(model_->currentDocument(), named("c"));
  model_->nextImage();
  EXPECT_EQ(model_->currentDocument(), named("a"));
  model_->lastImage();
  EXPECT_EQ(model_->currentDocument(), named("d"));
  EXPECT_FALSE(model_->validateMenuItem(strip_tags::kLastImage));

  select("aBd");
  EXPECT_FALSE(model_->validateMenuItem(strip_tags::kPreviousSelectedImage));
  model_->previousSelectedImage();  // at the first selected: nothing
  EXPECT_EQ(selection(), "aBd");
  model_->nextSelectedImage();
  EXPECT_EQ(model_->currentDocument(), named("B"));
  // Stepping through the selected images moves only the current one, where choosing an image
  // directly would reduce the selection to it.
  EXPECT_EQ(selection(), "aBd");
}

TEST_F(ThumbStripModelTest, PlainClicksMakeCurrentModifiedOnesSelect) {
  model_->selectImageDocument(named("c"));
  // Clicks take strip positions. Shift selects from the current image at 0 through 2 and leaves c
  // current.
  model_->click(2, {.shift = true});
  EXPECT_EQ(selection(), "caB");
  EXPECT_EQ(model_->currentDocument(), named("c"));
  // Image a is already selected, so the command-click takes it out.
  model_->click(1, {.command = true});
  EXPECT_EQ(selection(), "cB");
  model_->click(3, {});
  EXPECT_EQ(model_->currentDocument(), named("d"));
  EXPECT_EQ(selection(), "d");
}

}  // namespace
