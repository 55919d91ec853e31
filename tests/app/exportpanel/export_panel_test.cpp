/*
 * Checks the rules behind the export panel and the model that applies them. The rule tests call
 * free functions with fixed inputs: quality, profile keys, units, sizes and target paths. The
 * model tests run ExportPanelModel on a defaults store in a scratch folder: open() loads the
 * remembered choices, format and depth changes adjust the options, and writeDefaults() stores them
 * for the next model. A colour space change reaches the defaults at once, without writeDefaults().
 */
#include "app/exportpanel/export_panel.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace ep = export_panel;

// The text is compared whole, so rounding and spacing count too. The scales don't move together:
// at 60 one is already down to 0 while another still shows 55.
TEST(ExportPanelRulesTest, QualityTranslations) {
  const std::pair<float, const char*> cases[] = {{100, "(LR:100, PS:12, PS-SfW:100)"},
                                                 {0, "(LR:0, PS:0, PS-SfW:0)"},
                                                 {60, "(LR:5, PS:0, PS-SfW:55)"},
                                                 {80, "(LR:52, PS:3, PS-SfW:77)"}};
  for (const auto& [slider, text] : cases) EXPECT_EQ(ep::qualityTranslation(slider), text) << slider;
  // The job's quality runs to 1024 instead of 100, so 50 becomes 50 * 10.24 = 512.
  EXPECT_EQ(ep::jobJpegQuality(100), 1024);
  EXPECT_EQ(ep::jobJpegQuality(50), 512);
}

// TIFF, PNG, JPEG XL and Photoshop keys end in the bit depth, so each depth remembers its own
// profile; JPEG, HEIF and JPEG 2000 keys have no depth. Changing a key's text would lose the
// profile users have stored under it.
TEST(ExportPanelRulesTest, ProfileKeysPagesAndCodes) {
  EXPECT_EQ(ep::outputProfileKeys(kExportTiff, kBitDepth16)->type,
            "KWv3GlobalCMOutputProfileTypeForTIFF16");
  EXPECT_EQ(ep::outputProfileKeys(kExportPng, kBitDepth8)->name,
            "KWv3GlobalCMOutputProfileNameForPNG8");
  EXPECT_EQ(ep::outputProfileKeys(kExportJxlLossy, kBitDepth16)->type,
            "KWv3GlobalCMOutputProfileTypeForJXL16");
  // The large Photoshop format shares its key with the ordinary one's name, PSD.
  EXPECT_EQ(ep::outputProfileKeys(kExportPhotoshopLarge, kBitDepth8)->type,
            "KWv3GlobalCMOutputProfileTypeForPSD8");
  // Asking for 16 bits still gives the JPEG key without a depth.
  EXPECT_EQ(ep::outputProfileKeys(kExportJpegSmaller, kBitDepth16)->type,
            "KWv3GlobalCMOutputProfileTypeForJPEG");
  EXPECT_EQ(ep::outputProfileKeys(kExportHeic, kBitDepth8)->name,
            "KWv3GlobalCMOutputProfileNameForHEIF");
  EXPECT_EQ(ep::outputProfileKeys(kExportJpeg2000, kBitDepth8)->type,
            "KWv3GlobalCMOutputProfileTypeForJP2K");
  // Lossy and lossless JPEG XL get different pages, so the page follows the export type and not
  // the container.
  const std::pair<QVExportFileType, int> pages[] = {
      {kExportJpegFaster, 1}, {kExportHeic, 1}, {kExportJxlLossy, 1}, {kExportTiff, 2},
      {kExportPng, 3},        {kExportJxlLossless, 0}, {kExportPhotoshop, 0}};
  for (const auto& [type, page] : pages) EXPECT_EQ(ep::optionsTabPage(type), page) << type;
  // At 16 bits the codes 5 and 32773 fall back to 1, while 8 passes through; at 8 bits 5 is kept.
  EXPECT_EQ(ep::jobTiffCompression(5, kBitDepth16), 1);
  EXPECT_EQ(ep::jobTiffCompression(32773, kBitDepth16), 1);
  EXPECT_EQ(ep::jobTiffCompression(5, kBitDepth8), 5);
  EXPECT_EQ(ep::jobTiffCompression(8, kBitDepth16), 8);
}

