#include "ui/histogram/histogram_panel_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QRect>
#include <QTest>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/qt/desktop_appearances.h"
#include "tests/support/qt/ink_contrast.h"
#include "tests/support/scratch_dir.h"
#include "ui/histogram/histogram_view.h"

namespace {

using namespace std::chrono_literals;

// 100 pixels: 60 black, 30 mid grey (bin 128 of 256) and 10 white.
std::shared_ptr<const PreviewImage> kitPreview() {
  auto image = std::make_shared<PreviewImage>();
  image->width = 10;
  image->height = 10;
  for (int i = 0; i < 100; ++i) {
    const uint16_t v = i < 60 ? 0 : i < 90 ? 32768 : 65535;
    image->pixels.insert(image->pixels.end(), {v, v, v});
  }
  return image;
}

// 60 pixels: 30 of (0, mid grey, white), which fill bins 0, 128 and 255 of the red, green and
// blue channels alone, and 30 of a dark grey, which fill bin 64 of all three.
std::shared_ptr<const PreviewImage> channelsApartPreview() {
  auto image = std::make_shared<PreviewImage>();
  image->width = 6;
  image->height = 10;
  for (int i = 0; i < 60; ++i) {
    if (i < 30) {
      image->pixels.insert(image->pixels.end(), {0, 32768, 65535});
    } else {
      image->pixels.insert(image->pixels.end(), {16384, 16384, 16384});
    }
  }
  return image;
}

class HistogramPanelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatch::MainQueue::shared().become_main_thread();
    QVHistogramController::Setup setup;
    setup.defaults = &defaults_;
    panel_ = std::make_unique<QVHistogramController>(std::move(setup), nullptr);
  }
  void settle() {
    panel_->counter().drain();
    for (int i = 0; i < 5; ++i) {
      dispatch::MainQueue::shared().pump();
      QApplication::processEvents();
    }
  }
  QImage viewPixels() {
    return panel_->histogramView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // Height in pixels of the bar of bin `bin` (column bin + 1 of the view).
  int barHeight(const QImage& shown, int bin) {
    int height = 0;
    for (int y = shown.height() - 2; y > 0; --y)
      if (qGreen(shown.pixel(bin + 1, y)) < 200) ++height;
    return height;
  }
  std::string text(const char* field) { return panel_->field(field)->text().toStdString(); }

  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  std::unique_ptr<QVHistogramController> panel_;
};

TEST_F(HistogramPanelWindowTest, ShowsTheBinsAndStatisticsOfTheLastPreview) {
  panel_->updateHistogram(kitPreview(), nullptr);
  panel_->showPanel();
  settle();
  const QImage shown = viewPixels();
  // The black bin is the tallest but, with fewer than five filled bins, scale 1 point a count.
  EXPECT_NEAR(barHeight(shown, 0), 3 * 60, 1);
  EXPECT_NEAR(barHeight(shown, 128), 3 * 30, 1);
  EXPECT_NEAR(barHeight(shown, 255), 3 * 10, 1);
  EXPECT_EQ(barHeight(shown, 64), 0);
  EXPECT_EQ(text("pixelsText"), "100");
  EXPECT_EQ(text("redMaxText"), "255");
  // From another bin first: a pointer already where a move puts it (a repeated run) gets no
  // move event.
  QTest::mouseMove(panel_->histogramView(), QPoint(1, 100));
  EXPECT_EQ(text("levelText"), "0");
  QTest::mouseMove(panel_->histogramView(), QPoint(129, 100));
  EXPECT_EQ(text("levelText"), "128");
  EXPECT_EQ(text("countText"), "90");
}

