/*
 * Tests the logic behind the batch window without a real window: the list of recipes, their files
 * on disk, and the edits made to the current one. Each test makes a core over a scratch data
 * folder, drives it as the controls would, and then reads the recipe's fields or its file.
 * Questions to the user go to a scripted prompt, so answers must be queued before the call that
 * asks. A second core over the same folder shows what was really saved.
 */
#include "app/batch/batch_window_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using Fields = QVBatchSettings::Fields;

class BatchWindowCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    // Looked up after XDG_DATA_HOME is set, so that the recipe folder lies inside the scratch
    // folder and not in the user's own data.
    folder_ = *QVBatchSettings::getBatchSettingsFolderPath();
  }
  // Cores made in one test share the prompt, the preferences and the recipe folder, so a later one
  // reads the files an earlier one wrote.
  std::unique_ptr<BatchWindowCore> make() {
    BatchWindowCore::Hooks hooks;
    hooks.prompt = &prompt_;
    hooks.defaults = &defaults_;
    // Gives the sRGB profile for every request, whatever type or name is asked for.
    hooks.outputProfile = [](int32_t, const std::string&) { return icc_profile_create_srgb(); };
    return BatchWindowCore::make(std::move(hooks));
  }

  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  app_test::ScriptedPrompt prompt_;
  fs::path folder_;
};

TEST_F(BatchWindowCoreTest, AnEmptyFolderGivesTheDefaultRecipeWrittenAtTheFirstSavePoint) {
  auto core = make();
  ASSERT_TRUE(core);
  ASSERT_EQ(core->recipes().size(), 1u);
  EXPECT_EQ(core->current().fields().name, "TIFF 16 bits/channel");
  EXPECT_TRUE(core->current().fields().enabled);
  // The list must keep at least one recipe, so the sole one cannot be deleted.
  EXPECT_FALSE(core->deleteAllowed());
  const fs::path file = folder_ / "Batch001.qmbsf";
  EXPECT_EQ(core->current().filePath(), file);
  // A recipe has its path from the start, but the file appears only when something saves it.
  EXPECT_FALSE(fs::exists(file));
  // Leaving a recipe for another one is a save point, so adding a second writes the first.
  core->newRecipe();
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(core->currentRow(), 1u);
  EXPECT_EQ(core->current().fields().name, "New Settings");
  core->windowClosing();
  EXPECT_TRUE(fs::exists(core->current().filePath()));

  // The next window reads both back.
  core.reset();
  EXPECT_EQ(make()->recipes().size(), 2u);
}

TEST_F(BatchWindowCoreTest, TwoUnsavedRecipesNeverShareAFileName) {
  auto core = make();
  // Each new recipe gets a file of its own, whether or not the others are written yet.
  core->current().set(&Fields::name, std::string("kept unedited"));
  core->current().saveToDisk();
  core->newRecipe();
  core->duplicateRecipe();
  core->newRecipe();
  // A set drops equal paths, so its size matches the list only when no two recipes share a file.
  std::set<fs::path> files;
  for (const auto& recipe : core->recipes()) files.insert(recipe->filePath());
  EXPECT_EQ(files.size(), core->recipes().size());
  // A recipe dropped from memory frees its name again.
  const fs::path last = core->recipes().back()->filePath();
  ASSERT_TRUE(prompt_.answers.empty());
  // Answer 0 confirms the deletion and 1 cancels it. The list was empty until now, so nothing
  // queued earlier can be taken by mistake.
  prompt_.answers = {0};
  core->deleteCurrentRecipe();
  // The path of the deleted recipe is handed out again, so a name counts as taken only while a
  // recipe in memory or a file holds it.
  EXPECT_EQ(QVBatchSettings::initWithName("again")->filePath(), last);
}