TEST(ExportPanelRulesTest, UnitsConvert) {
  // Unit 0 is per inch and 1 per centimetre: 72 / 2.54 = 28.35. Unit 2 is per millimetre: 300 /
  // 25.4 = 11.81.
  EXPECT_NEAR(ep::convertResolution(72, 0, 1), 28.35f, 0.01f);
  EXPECT_NEAR(ep::convertResolution(ep::convertResolution(72, 0, 1), 1, 0), 72.0f, 1e-3f);
  EXPECT_NEAR(ep::convertResolution(300, 0, 2), 11.81f, 0.01f);
  ExportScaleOptions at300;
  at300.resolution = 300;
  // Pixels and inches are tied by the resolution in the options: 3000 pixels at 300 per inch are
  // 10 inches.
  EXPECT_NEAR(ep::convertSize(3000, kScaleUnitPixels, kScaleUnitInches, at300), 10.0f, 1e-3f);
  EXPECT_NEAR(ep::convertSize(10, kScaleUnitInches, kScaleUnitPixels, at300), 3000.0f, 1e-2f);
  // Each side is rounded to the nearest whole pixel, a half going up.
  EXPECT_EQ(ep::outputSizeText({2999.5, 1999.4}), "3000 x 1999");
  // The source: a crop clipped to the image, or the image when the crop has no area.
  const ExportCrop beyond{5000, 100, 3000, 200}, empty{10, 10, 0, 50};
  // The crop starts at 5000 in an image 6000 wide, so 1000 of its 3000 columns remain; its rows,
  // 100 to 300, all fit. A null crop also means the whole image.
  EXPECT_EQ(exportSourceSize({6000, 4000}, &beyond), (QVSize{1000, 200}));
  EXPECT_EQ(exportSourceSize({6000, 4000}, &empty), (QVSize{6000, 4000}));
  EXPECT_EQ(exportSourceSize({6000, 4000}, nullptr), (QVSize{6000, 4000}));
}

TEST(ExportPanelRulesTest, AnExistingFileMayBeReplacedOnlyWhenWritable) {
  test_support::ScratchDir scratch;
  // Starts as true, so that finding false afterwards proves the call sets the flag for a new file.
  // The return value says whether the path may be used, the flag whether a file is there to be
  // replaced.
  bool overwrite = true;
  EXPECT_TRUE(ep::validateExportPath(scratch / "new.tif", overwrite));
  EXPECT_FALSE(overwrite);
  // The temporary stream closes at the end of this statement, so the file exists before the path
  // is checked.
  std::ofstream(scratch / "old.tif") << "x";
  EXPECT_TRUE(ep::validateExportPath(scratch / "old.tif", overwrite));
  EXPECT_TRUE(overwrite);
}

class ExportPanelModelTest : public ::testing::Test {
 protected:
  // formatChange() takes a position in the shared exporter table, not a file type. Looking it up
  // keeps the tests independent of the table's order; -1 means the type isn't listed.
  int indexOf(QVExportFileType type) {
    const auto& table = ExporterArray::sharedExporterArray().exporterArray();
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i]->fileType() == type) return int(i);
    return -1;
  }
  test_support::ScratchDir scratch_;
  // Members are built in the order declared: the folder, then the defaults stored in it, then the
  // model that reads them. Reordering them would use one before it exists.
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  ExportPanelModel model_{defaults_};
};

