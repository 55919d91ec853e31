#include "ui/imagewindow/thumb_image_view.h"

#include <gtest/gtest.h>

#include <vector>

#include <QImage>
#include <QPainter>
#include <QPalette>

#include "tests/support/qt/desktop_appearances.h"
#include "tests/support/qt/ink_contrast.h"

namespace {

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kBackground(0, 255, 0);

// What the view draws at 200 x 200 over a green background.
QImage drawn(QVThumbImageView& view) {
  view.resize(200, 200);
  QImage shot(200, 200, QImage::Format_ARGB32);
  shot.fill(kBackground);
  view.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  return shot;
}

// A 160 x 120 thumbnail: red on the left half, blue on the right.
QImage halves() {
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(kBlue);
  QPainter(&image).fillRect(0, 0, 80, 120, kRed);
  return image;
}

TEST(ThumbImageViewTest, AThumbnailOfAnotherShapeIsCutToTheFullImage) {
  QVThumbImageView view;
  view.setImage(halves(), 1, 1.5f);
  const QImage shot = drawn(view);
  // Fitted to rows 25-174, cut to rows 34-164.
  EXPECT_EQ(shot.pixelColor(50, 30), kBackground);
  EXPECT_EQ(shot.pixelColor(50, 40), kRed);
  EXPECT_EQ(shot.pixelColor(150, 160), kBlue);
  EXPECT_EQ(shot.pixelColor(150, 170), kBackground);
}

TEST(ThumbImageViewTest, TheOrientationTurnsTheThumbnail) {
  struct Sample {
    QPoint at;
    QColor colour;
  };
  struct Case {
    int32_t orientation;
    float mainImageAspectRatio;
    std::vector<Sample> samples;
  };
  // 6 turns clockwise: the left half comes to the top, in a column 112 wide; 8 turns the other
  // way; 3 half way round. The cut to a wider full image turns with the thumbnail: it narrows
  // the column and leaves its height.
  const Case cases[] = {
      {6, 1.33f, {{{100, 50}, kRed}, {{100, 150}, kBlue}, {{30, 100}, kBackground},
                  {{170, 100}, kBackground}}},
      {8, 1.33f, {{{100, 50}, kBlue}, {{100, 150}, kRed}, {{30, 100}, kBackground}}},
      {3, 1.33f, {{{10, 100}, kBlue}, {{190, 100}, kRed}, {{100, 10}, kBackground}}},
      {6, 1.5f, {{{47, 100}, kBackground}, {{100, 30}, kRed}, {{100, 170}, kBlue},
                 {{153, 100}, kBackground}}},
  };
  for (const Case& c : cases) {
    QVThumbImageView view;
    view.setImage(halves(), c.orientation, c.mainImageAspectRatio);
    const QImage shot = drawn(view);
    for (const Sample& sample : c.samples)
      EXPECT_EQ(shot.pixelColor(sample.at), sample.colour)
          << c.orientation << " at " << sample.at.x() << "," << sample.at.y();
  }
}

TEST(ThumbImageViewTest, TheSameImageTurnedAgainIsTurned) {
  QVThumbImageView view;
  const QImage image = halves();
  view.setImage(image, 1, 1.5f);
  view.setImage(image, 6, 1.5f);
  EXPECT_EQ(view.state().imageOrientation, 6);
}

TEST(ThumbImageViewTest, NoImageShowsThePlaceholderUpright) {
  QVThumbImageView view;
  view.setImage(halves(), 6, 1.5f);
  view.setImage(QImage(), 6, 1.5f);
  EXPECT_EQ(view.state().imageOrientation, 1);
  const QImage shot = drawn(view);
  // The placeholder fills the square view: its corner in the window's grey, no red or blue.
  const QColor ground = view.palette().color(QPalette::Window);
  EXPECT_EQ(shot.pixelColor(2, 2), ground);
  EXPECT_EQ(shot.pixelColor(198, 198), ground);
  // A new view draws the placeholder without being given anything.
  QVThumbImageView fresh;
  drawn(fresh);
  EXPECT_EQ(drawn(fresh).pixelColor(2, 2), ground);
}

TEST(ThumbImageViewTest, ThePlaceholderFollowsTheAppearanceAndItsCrossStandsOut) {
  QVThumbImageView view;
  view.setImage(QImage(), 1, 1.5f);
  drawn(view);
  for (const auto& appearance : test_support::kDesktopAppearances) {
    SCOPED_TRACE(appearance.name);
    view.setPalette(appearance.palette);
    const QImage shot = drawn(view);
    EXPECT_EQ(shot.pixelColor(2, 2), appearance.palette.color(QPalette::Window));
    EXPECT_GE(test_support::inkContrast(shot, shot.rect(), shot.rect()), 3.0);
  }
}

}  // namespace