TEST_F(BatchWindowCoreTest, DeletingAsksAndTheLastRowGivesWayToTheOneAbove) {
  auto core = make();
  core->newRecipe();
  core->newRecipe();
  const fs::path middle = core->recipes()[1]->filePath();
  ASSERT_TRUE(fs::exists(middle));  // written when the third became current
  // The third recipe is current here; cancelling must leave all three in the list.
  prompt_.answers = {1};            // "Cancel"
  core->deleteCurrentRecipe();
  EXPECT_EQ(core->recipes().size(), 3u);
  // One answer for each of the two deletions that follow.
  prompt_.answers = {0, 0};
  core->deleteCurrentRecipe();
  EXPECT_EQ(prompt_.asked.back(), "Delete Batch Settings");
  ASSERT_EQ(core->recipes().size(), 2u);
  // Row 2 was the last and is gone, so the selection moves up to row 1 instead of pointing past
  // the end.
  EXPECT_EQ(core->currentRow(), 1u);
  core->selectRow(0);
  core->selectRow(1);
  // Row 1 is the middle recipe, already on disk, so deleting it must remove its file as well as
  // its row.
  core->deleteCurrentRecipe();
  EXPECT_FALSE(fs::exists(middle));
  EXPECT_FALSE(core->deleteAllowed());
}

TEST_F(BatchWindowCoreTest, LoadTakesASettingsFileAndRefusesOthers) {
  auto core = make();
  const fs::path good = scratch_ / "presets" / "Warm.qmsf";
  fs::create_directories(good.parent_path());
  ASSERT_TRUE(QVSettings().saveSettingsToFileAtPath(good, true));
  const fs::path bad = scratch_ / "Bad.qmsf";
  std::ofstream(bad) << "not settings";

  // A file that cannot be read as settings is refused with one message, and the recipe keeps the
  // choice it had.
  EXPECT_FALSE(core->loadSettingsFile(bad));
  EXPECT_EQ(prompt_.asked, std::vector<std::string>{"Selected Settings Failed To Load"});
  EXPECT_EQ(core->current().fields().settingsChoice, batch_window::kCurrentImageSettings);

  EXPECT_TRUE(core->loadSettingsFile(good));
  EXPECT_EQ(core->current().fields().settingsChoice, batch_window::kSavedSettingsFile);
  // The name shown is the file name without its extension, while the full path is kept separately.
  EXPECT_EQ(core->current().fields().settingsName, "Warm");
  EXPECT_EQ(core->current().settingsPath(), good);
  EXPECT_TRUE(core->current().settings());
  // The folder is remembered, not the file.
  EXPECT_EQ(defaults_.string_for_key("lastSettingsDir"), good.parent_path().string());

  // Switching to a choice that needs no file also clears the path, so no stale file stays attached
  // to the recipe.
  core->chooseSettings(batch_window::kCameraDefault);
  EXPECT_EQ(core->current().fields().settingsChoice, 0);
  EXPECT_FALSE(core->current().settingsPath());
}