// The defaults are filled before open(), which reads them. With no format remembered the panel
// starts on TIFF at 16 bits, and the stored type 100 turns into tag 0 with the profile's name,
// while JPEG's 3 stays a plain tag.
TEST_F(ExportPanelModelTest, FormatsSetDepthMetadataAndTheirRememberedProfile) {
  defaults_.set("KWv3GlobalCMOutputProfileTypeForJPEG", 3);
  defaults_.set("KWv3GlobalCMOutputProfileTypeForTIFF16", 100);
  defaults_.set("KWv3GlobalCMOutputProfileNameForTIFF16", "Wide");
  model_.open();
  EXPECT_EQ(model_.fileType(), kExportTiff);
  EXPECT_EQ(model_.options().profileTag, 0);
  EXPECT_EQ(model_.options().profileName, "Wide");
  // Cleared first, so that the true seen after the format change must come from that change.
  model_.options().embedEXIF = false;
  model_.formatChange(indexOf(kExportJpegFaster));
  EXPECT_EQ(model_.options().depth, kBitDepth8);  // no 16 bits in JPEG
  EXPECT_FALSE(model_.sixteenBitAllowed());
  EXPECT_TRUE(model_.options().embedEXIF);  // a format with EXIF turns both boxes on
  EXPECT_EQ(model_.options().profileTag, 3);
  model_.formatChange(indexOf(kExportTiff));
  // Set directly at 8 bits, then dropped by the change to 16, where LZW isn't offered.
  model_.options().tiffCompression = ep::kTiffLzw;
  model_.depthChange(kBitDepth16);
  EXPECT_EQ(model_.options().tiffCompression, ep::kTiffNone);
  EXPECT_FALSE(model_.compressedTiffAllowed());
  // The new type replaces the stored 100 and the name "Wide" is removed, so a later open can't
  // pair the old name with the new type.
  model_.colorSpaceChange(5001, "Rec. 2020");
  EXPECT_EQ(defaults_.integer_for_key("KWv3GlobalCMOutputProfileTypeForTIFF16"), 5001);
  EXPECT_FALSE(defaults_.string_for_key("KWv3GlobalCMOutputProfileNameForTIFF16"));
}

TEST_F(ExportPanelModelTest, OptionsAreRememberedAndReachTheJob) {
  model_.open();
  model_.formatChange(indexOf(kExportPng));
  // A reference into the model: the edits below change its options without any change method, and
  // reach the defaults through writeDefaults().
  ExportPanelOptions& o = model_.options();
  o.depth = kBitDepth16;
  o.scale.scaleToOption = kScaleToPercentage;
  o.scale.scaleToPercent = 0;  // full size, remembered as 100
  o.scale.resolution = 118.11f;
  o.scale.resolutionUnits = 1;  // per centimetre
  o.tagNames = {"red", "blue"};
  model_.writeDefaults(scratch_ / "out" / "a.png", false);
  EXPECT_EQ(defaults_.string_for_key("lastExportDescription"),
            ExporterArray::sharedExporterArray().exporterArray()[size_t(o.formatIndex)]->description());
  EXPECT_FLOAT_EQ(defaults_.float_for_key("lastExportScaleToPercent"), 100.0f);
  EXPECT_EQ(defaults_.string_for_key("lastExportDir"), (scratch_ / "out").string());
  EXPECT_TRUE(defaults_.array_for_key("lastExportTagNames"));

  // A second model on the same defaults stands for the next time the panel opens; what it shows
  // can have come from nowhere but the stored values.
  ExportPanelModel again(defaults_);
  again.open();
  EXPECT_EQ(again.fileType(), kExportPng);
  EXPECT_EQ(again.options().depth, kBitDepth16);
  EXPECT_EQ(again.options().scale.resolutionUnits, 1);

  // An emptied tag list removes the stored one. Passing true leaves the remembered folder alone,
  // so it is still "out" although this file lies in its parent.
  o.tagNames.clear();
  model_.writeDefaults(scratch_ / "a.png", true);
  EXPECT_FALSE(defaults_.array_for_key("lastExportTagNames"));
  EXPECT_EQ(defaults_.string_for_key("lastExportDir"), (scratch_ / "out").string());
}

}  // namespace
