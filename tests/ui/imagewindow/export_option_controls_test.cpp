/*
 * Checks the export options' widgets on their own and then inside the export panel. The first
 * three tests load an option set into the controls, read it back with store(), and count the edits
 * reported when the helpers send widget signals. The fixture's tests go on through the panel: the
 * model fills it, the helpers edit its controls, and either OK writes the options back or the
 * panel's own answer to an edit is read. Expected values start from everyOptionSet(), cut down by
 * panelShare() where the panel offers no control.
 */
#include "ui/imagewindow/export_option_controls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include "app/exportpanel/export_panel.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/imagewindow/export_option_edits.h"
#include "ui/imagewindow/export_panel_dialog.h"

namespace {

namespace fs = std::filesystem;
using O = ExportOption;
using export_option_edits::everyOption;
using export_option_edits::everyOptionSet;

// The panel's choices: what it does not offer keeps its default.
ExportOptionValues panelShare(ExportOptionValues v) {
  const ExportOptionValues defaults;
  v.tiffLittleEndian = defaults.tiffLittleEndian;
  v.embedProfile = defaults.embedProfile;
  v.embedThumbnail = defaults.embedThumbnail;
  v.useCreator = defaults.useCreator;
  v.creatorCode = defaults.creatorCode;
  return v;
}

// The tests have to fill this popup themselves. "Display One" is passed in as a display because
// everyOptionSet() chooses that title with tag 0.
void listProfiles(QComboBox* popup) {
  for (const auto& item : histogram_panel::colorSpaceItems({}, {"Display One"}, {}))
    if (!item.separator) popup->addItem(QString::fromStdString(item.title), item.tag);
}

// everyOptionSet() chooses format 1, so the list needs an item with that tag.
const ExportOptionControls::Items kFormats = {{"First", 0}, {"Second", 1}};
// Names the same five options that panelShare() resets and that the left-out test passes to the
// constructor. A change to one of the three has to be made in the others.
const O kPanelLeavesOut[] = {O::TiffLittleEndian, O::EmbedProfile, O::EmbedThumbnail,
                             O::UseCreator, O::CreatorCode};

// The binding covers every option: each has a control of its own, shows and gives back its
// value, and reports the user's edit of it and of nothing else.
TEST(ExportOptionControls, EveryOptionIsBoundToOneControl) {
  QWidget owner;
  ExportOptionControls controls(&owner, kFormats);
  listProfiles(controls.colorSpacePopup());
  std::vector<O> reported;
  controls.edited = [&reported](O option) { reported.push_back(option); };
  std::set<QWidget*> seen;
  for (O option : everyOption()) {
    ASSERT_TRUE(controls.control(option)) << int(option);
    // insert() gives false for a widget already in the set, which catches two options sharing one
    // control.
    EXPECT_TRUE(seen.insert(controls.control(option)).second) << int(option);
  }
  const ExportOptionValues values = everyOptionSet();
  // If the values equalled the defaults, the round trip below would pass even with load() doing
  // nothing.
  ASSERT_NE(values, ExportOptionValues{});
  controls.load(values, {});
  EXPECT_TRUE(reported.empty()) << "loading is no edit";
  EXPECT_EQ(controls.store(), values);
  for (O option : everyOption()) {
    reported.clear();
    export_option_edits::sendEdit(controls.control(option));
    // Comparing the whole list also catches a double report: a text field is sent both textEdited
    // and editingFinished, yet must report once.
    EXPECT_EQ(reported, std::vector<O>{option}) << int(option);
  }
}

TEST(ExportOptionControls, OptionsLeftOutHaveNoControlAndKeepTheirDefaults) {
  QWidget owner;
  ExportOptionControls controls(&owner, kFormats,
                                {O::TiffLittleEndian, O::EmbedProfile, O::EmbedThumbnail,
                                 O::UseCreator, O::CreatorCode});
  listProfiles(controls.colorSpacePopup());
  for (O option : kPanelLeavesOut) EXPECT_FALSE(controls.control(option)) << int(option);
  controls.load(everyOptionSet(), {});
  EXPECT_EQ(controls.store(), panelShare(everyOptionSet()));
}

// What the format and depth allow reaches the items and boxes.
TEST(ExportOptionControls, LimitsTurnItemsAndBoxesOff) {
  QWidget owner;
  ExportOptionControls controls(&owner, kFormats);
  ExportOptionLimits limits;
  // The loaded format is 1, so a current page of 3 can only come from the limits.
  limits.formatPage = 3;
  limits.sixteenBit = limits.compressedTiff = limits.metadata = limits.thumbnail = false;
  limits.tagNames = false;
  controls.load(everyOptionSet(), limits);
  const auto itemEnabled = [&controls](O option, int item) {
    auto* popup = static_cast<QComboBox*>(controls.control(option));
    // QComboBox has no query for a single item's state, so the flag is read from its model.
    return bool(popup->model()->flags(popup->model()->index(item, 0)) & Qt::ItemIsEnabled);
  };
  EXPECT_EQ(controls.formatPages()->currentIndex(), 3);
  EXPECT_FALSE(itemEnabled(O::Depth, 1));
  EXPECT_FALSE(itemEnabled(O::TiffCompression, 1));
  EXPECT_FALSE(itemEnabled(O::TiffCompression, 2));
  EXPECT_TRUE(itemEnabled(O::TiffCompression, 3));
  for (O option : {O::EmbedProfile, O::EmbedEXIF, O::EmbedIPTC, O::EmbedThumbnail, O::TagNames,
                   O::TagNamesInXMP})
    EXPECT_FALSE(controls.control(option)->isEnabled()) << int(option);
  // The size fields follow the scale option.
  EXPECT_EQ(controls.scalePages()->currentIndex(), 2);
}

class ExportPanelOptionsTest : public ::testing::Test {
 protected:
  // The model and the panel identify a format by its position in the shared exporter array; -1
  // means no exporter has the type.
  static int formatOf(QVExportFileType type) {
    const auto& formats = ExporterArray::sharedExporterArray().exporterArray();
    for (size_t i = 0; i < formats.size(); ++i)
      if (formats[i]->fileType() == type) return int(i);
    return -1;
  }
  std::unique_ptr<QVExportPanel> makePanel() {
    QVExportPanel::Places places;
    places.path = QString::fromStdString((dir_.path() / "out.tif").string());
    return std::make_unique<QVExportPanel>(
        model_, histogram_panel::colorSpaceItems({}, {"Display One"}, {}), QSize(4000, 3000),
        places, QVExportPanel::Replacing{}, nullptr);
  }