TEST_F(BatchWindowCoreTest, FormatChoicesFollowTheTable) {
  auto core = make();
  // A reference into the recipe, so it shows each later edit without being fetched again.
  const Fields& fields = core->current().fields();
  // Switched off first, so the check after the format change proves that the change switches it
  // on.
  core->current().set(&Fields::exportEmbedEXIF, false);
  ASSERT_EQ(fields.exportDepthType, kBitDepth16);
  core->formatChange(1);  // JPEG (faster)
  EXPECT_EQ(fields.exportFileType, kExportJpegFaster);
  EXPECT_EQ(fields.exportFileExtension, "jpg");
  EXPECT_EQ(fields.exportDepthType, kBitDepth8);
  EXPECT_TRUE(fields.exportEmbedEXIF);
  EXPECT_FALSE(core->sixteenBitAllowed());
  // Going to JPEG lowered the depth to 8. Going back makes 16 available but does not restore it;
  // the user has to choose it again.
  core->formatChange(0);  // TIFF keeps 8 bits but offers 16
  EXPECT_EQ(fields.exportDepthType, kBitDepth8);
  EXPECT_TRUE(core->sixteenBitAllowed());
  EXPECT_TRUE(core->compressedTiffAllowed());
  core->formatChange(2);  // JPEG 2000 carries no metadata and no profile
  EXPECT_FALSE(fields.exportEmbedEXIF);
  EXPECT_FALSE(fields.exportEmbedIPTC);
  EXPECT_FALSE(fields.exportEmbedProfile);
  EXPECT_FALSE(core->metadataAllowed());
  // A code the popup does not offer shows as TIFF and stays in the recipe.
  core->current().setExportDescription("PICT", "pct", "image/x-pict", fourCharCode("PICT"));
  // The lookup falls back to the TIFF row for display only. The recipe's own code must survive, or
  // merely showing a recipe would change it.
  EXPECT_EQ(batch_window::formatForType(fields.exportFileType).tag, 0);
  EXPECT_EQ(fields.exportFileType, fourCharCode("PICT"));

  core->formatChange(0);
  core->current().set(&Fields::exportTiffCompressionType, 5);
  core->depthChange(kBitDepth16);
  // Compressed TIFF is offered at 8 bits and not at 16, so choosing 16 also resets the compression
  // that was set above.
  EXPECT_EQ(fields.exportTiffCompressionType, 1);
  EXPECT_FALSE(core->compressedTiffAllowed());
}

// Every item of the popup writes its own description with the export list's format of its
// type, and offers depth, metadata and profile as that format carries them.
TEST_F(BatchWindowCoreTest, EachFormatItemWritesItsRow) {
  struct Row {
    int tag;
    const char* description;
    const char* extension;
    const char* mimeType;
    QVExportFileType type;
    int optionsTab;
    bool sixteenBit, metadata, profile;
  };
  // Tags are not positions: they jump from 4 to 9, so a format has to be found by its tag and not
  // by its index.
  const Row rows[] = {
      {0, "TIFF", "tif", "image/tiff", kExportTiff, 2, true, true, true},
      {1, "JPEG (faster)", "jpg", "image/jpeg", kExportJpegFaster, 1, false, true, true},
      {2, "JPEG 2000 Image", "jp2", "image/jpeg2000-image", kExportJpeg2000, 1, false, false,
       false},
      {3, "PNG", "png", "image/png", kExportPng, 3, true, true, true},
      {4, "Photoshop", "psd", "image/x-photoshop", kExportPhotoshop, 0, true, true, true},
      {9, "HEIC", "heic", "image/heic", kExportHeic, 1, false, true, true},
      {10, "JPEG (smaller)", "jpg", "image/jpeg", kExportJpegSmaller, 1, false, true, true},
      {11, "JPEG XL Lossy", "jxl", "image/jxl", kExportJxlLossy, 1, true, true, true},
      {12, "JPEG XL Lossless", "jxl", "image/jxl", kExportJxlLossless, 0, true, true, true},
      {13, "JPEG XL Near Lossless", "jxl", "image/jxl", kExportJxlNearLossless, 0, true, true,
       true},
      {14, "Photoshop Large (PSB)", "psb", "image/x-photoshop", kExportPhotoshopLarge, 0, true,
       true, true},
  };
  // A format added to the popup fails here until it has a row in this table.
  ASSERT_EQ(batch_window::formats().size(), std::size(rows));
  auto core = make();
  const Fields& fields = core->current().fields();
  for (const Row& row : rows) {
    // Asks for 16 bits before each change, so an 8-bit format has to lower the depth itself and
    // the next row does not inherit that 8.
    core->depthChange(kBitDepth16);
    core->formatChange(row.tag);
    EXPECT_EQ(fields.exportDescription, row.description) << row.tag;
    EXPECT_EQ(fields.exportFileExtension, row.extension) << row.tag;
    EXPECT_EQ(fields.exportMimeType, row.mimeType) << row.tag;
    EXPECT_EQ(fields.exportFileType, row.type) << row.tag;
    EXPECT_EQ(fields.exportDepthType, row.sixteenBit ? kBitDepth16 : kBitDepth8) << row.tag;
    // The row order matters: JPEG 2000 switches metadata and profile off, and PNG after it must
    // switch them on again.
    EXPECT_EQ(fields.exportEmbedEXIF, row.metadata) << row.tag;
    EXPECT_EQ(fields.exportEmbedProfile, row.profile) << row.tag;
    EXPECT_EQ(core->sixteenBitAllowed(), row.sixteenBit) << row.tag;
    EXPECT_EQ(core->metadataAllowed(), row.metadata) << row.tag;
    // The reverse lookup, from the stored type back to the popup item, must land on the same row.
    // JPEG faster and smaller share an extension and a MIME type, so the type alone tells them
    // apart.
    const BatchFormat& shown = batch_window::formatForType(row.type);
    EXPECT_EQ(shown.tag, row.tag);
    EXPECT_STREQ(shown.title, row.description);
    EXPECT_EQ(shown.optionsTab, row.optionsTab) << row.tag;
  }
}