TEST_F(HistogramPanelWindowTest, PopupsChooseKindAndWidthAndAreRemembered) {
  panel_->updateHistogram(kitPreview(), nullptr);
  panel_->showPanel();
  settle();
  EXPECT_EQ(panel_->width(), 306);
  panel_->binCountPopup()->setCurrentIndex(2);
  emit panel_->binCountPopup()->activated(2);
  settle();
  EXPECT_EQ(panel_->width(), 1074);
  EXPECT_EQ(panel_->histogramView()->width(), 1026);
  EXPECT_EQ(defaults_.integer_for_key("lastHistogramBinCount"), 2);
  EXPECT_NEAR(barHeight(viewPixels(), 512), 3 * 30, 1);

  panel_->typePopup()->setCurrentIndex(1);  // red: scaled bins, one sample a pixel
  emit panel_->typePopup()->activated(1);
  settle();
  EXPECT_EQ(defaults_.integer_for_key("lastHistogramType"), 1);
  EXPECT_EQ(panel_->counter().histogramType(), kHistogramRed);
  EXPECT_NEAR(barHeight(viewPixels(), 511), 30, 1);

  panel_->binCountPopup()->setCurrentIndex(0);
  emit panel_->binCountPopup()->activated(0);
  settle();
  EXPECT_EQ(panel_->width(), 306);
  EXPECT_EQ(panel_->histogramView()->width(), 258);

  // A new panel starts with the remembered choices.
  QVHistogramController::Setup setup;
  setup.defaults = &defaults_;
  QVHistogramController again(std::move(setup), nullptr);
  EXPECT_EQ(again.counter().histogramType(), kHistogramRed);
  EXPECT_EQ(again.typePopup()->currentIndex(), 1);
}

TEST_F(HistogramPanelWindowTest, NoPreviewEmptiesTheFields) {
  panel_->updateHistogram(kitPreview(), nullptr);
  panel_->showPanel();
  settle();
  // (30 x 32768 + 10 x 65535) / 100 samples, in 8-bit labels.
  EXPECT_EQ(text("meanText"), "63.75");
  panel_->updateHistogram(nullptr, nullptr);
  settle();
  EXPECT_EQ(text("meanText"), "");
  EXPECT_EQ(barHeight(viewPixels(), 0), 0);
}

// The frame and the grey bars stand out from the view's fill as much in a dark appearance as in a
// light one.
TEST_F(HistogramPanelWindowTest, TheFrameAndTheBarsFollowTheAppearance) {
  panel_->updateHistogram(kitPreview(), nullptr);
  panel_->showPanel();
  settle();
  QWidget* view = panel_->histogramView();
  const int w = view->width(), h = view->height();
  struct Mark {
    const char* name;
    QRect mark, around;
  };
  // The black bin's bar is in column 1, the next filled bin 128 columns away.
  const Mark marks[] = {{"frame", QRect(0, 0, w, 1), QRect(0, 0, w, 8)},
                        {"bar", QRect(1, h - 100, 1, 90), QRect(1, h - 100, 60, 90)}};
  for (const auto& appearance : test_support::kDesktopAppearances) {
    view->setPalette(appearance.palette);
    const QImage shot = viewPixels();
    for (const Mark& mark : marks) {
      SCOPED_TRACE(std::string(appearance.name) + " " + mark.name);
      EXPECT_GE(test_support::inkContrast(shot, mark.around, mark.mark), 3.0);
    }
  }
}

// Each colour's bars, alone and overlaid, stand out from the view's fill in a light and in a dark
// appearance.
TEST_F(HistogramPanelWindowTest, TheColourBarsFollowTheAppearance) {
  panel_->updateHistogram(channelsApartPreview(), nullptr);
  panel_->showPanel();
  settle();
  QWidget* view = panel_->histogramView();
  const int top = view->height() - 80;
  struct Bar {
    const char* name;
    QVHistogramType kind;
    int bin;
  };
  const Bar bars[] = {{"red", kHistogramRed, 0},
                      {"green", kHistogramGreen, 128},
                      {"blue", kHistogramBlue, 255},
                      {"colours: red", kHistogramColors, 0},
                      {"colours: green", kHistogramColors, 128},
                      {"colours: blue", kHistogramColors, 255},
                      {"colours: all three", kHistogramColors, 64},
                      {"colours and RGB: all", kHistogramColorsPlusRGB, 64}};
  for (const Bar& bar : bars) {
    panel_->typePopup()->setCurrentIndex(bar.kind - 1);
    emit panel_->typePopup()->activated(bar.kind - 1);
    settle();
    const int column = bar.bin + 1;
    for (const auto& appearance : test_support::kDesktopAppearances) {
      SCOPED_TRACE(std::string(appearance.name) + " " + bar.name);
      view->setPalette(appearance.palette);
      EXPECT_GE(test_support::inkContrast(viewPixels(), QRect(column - 30, top, 61, 60),
                                          QRect(column, top, 1, 60)),
                3.0);
    }
  }
}

}  // namespace