  // Members are built in this order and destroyed in reverse: the defaults file lies in the
  // scratch directory, and the model works on those defaults.
  test_support::ScratchDir dir_;
  foundation::UserDefaults defaults_{dir_.path() / "defaults.plist"};
  ExportPanelModel model_{defaults_};
};

// The panel shows every option the model holds, and a user's edits of every control reach the
// model, by the binding alone: the controls' names are gone.
TEST_F(ExportPanelOptionsTest, EveryOptionRoundTripsThroughTheModel) {
  model_.formatChange(formatOf(kExportJpegFaster));
  // A reference into the model, so the checks after OK read what the panel wrote there.
  ExportPanelOptions& o = model_.options();
  o.jpegQuality = 50;
  o.tiffCompression = export_panel::kTiffPackBits;
  o.pngFilter = 1;
  o.pngInterlace = 1;
  o.embedEXIF = o.embedIPTC = false;
  o.tagNames = {"alpha"};
  o.embedTagNamesInXMP = false;
  o.profileTag = 3;
  o.profileName.clear();
  o.scale = {150.0f, 2, kScaleToLongSide, 50.0f, 1200.0f, kScaleUnitPixels,
             800.0f, 600.0f, kScaleUnitPixels};
  o.scaleQuality = kScaleLanczos3;
  ExportOptionValues shown;
  shown.format = formatOf(kExportJpegFaster);
  // Nothing above sets a depth; 8 bits must appear with the JPEG format by itself.
  shown.depth = kBitDepth8;
  shown.jpegQuality = 50;
  shown.tiffCompression = export_panel::kTiffPackBits;
  shown.pngFilter = 1;
  shown.pngInterlace = 1;
  shown.tagNames = {"alpha"};
  shown.colorSpaceTag = 3;
  // The model's profile name was cleared, so this title has to be found from tag 3.
  shown.colorSpaceTitle = "ProPhoto RGB";
  shown.scale = o.scale;
  shown.scaleQuality = kScaleLanczos3;
  {
    auto panel = makePanel();
    EXPECT_EQ(panel->exportOptions().store(), shown);
  }

  ExportOptionValues wanted = panelShare(everyOptionSet());
  wanted.format = formatOf(kExportTiff);
  wanted.colorSpaceTag = 2;
  wanted.colorSpaceTitle = "AdobeRGB (1998)";
  auto panel = makePanel();
  export_option_edits::forgetNames(panel->exportOptions());
  // Order matters here: a unit change converts its size, so a size edited before its unit would
  // not keep the wanted number.
  export_option_edits::editAll(panel->exportOptions(), wanted);
  panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(o.formatIndex, formatOf(kExportTiff));
  EXPECT_EQ(o.depth, kBitDepth8);
  // The JPEG quality must arrive even though the chosen format is TIFF.
  EXPECT_EQ(o.jpegQuality, 75.0f);
  EXPECT_EQ(o.tiffCompression, export_panel::kTiffLzw);
  EXPECT_EQ(o.profileTag, 2);
  EXPECT_EQ(o.tagNames, wanted.tagNames);
  EXPECT_TRUE(o.embedTagNamesInXMP);
  EXPECT_EQ(o.scale, wanted.scale);
  EXPECT_EQ(o.scaleQuality, kScaleMitchell);
  // A fresh panel shows only what the model kept, which closes the circle from edit to model to
  // display.
  EXPECT_EQ(makePanel()->exportOptions().store(), wanted);
}

// A unit change converts the sizes shown in the unit before.
TEST_F(ExportPanelOptionsTest, UnitChangesConvertTheSizes) {
  model_.open();
  model_.options().scale.resolution = 100.0f;  // per inch
  model_.options().scale.scaleToMax = 1000.0f;
  auto panel = makePanel();
  ExportOptionValues inches = panel->exportOptions().store();
  inches.scale.scaleToMaxUnits = kScaleUnitInches;
  // edit() first loads the new unit beside the old number, 1000, and then sends the signal; the
  // conversion has to happen in answer to that signal.
  export_option_edits::edit(panel->exportOptions(), O::ScaleToMaxUnits, inches);
  // 1000 pixels at 100 per inch make 10 inches.
  EXPECT_FLOAT_EQ(panel->exportOptions().store().scale.scaleToMax, 10.0f);
  ExportOptionValues perCm = panel->exportOptions().store();
  perCm.scale.resolutionUnits = 1;
  export_option_edits::edit(panel->exportOptions(), O::ResolutionUnits, perCm);
  // 100 per inch is about 39.37 per centimetre; the tolerance leaves room for a value rounded to
  // two decimals.
  EXPECT_NEAR(panel->exportOptions().store().scale.resolution, 100.0f / 2.54f, 0.01f);
}

}  // namespace