TEST_F(BatchWindowCoreTest, QualityResolutionSizesTagsAndProfile) {
  auto core = make();
  const Fields& fields = core->current().fields();
  core->jpegQualityChange(85);
  // The stored quality is not simply ten times the control's value: 85 becomes 870.
  EXPECT_EQ(fields.exportJpegQuality, 870);

  core->current().set(&Fields::exportResolution, 300.0f);
  core->current().set(&Fields::scaleToMax, 3000.0f);
  // Changing the unit converts the number so that the size stays the same: 3000 pixels at 300 per
  // inch are 10 inches.
  core->scaleToMaxUnitChange(kScaleUnitInches);
  EXPECT_FLOAT_EQ(fields.scaleToMax, 10.0f);
  core->scaleToUnitChange(kScaleUnitInches);
  EXPECT_FLOAT_EQ(fields.scaleToWidth, 10.0f);
  // One unit serves both sides, so the height is converted too: 2000 pixels become 6.67 inches.
  EXPECT_NEAR(fields.scaleToHeight, 2000.0f / 300, 1e-4);
  core->resolutionUnitChange(1);  // per centimetre
  // An inch is 2.54 cm, so 300 per inch is 300 / 2.54 = 118.11 per centimetre.
  EXPECT_NEAR(fields.exportResolution, 118.11f, 0.01f);

  core->tagNamesChange("Client, Final;; Review ");
  // Commas and semicolons both split the text, spaces around a name are trimmed, and the empty
  // piece between the two semicolons is dropped.
  EXPECT_EQ(fields.spotlightTagNames, (std::vector<std::string>{"Client", "Final", "Review"}));
  core->tagNamesChange(" ");
  // Text without a single name leaves the earlier tags in place.
  EXPECT_EQ(fields.spotlightTagNames->size(), 3u);

  EXPECT_EQ(core->colorSpaceTitle(), "sRGB");
  core->colorSpaceChange(batch_window::kProfileProPhoto, "ProPhoto RGB");
  EXPECT_EQ(fields.destProfileType, 103);
  EXPECT_EQ(core->colorSpaceTitle(), "ProPhoto RGB");
}

// A recipe without a usable resolution (0, or no finite number from a damaged file) converts
// sizes at 72 pixels per inch, whatever its unit, instead of to no number or infinity.
TEST_F(BatchWindowCoreTest, SizesConvertAtTheDefaultWithoutAResolution) {
  auto core = make();
  const Fields& fields = core->current().fields();
  for (float none : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity()}) {
    core->current().set(&Fields::exportResolution, none);
    // Per centimetre. Were this unit applied to the fallback of 72, 3600 pixels would come to
    // about 19.7 inches and not 50.
    core->current().set(&Fields::exportUnits, 1);
    // The previous round ended in millimetres, so the unit goes back to pixels; setting the field
    // directly converts nothing.
    core->current().set(&Fields::scaleToMaxUnits, kScaleUnitPixels);
    core->current().set(&Fields::scaleToMax, 3600.0f);
    core->scaleToMaxUnitChange(kScaleUnitInches);
    // 3600 / 72 = 50 inches, and the next step gives 50 * 25.4 = 1270 millimetres.
    EXPECT_FLOAT_EQ(fields.scaleToMax, 50.0f) << none;
    core->scaleToMaxUnitChange(kScaleUnitMillimetres);
    EXPECT_NEAR(fields.scaleToMax, 1270.0f, 0.01f) << none;
  }
}

