/*
 * Pins the exact strings the window shows for its title, camera, exposure, path, selection count
 * and thumbnail tooltip, including what stands in when a value is missing.
 */
#include "app/imagewindow/window_texts.h"

#include <gtest/gtest.h>

namespace {

using namespace window_texts;

TEST(WindowTextsTest, TitleCarriesTheScale) {
  // A scale of -1 leaves the title without a percentage.
  EXPECT_EQ(windowTitle("a.CR2", -1.0f), "a.CR2");
  EXPECT_EQ(windowTitle("a.CR2", 0.5f), "a.CR2 @ 50%");
  // 5.7 rounds to 6, and the number is padded to two places.
  EXPECT_EQ(windowTitle("a.CR2", 0.057f), "a.CR2 @  6%");
  EXPECT_EQ(windowTitle("a.CR2", 3.0f), "a.CR2 @ 300%");
}

TEST(WindowTextsTest, MakeModelAndLens) {
  EXPECT_EQ(makeModelLens("Canon", "Canon EOS R5", "RF24-105mm"), "Canon EOS R5: RF24-105mm");
  EXPECT_EQ(makeModelLens("Sony", "ILCE-7RM4", std::nullopt), "Sony ILCE-7RM4");
  // The make is left out when the model already opens with its first word; the full make, NIKON
  // CORPORATION, does not occur in the model.
  EXPECT_EQ(makeModelLens("NIKON CORPORATION", "NIKON D850", std::nullopt), "NIKON D850");
  EXPECT_EQ(makeModelLens("Leica", "M11", "Summicron"), "Leica M11: Summicron");
}

TEST(WindowTextsTest, MissingValuesShowDashes) {
  EXPECT_EQ(shutterSpeedText(std::nullopt), "----");
  EXPECT_EQ(shutterSpeedText("1/125"), "1/125 s");
  EXPECT_EQ(isoText("200"), "ISO 200");
  EXPECT_EQ(orDashes(std::nullopt), "----");
}

TEST(WindowTextsTest, PathAndCount) {
  // The first folder is dropped, unless the file name is all there is.
  EXPECT_EQ(imagePathText("/Users/ann/a.CR2"), "/ann/a.CR2");
  EXPECT_EQ(imagePathText("/a.CR2"), "/a.CR2");
  EXPECT_EQ(imagePathText("unknown"), "unknown");
  EXPECT_EQ(imagePathText(""), "");
  // Zero counts still read as one image.
  EXPECT_EQ(imageCountText(0, 0), "1 of 1 selected");
  EXPECT_EQ(imageCountText(1, 1), "1 of 1 selected");
  EXPECT_EQ(imageCountText(2, 5), "2 of 5 selected");
}

TEST(WindowTextsTest, TooltipLines) {
  // Facts left unset add no line, so the tooltip grows as they are filled in.
  TooltipFacts facts;
  facts.fileName = "a.dng";
  facts.width = 6000;
  facts.height = 4000;
  EXPECT_EQ(thumbnailTooltip(facts), "a.dng\n6000 x 4000");
  facts.date = "2024-05-01 10:00:00";
  EXPECT_EQ(thumbnailTooltip(facts), "a.dng\n2024-05-01 10:00:00\n6000 x 4000");
  facts.iso = "100";
  facts.aperture = "f/8";
  facts.shutterSpeed = "1/250";
  EXPECT_EQ(thumbnailTooltip(facts),
            "a.dng\n2024-05-01 10:00:00\n6000 x 4000\nISO100, f/8, 1/250s");
}

}  // namespace