TEST_F(BatchWindowCoreTest, NamingAndOutputFolder) {
  auto core = make();
  BatchWindowCore::Naming naming;
  naming.parts[0] = "Trip";
  naming.parts[1] = "Sequence Number";
  naming.start = 7;
  naming.digits = 2;
  core->setNaming(naming);
  // Number 7 padded to two digits, followed by the extension of the recipe's current format.
  EXPECT_EQ(core->exampleName(), "Trip07.tif");

  core->saveToFolder(scratch_.path());
  EXPECT_FALSE(core->current().fields().saveToOriginalFolder);
  EXPECT_EQ(core->current().fields().saveToFolderPath, scratch_.path().string());
  core->saveToFolder(scratch_ / "missing");
  // A folder that does not exist is not stored as the target; the recipe goes back to saving
  // beside the original.
  EXPECT_TRUE(core->current().fields().saveToOriginalFolder);
}

// Each edit is in the recipe's file as soon as it is made: a window made next, with the
// first never closed, reads it back. A recipe nobody changed is not written.
TEST_F(BatchWindowCoreTest, EveryEditIsWrittenAtOnce) {
  // Pairs an edit with a test of its result. The same test runs on the edited recipe and on the
  // one read back from disk.
  struct Edit {
    const char* name;
    std::function<void(BatchWindowCore&)> make;
    std::function<bool(const Fields&)> holds;
  };
  const fs::path folder = scratch_.path();
  const std::vector<Edit> edits = {
      {"output folder", [&](BatchWindowCore& c) { c.saveToFolder(folder); },
       [&](const Fields& f) {
         return !f.saveToOriginalFolder && f.saveToFolderPath == folder.string();
       }},
      {"develop settings", [](BatchWindowCore& c) { c.chooseSettings(batch_window::kCameraDefault); },
       [](const Fields& f) { return f.settingsChoice == batch_window::kCameraDefault; }},
      {"format", [](BatchWindowCore& c) { c.formatChange(3); },
       [](const Fields& f) { return f.exportFileType == kExportPng; }},
      {"one field", [](BatchWindowCore& c) { c.set(&Fields::scaleToPercent, 40.0f); },
       [](const Fields& f) { return f.scaleToPercent == 40.0f; }},
      {"name in the table", [](BatchWindowCore& c) { c.setName(0, "Web"); },
       [](const Fields& f) { return f.name == "Web"; }},
      {"naming", [](BatchWindowCore& c) {
         BatchWindowCore::Naming naming;
         naming.parts[0] = "Trip";
         c.setNaming(naming);
       },
       [](const Fields& f) { return f.renamePart1 == "Trip"; }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    // Each edit starts from an empty folder, so the core begins with the unsaved default recipe.
    fs::remove_all(folder_);
    auto core = make();
    ASSERT_TRUE(core);
    // Nothing is written before the edit, so a file found afterwards must come from it.
    ASSERT_TRUE(fs::is_empty(folder_));
    edit.make(*core);
    ASSERT_TRUE(edit.holds(core->current().fields()));
    // Made while the first core is still open, so no save on closing can have helped.
    const auto next = make();
    ASSERT_EQ(next->recipes().size(), 1u);
    EXPECT_TRUE(edit.holds(next->current().fields()));
  }

  // A change that sets what the recipe already holds writes nothing.
  fs::remove_all(folder_);
  auto core = make();
  // The default recipe already has both of these values.
  core->chooseSettings(batch_window::kCurrentImageSettings);
  core->saveToOriginalFolder();
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
