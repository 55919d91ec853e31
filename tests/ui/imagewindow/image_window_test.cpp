#include "ui/imagewindow/image_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include "app/base/menu_validation.h"
#include "app/base/preview_overlays.h"
#include "app/document/engine_document.h"
#include "app/imagewindow/thumb_cell_geometry.h"
#include "app/launch/app_startup.h"
#include "app/preferences/preferences_keys.h"
#include "engine/processor.h"
#include "export/job_queue.h"
#include "export/job_queue_item.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/app/kit_raws.h"
#include "tests/app/program_profiles.h"
#include "tests/app/screen_profile_table.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/support/qt/desktop_appearances.h"
#include "tests/support/qt/ink_contrast.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/srgb_services.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"
#include "tests/ui/imagewindow/view_drag.h"
#include "ui/imagewindow/custom_scroller.h"
#include "ui/imagewindow/export_panel_dialog.h"
#include "ui/imagewindow/image_view.h"
#include "ui/imagewindow/image_window_toolbar.h"
#include "ui/imagewindow/menu_validator.h"
#include "ui/imagewindow/open_with_controls.h"
#include "ui/imagewindow/thumb_list_view.h"

namespace {

// The export panel's save-to choices.
constexpr int kSaveToLastExportFolder = 0, kSaveToImageFolderTag = 10;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::SrgbServices;

// Answers from `answers` first, then the second button ("Don't Save").
class NoPrompt : public PromptPort {
 public:
  int ask(const PromptAlert& alert) override {
    asked.push_back(alert.title);
    alerts.push_back(alert);
    if (whileAsked) whileAsked();
    if (answers.empty()) return 1;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<std::string> asked;
  std::vector<PromptAlert> alerts;
  std::deque<int> answers;
  // What the desktop does while the alert is up.
  std::function<void()> whileAsked;
};

// Keeps the whole previews an interactive processor hands over.
class PreviewRecorder : public ProcessorWindow {
 public:
  void displayCriticalAlertSheet(const std::string&, const std::string&) override {}
  void imageChanged(std::shared_ptr<const PreviewImage> full, std::shared_ptr<const PreviewImage>,
                    double, double, double, double, double, double, const IccProfile*) override {
    std::lock_guard lock(mutex_);
    if (full) {
      full_ = std::move(full);
      shown_.notify_all();
    }
  }
  std::shared_ptr<const PreviewImage> waitForPreview() {
    std::unique_lock lock(mutex_);
    shown_.wait_for(lock, 60s, [this] { return full_ != nullptr; });
    return full_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable shown_;
  std::shared_ptr<const PreviewImage> full_;
};

class ImageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatch::MainQueue::shared().become_main_thread();
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    paths_ = test_support::write_kit_raws(scratch_.path(), {"one.dng", "two.dng", "three.dng"});
    QVImageWindowController::Setup setup;
    setup.defaults = &defaults_;
    setup.prompt = &prompt_;
    setup.services = services_;
    setup.display = std::make_shared<DisplayTransform>(nullptr);
    setup.screenProfiles = &screens_;
    setup.displayProfileChanged = [this] { ++displayProfileChanges_; };
    setup.documentClosed = [this](const ImageWindowCore::Document& d) { closed_.push_back(d); };
    setup.toolLinks.dropperClick = [this](int32_t tool, double x, double y, bool single) {
      droppers_.push_back({tool, x, y, single});
    };
    setup.toolLinks.offsetRotationBy = [this](float degrees) { straightened_.push_back(degrees); };
    setup.toolLinks.setCropRect = [this](double x, double y, double w, double h) {
      crops_.push_back({x, y, w, h});
    };
    setup.queueJob = [this](std::shared_ptr<QVJobQueueItem> job) { jobs_.push_back(job); };
    setup.exportProfile = [this](int32_t tag, const std::string& name) {
      return exportProfile_ ? exportProfile_(tag, name) : nullptr;
    };
    window_ = std::make_unique<QVImageWindowController>(std::move(setup));
    window_->resize(900, 700);
    for (const fs::path& path : paths_) {
      documents_.push_back(QVImageDocument::initWithContentsOfURL(path, {}));
      ASSERT_TRUE(documents_.back());
      window_->core().addImageDocument(documents_.back());
    }
    window_->core().selectImageDocument(documents_.front());
    settle();
  }
  void TearDown() override { window_.reset(); }

  // Runs the main queue and Qt's events until `done` or a generous time-out.
  template <typename Done>
  bool runUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      dispatch::MainQueue::shared().pump_for(5ms);
      QApplication::processEvents();
    }
    return true;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      dispatch::MainQueue::shared().pump();
      QApplication::processEvents();
    }
  }
  // A render's frame: the thumbnail shown until then may already be one developed for the image.
  bool waitForFrame() {
    return runUntil([this] { return window_->core().frames().current().sourceFull != nullptr; });
  }
  QAction* action(const char* title) {
    for (QAction* a : window_->findChildren<QAction*>())
      if (a->text() == title) return a;
    return nullptr;
  }
  // The title without the edited mark's placeholder.
  std::string title() const { return window_->windowTitle().remove("[*]").toStdString(); }
  // The menu item carrying `tag`, validated as before its menu opens.
  QAction* taggedItem(int32_t tag) {
    window_->menuValidator().validateAll();
    for (QAction* a : window_->findChildren<QAction*>())
      if (a->data().toInt() == tag) return a;
    ADD_FAILURE() << "no item with tag " << tag;
    return nullptr;
  }

  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  std::shared_ptr<SrgbServices> services_ = std::make_shared<SrgbServices>();
  NoPrompt prompt_;
  std::vector<fs::path> paths_;
  std::vector<std::shared_ptr<QVImageDocument>> documents_;
  std::vector<ImageWindowCore::Document> closed_;
  struct DropperClick {
    int32_t tool;
    double x, y;
    bool singleChannel;
  };
  std::vector<DropperClick> droppers_;
  std::vector<float> straightened_;
  std::vector<CropRect> crops_;
  std::vector<std::shared_ptr<QVJobQueueItem>> jobs_;
  std::function<IccProfileHandle(int32_t, const std::string&)> exportProfile_;
  app_test::ScreenProfileTable screens_;
  int displayProfileChanges_ = 0;
  std::unique_ptr<QVImageWindowController> window_;
};

using imagewindow_test::dragAcross;

TEST_F(ImageWindowTest, ThreeRawsGiveThreeCellsAndTheFirstIsCurrent) {
  ImageWindowCore& core = window_->core();
  EXPECT_EQ(core.strip().cells().size(), 3u);
  EXPECT_EQ(core.currentImageDocument(), documents_.front());
  EXPECT_EQ(window_->countLabel()->text().toStdString(), "1 of 3 selected");
  EXPECT_EQ(window_->thumbListView()->cellAt(window_->thumbListView()->cellRect(2).center()), 2);
  EXPECT_EQ(window_->thumbListView()->cellAt(window_->thumbListView()->cellRect(3).center()), -1);
  // A never-shown image is fitted: the title carries the fitted scale.
  EXPECT_NE(title().find("one.dng @ "), std::string::npos) << title();
  EXPECT_TRUE(core.zoom().scaleToFitMode());
}

TEST_F(ImageWindowTest, TheViewShowsTheEnginesRenderThroughTheDisplayTransform) {
  ASSERT_TRUE(waitForFrame());
  // The same document rendered by an interactive processor of the test's own.
  auto recorder = std::make_shared<PreviewRecorder>();
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  processor->setImageWindowController(recorder);
  const std::shared_ptr<QVSettings> settings = documents_.front()->currentSettings();
  processor->settingsChanged(settings.get());
  processor->imageDocumentChanged(std::make_shared<EngineDocument>(documents_.front()));
  const std::shared_ptr<const PreviewImage> preview = recorder->waitForPreview();
  ASSERT_TRUE(preview);
  processor->killProcessingThread();
  const auto expected = DisplayTransform(nullptr).convert(*preview, nullptr);
  ASSERT_TRUE(expected);

  window_->core().scaleImageTo(2.0f);
  settle();
  QVImageView* view = window_->imageView();
  const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.width(), view->width());
  // Rows across the middle: the kit raw's ramp, as the engine rendered it, at every tenth.
  int compared = 0;
  for (int i = 1; i < 10; ++i) {
    const double fx = i / 10.0;
    const QRgb seen = shown.pixel(static_cast<int>(fx * shown.width()), shown.height() / 2);
    const uint32_t want = expected->pixels[(expected->height / 2) * expected->width +
                                           static_cast<uint64_t>(fx * double(expected->width))];
    EXPECT_NEAR(qRed(seen), int(want >> 16 & 0xFF), 6) << fx;
    EXPECT_NEAR(qGreen(seen), int(want >> 8 & 0xFF), 6) << fx;
    EXPECT_NEAR(qBlue(seen), int(want & 0xFF), 6) << fx;
    ++compared;
  }
  EXPECT_EQ(compared, 9);
  // Developed, not a placeholder: the ramp rises from left to right.
  EXPECT_LT(qRed(shown.pixel(shown.width() / 10, shown.height() / 2)) + 40,
            qRed(shown.pixel(shown.width() * 9 / 10, shown.height() / 2)));
}

// The screen's profile changes while an image is shown: the preview is drawn again through the
// new profile without a restart, and as at first once the profile is back. A change on another
// screen leaves it alone.
TEST_F(ImageWindowTest, ThePreviewFollowsTheScreensProfile) {
  ASSERT_TRUE(waitForFrame());
  QVImageView* view = window_->imageView();
  const auto shown = [view] { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  const QImage onSrgb = shown();
  const IccProfileHandle linear = app_test::linear_display_profile();
  screens_.set(0, linear.get());

  window_->screenProfileChanged(1);
  settle();
  EXPECT_EQ(displayProfileChanges_, 0);
  EXPECT_EQ(shown(), onSrgb);

  window_->screenProfileChanged(0);
  EXPECT_EQ(displayProfileChanges_, 1);
  ASSERT_TRUE(runUntil([&] { return shown() != onSrgb; }));
  // A display with a straight tone curve takes darker codes for the same mid-tones.
  const QImage onLinear = shown();
  const QPoint middle(onLinear.width() / 2, onLinear.height() / 2);
  EXPECT_LT(qGreen(onLinear.pixel(middle)) + 20, qGreen(onSrgb.pixel(middle)));

  screens_.set(0, nullptr);
  window_->screenProfileChanged(0);
  EXPECT_TRUE(runUntil([&] { return shown() == onSrgb; }));
}

// The kit raws' ramps run dark to bright from left to right, in red, green and blue for the
// first, second and third file; the view shows them turned and mirrored as their settings say.
TEST_F(ImageWindowTest, TheViewShowsTheImageInItsOrientation) {
  struct Case {
    size_t document;
    float rotation;
    bool flipHorizontal;
    int (*channel)(QRgb);
    QPointF dark, bright;  // as fractions of the view
  };
  const Case cases[] = {
      {1, 90, false, qGreen, {0.5, 0.1}, {0.5, 0.9}},
      {2, 0, true, qBlue, {0.9, 0.5}, {0.1, 0.5}},
      // Turned first, then mirrored: the left edge ends at the bottom.
      {0, 270, true, qRed, {0.5, 0.9}, {0.5, 0.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const std::shared_ptr<QVSettings> settings = documents_[c.document]->currentSettings();
    settings->setUseCustomOrientation(true);
    settings->setRotationDegrees(c.rotation);
    settings->setFlipHorizontal(c.flipHorizontal);
    window_->core().selectImageDocument(documents_[c.document]);
    const uint64_t selected = window_->core().frames().current().sequence;
    window_->core().scaleImageTo(2.0f);
    QVImageView* view = window_->imageView();
    ASSERT_TRUE(runUntil([&] {
      const ShownFrame frame = window_->core().frames().current();
      return frame.sequence > selected && frame.full && frame.visible &&
             frame.target == view->visibleRect();
    }));
    const QVSize image = documents_[c.document]->imageSize();
    const bool quarterTurn = c.rotation == 90 || c.rotation == 270;
    EXPECT_EQ(view->width(), 2 * static_cast<int>(quarterTurn ? image.height : image.width));
    EXPECT_EQ(view->height(), 2 * static_cast<int>(quarterTurn ? image.width : image.height));
    const QImage shown = view->grab().toImage();
    const auto at = [&](QPointF f) {
      return QPoint(static_cast<int>(f.x() * shown.width()),
                    static_cast<int>(f.y() * shown.height()));
    };
    EXPECT_LT(c.channel(shown.pixel(at(c.dark))) + 40, c.channel(shown.pixel(at(c.bright))));
    // Across the ramp the level holds: the ramp is not drawn turned the other way.
    const QPointF middle = (c.dark + c.bright) / 2;
    const QPointF across =
        c.dark.x() == c.bright.x() ? QPointF(0.1, middle.y()) : QPointF(middle.x(), 0.1);
    EXPECT_NEAR(c.channel(shown.pixel(at(middle))), c.channel(shown.pixel(at(across))), 6);
  }
}

// Zoomed far in, only the visible part is rendered sharp; under a quarter turn it must lie
// where the whole preview has the same part of the ramp.
TEST_F(ImageWindowTest, AZoomedDetailLiesUnderItsPartOfTheTurnedImage) {
  const std::shared_ptr<QVSettings> settings = documents_[1]->currentSettings();
  settings->setUseCustomOrientation(true);
  settings->setRotationDegrees(90);
  window_->core().selectImageDocument(documents_[1]);
  const uint64_t selected = window_->core().frames().current().sequence;
  window_->core().scaleImageTo(32.0f);
  QVImageView* view = window_->imageView();
  // The detail made for what is visible now is drawn alone.
  ASSERT_TRUE(runUntil([&] {
    const ShownFrame frame = window_->core().frames().current();
    return frame.sequence > selected && frame.full && frame.visible &&
           frame.target == view->visibleRect();
  }));
  const QRect visible = view->visibleRegion().boundingRect();
  ASSERT_LT(visible.height(), view->height() / 2);
  const QImage shown = view->grab().toImage();
  const std::shared_ptr<const DisplayImage> whole = window_->core().frames().current().full;
  // A quarter turn clockwise: the view's rows run along the image's columns.
  for (const double f : {0.2, 0.5, 0.8}) {
    const int y = visible.top() + static_cast<int>(f * visible.height());
    const uint64_t column =
        static_cast<uint64_t>(double(y) / view->height() * double(whole->width));
    const uint32_t want = whole->pixels[(whole->height / 2) * whole->width + column];
    EXPECT_NEAR(qGreen(shown.pixel(visible.center().x(), y)), int(want >> 8 & 0xFF), 6) << f;
  }
}

TEST_F(ImageWindowTest, ZoomCommandsFollowTheLadderAndTheTitle) {
  ImageWindowCore& core = window_->core();
  const QVSize image = documents_[0]->rotatedImageSize();
  core.scaleImageTo(0.5f);
  EXPECT_EQ(title(), "one.dng @ 50%");
  for (const char* expected : {"one.dng @ 66%", "one.dng @ 100%", "one.dng @ 200%"}) {
    action("Zoom In")->trigger();
    EXPECT_EQ(title(), expected);
  }
  EXPECT_EQ(window_->imageView()->width(), static_cast<int>(image.width * 2));
  action("Zoom Out")->trigger();
  EXPECT_EQ(title(), "one.dng @ 100%");
  EXPECT_EQ(window_->imageView()->width(), static_cast<int>(image.width));

  action("Scale to Fit")->trigger();
  const QSize port = window_->imageScrollView()->maximumViewportSize();
  const float fit =
      static_cast<float>(std::min(port.width() / image.width, port.height() / image.height));
  EXPECT_FLOAT_EQ(core.zoom().scale(), fit);
  action("100% Toggle")->trigger();
  EXPECT_EQ(core.zoom().scale(), 1.0f);
  action("100% Toggle")->trigger();
  EXPECT_FLOAT_EQ(core.zoom().scale(), fit);
}

TEST_F(ImageWindowTest, ClickingACellMakesItsImageCurrentOnMouseUp) {
  QVThumbListView* strip = window_->thumbListView();
  const QPoint third = strip->cellRect(2).center();
  QTest::mousePress(strip, Qt::LeftButton, {}, third);
  EXPECT_EQ(window_->core().currentImageDocument(), documents_[0]);
  QTest::mouseRelease(strip, Qt::LeftButton, {}, third);
  EXPECT_EQ(window_->core().currentImageDocument(), documents_[2]);
  QTest::mouseClick(strip, Qt::LeftButton, Qt::ControlModifier, strip->cellRect(0).center());
  EXPECT_EQ(window_->core().currentImageDocument(), documents_[2]);
  EXPECT_EQ(window_->countLabel()->text().toStdString(), "2 of 3 selected");
}

TEST_F(ImageWindowTest, MarksAndSortingReachTheStrip) {
  window_->core().selectImageDocument(documents_[1]);
  action("3 Stars")->trigger();
  EXPECT_EQ(documents_[1]->starRating(), 3);
  action("By Rating")->trigger();
  EXPECT_EQ(window_->core().strip().cells().back(), documents_[1]);
  action("Descending")->trigger();
  EXPECT_EQ(window_->core().strip().cells().front(), documents_[1]);
  EXPECT_EQ(window_->core().strip().currentDocument(), documents_[1]);
}

TEST_F(ImageWindowTest, ClosingTheCurrentImageSelectsTheNextOne) {
  window_->core().selectImageDocument(documents_[1]);
  action("Close Selected Images")->trigger();
  EXPECT_EQ(window_->core().strip().cells().size(), 2u);
  EXPECT_EQ(window_->core().currentImageDocument(), documents_[2]);
  ASSERT_EQ(closed_.size(), 1u);
  EXPECT_EQ(closed_[0]->fileURL(), paths_[1]);
  EXPECT_TRUE(prompt_.asked.empty());
}

TEST_F(ImageWindowTest, ClosingTheWindowAsksOnceAboutUnsavedSettings) {
  documents_[2]->setHasCheckMark(true);
  window_->show();
  EXPECT_TRUE(window_->close());
  ASSERT_EQ(prompt_.asked.size(), 1u);
  EXPECT_EQ(closed_.size(), 3u);
  EXPECT_FALSE(window_->core().currentImageDocument());
}

TEST_F(ImageWindowTest, ACropBoxDrawnWithARatioKeepsIt) {
  ASSERT_TRUE(waitForFrame());
  action("Crop Tool")->trigger();
  QVImageView* view = window_->imageView();
  EXPECT_EQ(view->tools().toolCursor(), kToolCrop);
  view->cropEditor().setConstrainRatio(2.0f / 3.0f);
  // A new box, dragged wider than tall: its height follows the width.
  dragAcross(view, {{0.1, 0.9}, {0.12, 0.88}, {0.25, 0.85}, {0.4, 0.8}});
  const CropRect box = view->cropEditor().cropRect();
  ASSERT_GT(box.height, 0);
  EXPECT_NEAR(box.width / box.height, 1.5, 1e-3);
  // The first move is the anchor, not the press.
  EXPECT_NEAR(box.width * view->scale(), 0.28 * view->width(), 1.0);
  ASSERT_EQ(crops_.size(), 1u);  // once, when the drag ends
  EXPECT_NEAR(crops_[0].width / crops_[0].height, 1.5, 1e-3);
  // Its right edge dragged further: still 3:2.
  const double rightEdge = (box.x + box.width) * view->scale() / view->width();
  const double middle = 1 - (box.y + box.height / 2) * view->scale() / view->height();
  dragAcross(view, {{rightEdge, middle}, {rightEdge + 0.1, middle}});
  const CropRect wider = view->cropEditor().cropRect();
  EXPECT_GT(wider.width, box.width + 1);
  EXPECT_NEAR(wider.width / wider.height, 1.5, 1e-3);
  EXPECT_DOUBLE_EQ(wider.y, box.y);  // the bottom edge stays
  EXPECT_EQ(crops_.size(), 2u);
}

TEST_F(ImageWindowTest, TheStraightenToolGivesTheAngleOfTheDrawnLine) {
  action("Straighten Tool")->trigger();
  QVImageView* view = window_->imageView();
  const double w = view->width(), h = view->height();
  // 100 points right and 10 up, then 10 right and 100 up.
  dragAcross(view, {{0.2, 0.5}, {0.2 + 50 / w, 0.5 - 5 / h}, {0.2 + 100 / w, 0.5 - 10 / h}});
  dragAcross(view, {{0.2, 0.5}, {0.2 + 10 / w, 0.5 - 100 / h}});
  dragAcross(view, {{0.2, 0.5}, {0.2 + 2 / w, 0.5 - 2 / h}});  // too short: ignored
  ASSERT_EQ(straightened_.size(), 2u);
  EXPECT_NEAR(straightened_[0], 5.71f, 1e-4);
  EXPECT_NEAR(straightened_[1], -5.71f, 1e-4);
  EXPECT_FALSE(view->straightenLine());
}

TEST_F(ImageWindowTest, TheDropperClicksInImagePixels) {
  ASSERT_TRUE(waitForFrame());
  action("White Balance Dropper")->trigger();
  QVImageView* view = window_->imageView();
  dragAcross(view, {{0.25, 0.25}});
  dragAcross(view, {{0.25, 0.25}});
  ASSERT_EQ(droppers_.size(), 2u);
  const QVSize image = documents_[0]->imageSize();
  EXPECT_EQ(droppers_[0].tool, kToolWhiteBalanceDropper);
  EXPECT_NEAR(droppers_[0].x, 0.25 * image.width, 1.0 / view->scale() + 1);
  EXPECT_NEAR(droppers_[0].y, 0.25 * image.height, 1.0 / view->scale() + 1);
  EXPECT_TRUE(droppers_[0].singleChannel);
  // Moving over the image reads its position and colour out; leaving empties the fields. The
  // position, L*a*b* and XYZ readouts are not among the toolbar's default items.
  image_window_toolbar::Configuration arrangement = window_->toolbar().configuration();
  for (const std::string_view item :
       {image_window_toolbar::kPosition, image_window_toolbar::kLab, image_window_toolbar::kXYZ})
    arrangement.items.push_back(std::string(item));
  window_->toolbar().arrange(arrangement);
  const QPointF over(0.25 * view->width(), 0.25 * view->height());
  QMouseEvent move(QEvent::MouseMove, over, view->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  const auto field = [this](const char* name) {
    return window_->findChild<QLabel*>(name)->text().toStdString();
  };
  EXPECT_EQ(field("xposTextField"), std::to_string(int(over.x() / view->scale())));
  const int red = std::stoi(field("rTextField"));
  EXPECT_GT(red, 0);
  EXPECT_LE(red, 255);
  // The same colour in the frame's sRGB as XYZ (D50, white Y = 100) and L*a*b*.
  const auto linear = [&field](const char* name) {
    const double v = std::stoi(field(name)) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double r = linear("rTextField"), g = linear("gTextField"), b = linear("bTextField");
  const double y = std::stod(field("YTextField"));
  EXPECT_NEAR(std::stod(field("XTextField")), 43.61 * r + 38.51 * g + 14.31 * b, 0.6);
  EXPECT_NEAR(y, 22.25 * r + 71.69 * g + 6.06 * b, 0.6);
  EXPECT_NEAR(std::stod(field("ZTextField")), 1.39 * r + 9.71 * g + 71.39 * b, 0.6);
  const double fy = y / 100 > 216.0 / 24389 ? std::cbrt(y / 100) : (24389.0 / 27 * y / 100 + 16) / 116;
  EXPECT_NEAR(std::stod(field("LstarTextField")), 116 * fy - 16, 0.15);
  EXPECT_NE(field("astarTextField"), " -----");
  EXPECT_NE(field("bstarTextField"), " -----");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view, &leave);
  for (const char* name : {"xposTextField", "rTextField", "LstarTextField", "ZTextField"})
    EXPECT_EQ(field(name), " -----") << name;
  // Without the RGB item its fields are left alone.
  arrangement.items.erase(arrangement.items.begin());
  window_->toolbar().arrange(arrangement);
  EXPECT_FALSE(window_->toolbar().readouts().rgb);
  QApplication::sendEvent(view, &move);
  EXPECT_EQ(field("xposTextField"), std::to_string(int(over.x() / view->scale())));
  EXPECT_EQ(window_->toolbar().readoutField("rTextField")->text(), " -----");
}

TEST_F(ImageWindowTest, HighlightWarningAndGridPaintOverThePreview) {
  ASSERT_TRUE(waitForFrame());
  // A level between the flat channels and the bright end of the red ramp (the 48-bit frame).
  const std::shared_ptr<const PreviewImage> frame = window_->core().frames().current().sourceFull;
  ASSERT_TRUE(frame);
  const uint64_t row = frame->height / 2 * frame->width * 3;
  const uint16_t* bright = &frame->pixels[row + (frame->width - 2) * 3];
  const uint16_t* dark = &frame->pixels[row + 3];
  ASSERT_GT(bright[0], std::max({bright[1], bright[2], dark[0]}) + 1000);
  const double level = (bright[0] + std::max({bright[1], bright[2], dark[0]})) / 2.0 / 655.35;
  defaults_.set("HighlightWarningLevel", level);
  defaults_.set("HighlightWarningColor", archivedColor(0, 1, 0));
  defaults_.set("GridType", 1);
  defaults_.set("GridVertLines", 5);
  defaults_.set("GridHorizLines", 3);
  defaults_.set("GridColor", archivedColor(0, 0, 1));
  foundation::NotificationCenter::default_center().post("ClippingWarningsChangedNotification");
  foundation::NotificationCenter::default_center().post("GridOptionsChangedNotification");
  settle();
  QVImageView* view = window_->imageView();
  const auto pixelAt = [view](double fx) {
    const QImage shown = view->grab().toImage();
    return shown.pixel(int(fx * shown.width()), shown.height() / 3) & 0xFFFFFF;
  };
  const QRgb green = qRgb(0, 255, 0) & 0xFFFFFF;
  const QRgb brightBefore = pixelAt(0.98);
  EXPECT_NE(brightBefore, green);
  action("Highlight Warning")->trigger();
  settle();
  // The red ramp's bright end now shows the warning's colour; its dark end does not.
  EXPECT_EQ(pixelAt(0.98), green);
  EXPECT_NE(pixelAt(0.02), green);
  action("Highlight Warning")->trigger();
  settle();
  EXPECT_EQ(pixelAt(0.98), brightBefore);

  QAction* grid = action("Show Grid Lines");
  ASSERT_TRUE(grid);
  grid->trigger();
  EXPECT_EQ(grid->text(), "Hide Grid Lines");
  const QImage shown = view->grab().toImage();
  // Six columns in a landscape view: a blue line at a sixth of the width.
  const int line = int(shown.width() / 6.0);
  const auto blueAt = [&shown](int x) { return qBlue(shown.pixel(x, shown.height() / 3)) == 255 && qRed(shown.pixel(x, shown.height() / 3)) == 0; };
  EXPECT_TRUE(blueAt(line) || blueAt(line + 1));
  EXPECT_FALSE(blueAt(line + 4));
}

// Picks the item of `popup` that carries `tag`, as a click on it does.
void choose(QComboBox* popup, int tag) {
  const int index = popup->findData(tag);
  ASSERT_GE(index, 0) << popup->objectName().toStdString() << " " << tag;
  popup->setCurrentIndex(index);
  emit popup->activated(index);
}

// The format popup's tag of the exporter of `type`.
int formatTag(QVExportFileType type) {
  const auto& formats = ExporterArray::sharedExporterArray().exporterArray();
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i]->fileType() == type) return int(i);
  ADD_FAILURE() << "no exporter of type " << type;
  return 0;
}

TEST_F(ImageWindowTest, ExportWritesTheFileThePanelDescribes) {
  app_test::ProgramServices program;
  ASSERT_EQ(app_test::make_program_services(scratch_ / "icc", program), "");
  exportProfile_ = [&program](int32_t tag, const std::string&) {
    return icc_profile_retain(tag == 3 ? program.profiles->proPhotoRGB_Profile() : nullptr);
  };
  window_->doExport();
  QVExportPanel* panel = window_->exportPanel();
  ASSERT_TRUE(panel);
  // Half-size 8-bit PNG in ProPhoto RGB.
  choose(panel->popup("formatPopup"), formatTag(kExportPng));
  choose(panel->popup("bitDepthPopup"), kBitDepth8);
  choose(panel->popup("exportColorSpacePopup"), 3);
  choose(panel->popup("scaleToPopup"), kScaleToPercentage);
  QLineEdit* percent = panel->field("scalePercentText");
  percent->setText("50");
  emit percent->textEdited("50");
  const QVSize image = documents_[0]->rotatedImageSize();
  const QString expectedSize = QString("%1 x %2").arg(int(image.width * 0.5 + 0.5)).arg(int(image.height * 0.5 + 0.5));
  EXPECT_EQ(panel->outputSizeText()->text(), expectedSize);
  const fs::path output = scratch_ / "exported.png";
  panel->field("exportPath")->setText(QString::fromStdString(output.string()));
  panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  settle();
  EXPECT_FALSE(window_->exportPanel());
  ASSERT_EQ(jobs_.size(), 1u);

  {
    // The queue finishes its running job before it goes.
    QVJobQueue queue(program.exportServices->makeBatchProcessor());
    queue.postJobToQueue(jobs_[0]);
    ASSERT_TRUE(runUntil([&] { return fs::exists(output); }));
  }
  std::string error;
  const auto written = test_support::decode_image_file(output, &error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(written->width, int64_t(image.width * 0.5 + 0.5));
  EXPECT_EQ(written->height, int64_t(image.height * 0.5 + 0.5));
  EXPECT_EQ(written->bits, 8);
  const auto proPhoto = icc_profile_bytes(program.profiles->proPhotoRGB_Profile());
  EXPECT_EQ(written->icc, std::vector<uint8_t>(proPhoto.begin(), proPhoto.end()));
  // The choices are remembered for the next export.
  EXPECT_EQ(defaults_.integer_for_key("lastExportDepthType"), kBitDepth8);
  EXPECT_EQ(defaults_.integer_for_key("KWv3GlobalCMOutputProfileTypeForPNG8"), 3);
}

// A folder typed while "Image Folder" is the save-to choice is the one "Last Export Folder"
// goes to in the next panel, and within a panel the choices go back and forth without losing it.
TEST_F(ImageWindowTest, ChoosingTheImageFolderKeepsTheFolderTyped) {
  const fs::path typed = scratch_ / "typed", other = scratch_ / "other";
  fs::create_directories(typed);
  fs::create_directories(other);
  defaults_.set("exportSaveToOriginalImageFolder", true);
  const auto folderShown = [](QVExportPanel* panel) {
    return fs::path(panel->field("exportPath")->text().toStdString()).parent_path();
  };
  window_->doExport();
  QVExportPanel* panel = window_->exportPanel();
  ASSERT_TRUE(panel);
  ASSERT_EQ(folderShown(panel), paths_[0].parent_path());
  panel->field("exportPath")->setText(QString::fromStdString((typed / "out.tif").string()));
  panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  settle();
  ASSERT_EQ(jobs_.size(), 1u);

  window_->doExport();
  panel = window_->exportPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(folderShown(panel), paths_[0].parent_path());
  QComboBox* saveTo = panel->popup("defaultSaveToFolderPopup");
  choose(saveTo, kSaveToLastExportFolder);
  EXPECT_EQ(folderShown(panel), typed);
  panel->field("exportPath")->setText(QString::fromStdString((other / "out.tif").string()));
  choose(saveTo, kSaveToImageFolderTag);
  EXPECT_EQ(folderShown(panel), paths_[0].parent_path());
  choose(saveTo, kSaveToLastExportFolder);
  EXPECT_EQ(folderShown(panel), other);
}

TEST_F(ImageWindowTest, ExportingOntoAnOpenImageOffersToSaveItsEditsFirst) {
  documents_[1]->setHasCheckMark(true);  // an unsaved edit
  window_->doExport();
  QVExportPanel* panel = window_->exportPanel();
  ASSERT_TRUE(panel);
  panel->field("exportPath")->setText(QString::fromStdString(paths_[1].string()));
  prompt_.answers = {export_panel::kReplaceButton};
  panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  settle();
  // Replace, then "Don't Save": the image closes and the job is queued over its file.
  ASSERT_EQ(prompt_.asked.size(), 2u);
  EXPECT_EQ(prompt_.asked[0], "“two.dng” already exists. Do you want to replace it?");
  ASSERT_EQ(closed_.size(), 1u);
  EXPECT_EQ(closed_[0]->fileURL(), paths_[1]);
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_TRUE(jobs_[0]->shouldOverwriteOriginal());
}

// An OK onto an existing file asks first. Cancel leaves the file as it was and the panel open
// with its choices; Replace ends the panel and the job writes over the file.
TEST_F(ImageWindowTest, ExportOntoAnExistingFileReplacesItOnlyWhenTheUserSaysSo) {
  app_test::ProgramServices program;
  ASSERT_EQ(app_test::make_program_services(scratch_ / "icc", program), "");
  const fs::path output = scratch_ / "taken.png";
  const std::vector<uint8_t> before{'k', 'e', 'e', 'p'};
  std::ofstream(output, std::ios::binary)
      .write(reinterpret_cast<const char*>(before.data()), std::streamsize(before.size()));
  window_->doExport();
  QVExportPanel* panel = window_->exportPanel();
  ASSERT_TRUE(panel);
  const int png = formatTag(kExportPng);
  choose(panel->popup("formatPopup"), png);
  choose(panel->popup("bitDepthPopup"), kBitDepth8);
  panel->field("exportPath")->setText(QString::fromStdString(output.string()));
  QPushButton* ok = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  prompt_.answers = {1};  // Cancel
  ok->click();
  settle();
  ASSERT_EQ(prompt_.alerts.size(), 1u);
  const PromptAlert& question = prompt_.alerts[0];
  EXPECT_EQ(question.title, "“taken.png” already exists. Do you want to replace it?");
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Replace", "Cancel"}));
  EXPECT_EQ(question.buttons[question.returnButton], "Cancel");
  EXPECT_EQ(test_support::read_file_bytes(output), before);
  ASSERT_EQ(window_->exportPanel(), panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->field("exportPath")->text().toStdString(), output.string());
  EXPECT_EQ(panel->popup("formatPopup")->currentData().toInt(), png);
  EXPECT_TRUE(jobs_.empty());

  prompt_.answers = {export_panel::kReplaceButton};
  ok->click();
  settle();
  EXPECT_EQ(prompt_.alerts.size(), 2u);
  EXPECT_FALSE(window_->exportPanel());
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_TRUE(jobs_[0]->shouldOverwriteOriginal());
  {
    QVJobQueue queue(program.exportServices->makeBatchProcessor());
    queue.postJobToQueue(jobs_[0]);
    std::error_code ec;
    ASSERT_TRUE(runUntil([&] { return fs::file_size(output, ec) != before.size(); }));
  }
  std::string error;
  const auto written = test_support::decode_image_file(output, &error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(written->bits, 8);
  // Written over the file, not beside it.
  int pngs = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch_.path()))
    pngs += entry.path().extension() == ".png";
  EXPECT_EQ(pngs, 1);
}

// The question tells when the file is the image being exported or another image open in the
// window; on Cancel the image stays open, unchanged.
TEST_F(ImageWindowTest, TheReplaceQuestionSaysWhenTheFileIsAnOpenImage) {
  const fs::path other = scratch_ / "other.dng";
  fs::copy_file(paths_[2], other);
  const struct {
    fs::path chosen;
    const char* says;
    const char* saysNot;
  } cases[] = {{paths_[0], "the image being exported", "open in this window"},
               {paths_[1], "an image open in this window", "being exported"},
               {other, "already exists in “", "original image"}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> before = test_support::read_file_bytes(c.chosen);
    prompt_.alerts.clear();
    window_->doExport();
    QVExportPanel* panel = window_->exportPanel();
    ASSERT_TRUE(panel);
    panel->field("exportPath")->setText(QString::fromStdString(c.chosen.string()));
    prompt_.answers = {1};  // Cancel
    panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    settle();
    ASSERT_EQ(prompt_.alerts.size(), 1u) << c.chosen;
    const std::string& message = prompt_.alerts[0].message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(message.find(c.saysNot), std::string::npos) << message;
    EXPECT_EQ(prompt_.alerts[0].title,
              "“" + c.chosen.filename().string() + "” already exists. Do you want to replace it?");
    EXPECT_EQ(window_->exportPanel(), panel);
    EXPECT_EQ(test_support::read_file_bytes(c.chosen), before) << c.chosen;
    panel->reject();
    settle();
  }
  EXPECT_TRUE(closed_.empty());
  EXPECT_EQ(window_->core().strip().cells().size(), 3u);
  EXPECT_TRUE(jobs_.empty());
}

// The question's window is the image window's: a window manager may hand the keyboard to the
// image window as it goes. Every answer that leaves the panel open gives the keyboard back to
// the panel, at the control that had it, so that Escape and Return reach the panel again.
TEST_F(ImageWindowTest, ThePanelTakesTheKeyboardBackAfterItsQuestion) {
  const fs::path taken = scratch_ / "taken.tif", folder = scratch_ / "folder.tif";
  std::ofstream(taken) << "keep";
  fs::create_directory(folder);
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // The question's window takes the keyboard; as it goes, the image window is activated.
  prompt_.whileAsked = [this] {
    QWidget question;
    question.show();
    question.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&question));
    question.hide();
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  };
  enum class Press { ReturnKey, ClickOnOk };
  const struct {
    fs::path chosen;
    const char* control;  // focused before OK; none for the OK button itself
    Press press;
    int answer;
  } cases[] = {{taken, "exportPath", Press::ReturnKey, export_panel::kKeepFileButton},
               {taken, "formatPopup", Press::ReturnKey, PromptPort::kAlertFailed},
               {taken, nullptr, Press::ClickOnOk, export_panel::kKeepFileButton},
               {folder, "exportTagNamesText", Press::ReturnKey, 0}};
  for (const auto& c : cases) {
    const std::string name = c.control ? c.control : "OK";
    window_->doExport();
    QVExportPanel* panel = window_->exportPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    panel->field("exportPath")->setText(QString::fromStdString(c.chosen.string()));
    QPushButton* ok = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QWidget* control = c.control ? panel->findChild<QWidget*>(c.control) : ok;
    ASSERT_TRUE(control) << name;
    prompt_.alerts.clear();
    prompt_.answers = {c.answer};
    if (c.press == Press::ReturnKey) {
      control->setFocus();
      QTest::keyClick(control, Qt::Key_Return);
    } else {
      QTest::mouseClick(ok, Qt::LeftButton);
    }
    settle();
    EXPECT_EQ(prompt_.alerts.size(), 1u) << name;
    ASSERT_EQ(window_->exportPanel(), panel) << name;
    EXPECT_EQ(QApplication::activeWindow(), panel) << name;
    EXPECT_EQ(QApplication::focusWidget(), control) << name;
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel,
                    Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window_->exportPanel()) << name;
    if (window_->exportPanel()) window_->exportPanel()->reject();
    settle();
  }
  EXPECT_TRUE(jobs_.empty());
  EXPECT_EQ(test_support::read_file_bytes(taken), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// A folder under the chosen name is never replaced: the panel says a folder has that name,
// offers no Replace and stays open for another name; nothing is queued, the folder is kept.
TEST_F(ImageWindowTest, AFolderUnderTheChosenNameIsNotReplaced) {
  const fs::path folder = scratch_ / "dir.jpg";
  fs::create_directory(folder);
  std::ofstream(folder / "inside.txt") << "kept";
  const std::string scratchName = scratch_.path().filename().string();
  // Typed as it is, and with a closing slash.
  for (const std::string& typed : {folder.string(), folder.string() + "/"}) {
    window_->doExport();
    QVExportPanel* panel = window_->exportPanel();
    ASSERT_TRUE(panel);
    choose(panel->popup("formatPopup"), formatTag(kExportJpegFaster));
    panel->field("exportPath")->setText(QString::fromStdString(typed));
    prompt_.alerts.clear();
    prompt_.answers = {0};  // the first button, whatever it is
    panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    settle();
    ASSERT_EQ(prompt_.alerts.size(), 1u) << typed;
    const PromptAlert& notice = prompt_.alerts[0];
    EXPECT_EQ(notice.title, "A folder named “dir.jpg” already exists in “" + scratchName + "”.");
    EXPECT_EQ(notice.message,
              "An export never replaces a folder. Choose another name for the exported file.");
    EXPECT_EQ(notice.buttons, (std::vector<std::string>{"OK"}));
    EXPECT_TRUE(jobs_.empty()) << typed;
    ASSERT_EQ(window_->exportPanel(), panel) << typed;
    EXPECT_EQ(panel->field("exportPath")->text().toStdString(), typed);
    panel->reject();
    settle();
  }
  std::vector<fs::path> inFolder;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    inFolder.push_back(entry.path().filename());
  EXPECT_EQ(inFolder, std::vector<fs::path>{"inside.txt"});
  EXPECT_EQ(test_support::read_file_bytes(folder / "inside.txt"),
            (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

// The tag field starts with the tags of the last export, an OK keeps them for the next panel,
// and only an emptied field forgets them.
TEST_F(ImageWindowTest, ExportTagNamesAreKeptBetweenPanelsUntilTheFieldIsEmptied) {
  defaults_.set("lastExportTagNames", foundation::PlistArray{"Client", "Final"});
  const auto exportWith = [this](const QString* typed, bool inXmp) {
    window_->doExport();
    QVExportPanel* panel = window_->exportPanel();
    if (!panel) return QString("(no panel)");
    QLineEdit* tags = panel->field("exportTagNamesText");
    const QString shown = tags->text();
    if (typed) tags->setText(*typed);
    panel->findChild<QCheckBox*>("exportTagNamesInXMPCheckbox")->setChecked(inXmp);
    panel->field("exportPath")->setText(QString::fromStdString((scratch_ / "tagged.tif").string()));
    panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    settle();
    return shown;
  };
  const QString typed = "Client; Review ,";
  EXPECT_EQ(exportWith(&typed, true), "Client, Final");
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0]->spotlightTagNames(), (std::vector<std::string>{"Client", "Review"}));
  EXPECT_TRUE(jobs_[0]->embedSpotlightTagNamesInXMP());

  EXPECT_EQ(exportWith(nullptr, false), "Client, Review");
  ASSERT_EQ(jobs_.size(), 2u);
  EXPECT_EQ(jobs_[1]->spotlightTagNames(), (std::vector<std::string>{"Client", "Review"}));
  EXPECT_FALSE(jobs_[1]->embedSpotlightTagNamesInXMP());

  const QString none = " ";
  EXPECT_EQ(exportWith(&none, false), "Client, Review");
  EXPECT_FALSE(defaults_.array_for_key("lastExportTagNames"));
  EXPECT_EQ(exportWith(nullptr, false), "");
}

// The open-with controls show the remembered application, list one another window adds at
// once, keep every change in the preferences, and an OK with the box on gives the job the
// application's entry.
TEST_F(ImageWindowTest, ExportOpensTheResultWithTheChosenApplication) {
  foundation::PlistDictionary apps{{"Tiff View", "/apps/tiffview.desktop"},
                                   {"Other", "/apps/other.desktop"}};
  defaults_.set("openWithApps", apps);
  defaults_.set("openWithAppSelected", "Tiff View");
  defaults_.set("openWithAppEnabled", true);
  const auto exportTo = [this](const char* name, bool turnOff) {
    window_->doExport();
    QVExportPanel* panel = window_->exportPanel();
    if (!panel) return;
    if (turnOff) panel->openWith()->checkbox()->click();
    panel->field("exportPath")->setText(QString::fromStdString((scratch_ / name).string()));
    panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    settle();
  };
  window_->doExport();
  QVExportPanel* panel = window_->exportPanel();
  ASSERT_TRUE(panel);
  OpenWithControls* openWith = panel->openWith();
  EXPECT_TRUE(openWith->checkbox()->isChecked());
  EXPECT_EQ(openWith->popup()->currentText(), "Tiff View");
  EXPECT_EQ(openWith->popup()->count(), 2);
  apps["Later"] = "/apps/later.desktop";
  defaults_.set("openWithApps", apps);
  foundation::NotificationCenter::default_center().post("OpenWithListModified", &apps);
  EXPECT_EQ(openWith->popup()->count(), 3);
  EXPECT_EQ(openWith->popup()->currentText(), "Tiff View");
  panel->reject();
  settle();

  exportTo("opened.tif", false);
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0]->openWithAppPath(), "/apps/tiffview.desktop");
  exportTo("kept.tif", true);
  EXPECT_FALSE(defaults_.bool_for_key("openWithAppEnabled"));
  ASSERT_EQ(jobs_.size(), 2u);
  EXPECT_FALSE(jobs_[1]->openWithAppPath());
}

TEST_F(ImageWindowTest, MenuItemsFollowTheCurrentImageAndTheStrip) {
  using namespace menu_tags;
  EXPECT_FALSE(taggedItem(kFirstStripItem)->isEnabled());      // previous, at the first image
  EXPECT_TRUE(taggedItem(kFirstStripItem + 1)->isEnabled());   // next
  EXPECT_FALSE(taggedItem(kStandardImageOnly)->isEnabled());   // a raw has no raw source
  EXPECT_TRUE(taggedItem(kNeedsImage)->isEnabled());
  // Saving is on for every image; reverting needs settings saved before and an edit since.
  QAction* save = action("Save Image Settings");
  QAction* revert = taggedItem(kRevertImageSettings);
  ASSERT_TRUE(save && revert);
  EXPECT_EQ(revert->text(), "Revert to Saved Image Settings");
  EXPECT_TRUE(save->isEnabled());
  EXPECT_FALSE(revert->isEnabled());
  documents_[0]->setHasCheckMark(true);
  window_->menuValidator().validateAll();
  ASSERT_TRUE(save->isEnabled());
  EXPECT_FALSE(revert->isEnabled());
  save->trigger();
  EXPECT_FALSE(documents_[0]->isDocumentEdited());
  EXPECT_TRUE(documents_[0]->hasImageSettings());
  window_->menuValidator().validateAll();
  EXPECT_TRUE(save->isEnabled());
  EXPECT_FALSE(revert->isEnabled());
  documents_[0]->setHasCheckMark(false);
  window_->menuValidator().validateAll();
  ASSERT_TRUE(revert->isEnabled());
  revert->trigger();
  EXPECT_TRUE(documents_[0]->hasCheckMark());
  EXPECT_FALSE(documents_[0]->isDocumentEdited());

  window_->core().selectImageDocument(documents_[2]);
  EXPECT_TRUE(taggedItem(kFirstStripItem)->isEnabled());
  EXPECT_FALSE(taggedItem(kFirstStripItem + 1)->isEnabled());
  action("Close Selected Images")->trigger();
  action("Close Selected Images")->trigger();
  action("Close Selected Images")->trigger();
  EXPECT_FALSE(taggedItem(kNeedsImage)->isEnabled());
  EXPECT_FALSE(taggedItem(kStandardImageOnly)->isEnabled());
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(revert->isEnabled());
}

TEST_F(ImageWindowTest, AShortcutRunsOnceItsCommandCanApplyAgain) {
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // Validated at the first image, the previous-image command is off...
  EXPECT_FALSE(taggedItem(menu_tags::kFirstStripItem)->isEnabled());
  window_->core().selectImageDocument(documents_[2]);
  // ...and its key finds it on again: the keys are validated before they are tried.
  QTest::keyClick(window_.get(), Qt::Key_Left);
  EXPECT_EQ(window_->core().currentImageDocument(), documents_[1]);
  QTest::keyClick(window_.get(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(window_->core().currentImageDocument(), documents_[0]);
  QTest::keyClick(window_.get(), Qt::Key_Left);
  EXPECT_EQ(window_->core().currentImageDocument(), documents_[0]);
}

TEST_F(ImageWindowTest, ViewItemsFollowTheScaleAndThePanes) {
  using namespace menu_tags;
  ImageWindowCore& core = window_->core();
  core.scaleImageTo(0.5f);
  EXPECT_EQ(taggedItem(kActualSize)->text(), "Actual Size (100%)");
  taggedItem(kActualSize)->trigger();
  EXPECT_EQ(core.zoom().scale(), 1.0f);
  EXPECT_EQ(taggedItem(kActualSize)->text(), "Last Size (50%)");
  EXPECT_FALSE(taggedItem(menu_tags::kScaleToFit)->isChecked());
  taggedItem(menu_tags::kScaleToFit)->trigger();
  EXPECT_TRUE(taggedItem(menu_tags::kScaleToFit)->isChecked());

  window_->show();
  // The thumbnail pane (strip, viewport, scroll area, pane).
  QWidget* pane = window_->thumbListView()->parentWidget()->parentWidget()->parentWidget();
  const char* hideTitle = "Hide Thumbnails, drag upper thumbnail border to resize thumbnails";
  QAction* thumbnails = taggedItem(kToggleThumbnails);
  EXPECT_EQ(thumbnails->text(), hideTitle);
  thumbnails->trigger();
  EXPECT_TRUE(pane->isHidden());
  EXPECT_EQ(taggedItem(kToggleThumbnails)->text(), "Show Thumbnails");
  action("Largest")->trigger();
  EXPECT_FALSE(pane->isHidden());
  EXPECT_EQ(taggedItem(kToggleThumbnails)->text(), hideTitle);
  EXPECT_EQ(pane->height(), 256);
  action("Smallest")->trigger();
  EXPECT_EQ(pane->height(), 96);

  EXPECT_EQ(taggedItem(kStatusBar)->text(), "Hide Status Bar");
  taggedItem(kStatusBar)->trigger();
  EXPECT_EQ(taggedItem(kStatusBar)->text(), "Show Status Bar");
}

TEST_F(ImageWindowTest, PreviewScalingIsAPreferenceWithOneMarkedMethod) {
  int posted = 0;
  const auto observer = foundation::NotificationCenter::default_center().add_observer(
      "PreviewOptionsChangedNotification", nullptr,
      [&posted](const foundation::Notification&) { ++posted; });
  EXPECT_TRUE(taggedItem(menu_tags::kLanczosScaling)->isChecked());
  EXPECT_FALSE(taggedItem(menu_tags::kNearestNeighbourScaling)->isChecked());
  taggedItem(menu_tags::kNearestNeighbourScaling)->trigger();
  EXPECT_TRUE(defaults_.bool_for_key("UseNearestNeighborPreviewScaling"));
  EXPECT_FALSE(taggedItem(menu_tags::kLanczosScaling)->isChecked());
  EXPECT_TRUE(taggedItem(menu_tags::kNearestNeighbourScaling)->isChecked());
  taggedItem(menu_tags::kNearestNeighbourScaling)->trigger();
  EXPECT_EQ(posted, 1);
  foundation::NotificationCenter::default_center().remove_observer(observer);
}

// Pixels of `image` within `area` close to `colour`.
int pixelsNear(const QImage& image, const QRect& area, QColor colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          30)
        ++count;
    }
  return count;
}

void postNotification(const char* name) {
  foundation::NotificationCenter::default_center().post(name);
}

TEST_F(ImageWindowTest, LabelColoursFollowThePreferencesLive) {
  window_->show();
  documents_[1]->setLabelValue(2);
  settle();
  QVThumbListView* strip = window_->thumbListView();
  const QRect cell = strip->cellRect(1);
  const QColor magenta(255, 0, 255);
  EXPECT_EQ(pixelsNear(strip->grab().toImage(), cell, magenta), 0);
  writePreference(defaults_, preferenceKey("ThumbLabelColor2"), OverlayColor{1, 0, 1, 1});
  postNotification("ThumbListOptionsChangedNotification");
  settle();
  // The rim and shadow of the labelled thumbnail, and nothing of the unlabelled ones.
  const QImage strip2 = strip->grab().toImage();
  EXPECT_GT(pixelsNear(strip2, cell, magenta), cell.width());
  EXPECT_EQ(pixelsNear(strip2, strip->cellRect(0), magenta), 0);
  // Every item that names label 2 shows the new colour inside a black rim.
  for (const int32_t tag : {6102, 6132, strip_tags::kSelectLabel1 + 1}) {
    const QImage swatch = taggedItem(tag)->icon().pixmap(12, 12).toImage();
    ASSERT_FALSE(swatch.isNull()) << tag;
    EXPECT_EQ(swatch.pixelColor(6, 6), magenta) << tag;
    EXPECT_EQ(swatch.pixelColor(0, 0), QColor(Qt::black)) << tag;
  }
  EXPECT_NE(taggedItem(6101)->icon().pixmap(12, 12).toImage().pixelColor(6, 6), magenta);
}

TEST_F(ImageWindowTest, MarkItemsReachTheCurrentOrEverySelectedImage) {
  window_->core().selectImageDocument(documents_[1]);
  action("Select All Images")->trigger();
  ASSERT_EQ(window_->core().strip().selectedCount(), 3u);
  struct Case {
    int32_t tag;
    bool everySelected;
    std::function<bool(const QVImageDocument&)> marked;
  };
  const Case cases[] = {
      {strip_tags::kAddCheckSelected, true, [](const auto& d) { return d.hasCheckMark(); }},
      {strip_tags::kRemoveCheckCurrent, false, [](const auto& d) { return !d.hasCheckMark(); }},
      {strip_tags::kLabelSelectedFirst + 2, true,
       [](const auto& d) { return d.labelValue() == 3; }},
      {strip_tags::kNoLabelCurrent, false, [](const auto& d) { return d.labelValue() == 0; }},
      {strip_tags::kRatingSelectedFirst + 3, true,
       [](const auto& d) { return d.starRating() == 4; }},
      {strip_tags::kRatingLowerSelected, true, [](const auto& d) { return d.starRating() == 3; }},
      {strip_tags::kRatingCurrentFirst, false, [](const auto& d) { return d.starRating() == 1; }},
  };
  for (const Case& c : cases) {
    taggedItem(c.tag)->trigger();
    for (size_t i = 0; i < documents_.size(); ++i) {
      const bool target = c.everySelected || documents_[i] == documents_[1];
      EXPECT_EQ(c.marked(*documents_[i]), target) << c.tag << " image " << i;
    }
  }
}

TEST_F(ImageWindowTest, TheSortMenuChecksTheKeyAndDirectionInForce) {
  const auto checked = [this] {
    std::vector<int32_t> tags;
    for (int32_t tag = strip_tags::kSortByRating; tag <= strip_tags::kSortDescending; ++tag)
      if (taggedItem(tag)->isChecked()) tags.push_back(tag);
    return tags;
  };
  EXPECT_EQ(checked(),
            (std::vector<int32_t>{strip_tags::kSortByOpeningOrder, strip_tags::kSortAscending}));
  taggedItem(strip_tags::kSortByLabel)->trigger();
  taggedItem(strip_tags::kSortDescending)->trigger();
  EXPECT_EQ(checked(),
            (std::vector<int32_t>{strip_tags::kSortByLabel, strip_tags::kSortDescending}));
  // A second window reads the key and direction back from the preferences.
  QVImageWindowController::Setup setup;
  setup.defaults = &defaults_;
  setup.prompt = &prompt_;
  setup.services = services_;
  setup.display = std::make_shared<DisplayTransform>(nullptr);
  QVImageWindowController second(std::move(setup));
  second.menuValidator().validateAll();
  std::vector<int32_t> secondChecked;
  for (QAction* a : second.findChildren<QAction*>())
    if (a->isChecked() && a->data().toInt() >= strip_tags::kSortByRating &&
        a->data().toInt() <= strip_tags::kSortDescending)
      secondChecked.push_back(a->data().toInt());
  std::sort(secondChecked.begin(), secondChecked.end());
  EXPECT_EQ(secondChecked,
            (std::vector<int32_t>{strip_tags::kSortByLabel, strip_tags::kSortDescending}));
}

TEST_F(ImageWindowTest, CellsShowTheirBadgePlaceholderAndAppearance) {
  window_->show();
  settle();
  QVThumbListView* strip = window_->thumbListView();
  namespace geometry = thumb_cell_geometry;
  const auto partsOf = [strip](int64_t index) {
    const QRect f = strip->cellRect(index);
    return geometry::layout({double(f.x()), double(f.y()), double(f.width()), double(f.height())});
  };
  const auto badgeColour = [&](int64_t index) {
    const geometry::Layout parts = partsOf(index);
    return strip->grab().toImage().pixelColor(int(parts.inset.x + parts.markSize / 2),
                                              int(parts.inset.y + parts.markSize / 2));
  };
  // Saved settings show one badge; an edit since shows the other in its place.
  const QColor none = badgeColour(2);
  ASSERT_TRUE(documents_[2]->saveImageSettings());
  settle();
  const QColor saved = badgeColour(2);
  documents_[2]->setHasCheckMark(true);
  settle();
  const QColor edited = badgeColour(2);
  EXPECT_NE(saved, none);
  EXPECT_NE(edited, saved);
  EXPECT_NE(edited, none);
  EXPECT_GT(saved.blue(), saved.red());    // the saved-settings badge is blue
  EXPECT_GT(edited.red(), edited.blue());  // the edited one orange

  // An image without a thumbnail shows the placeholder, in the window's grey, in its box: one
  // whose file went away after it opened cannot be developed, so it keeps it.
  const fs::path gonePath = test_support::write_kit_raws(scratch_.path(), {"gone.dng"}).front();
  const auto gone = QVImageDocument::initWithContentsOfURL(gonePath, {});
  ASSERT_TRUE(gone);
  fs::remove(gonePath);
  window_->core().addImageDocument(gone);
  settle();
  ASSERT_FALSE(gone->thumbImage());
  const geometry::Layout parts = partsOf(3);
  const QPoint inBox(int(parts.imageBox.x + parts.imageBox.width / 2),
                     int(parts.imageBox.y + parts.imageBox.height / 4));
  EXPECT_EQ(strip->grab().toImage().pixelColor(inBox), strip->palette().color(QPalette::Window));

  // The current cell's ring: the highlight white, a quarter darker in a dark appearance; the
  // stars black, white in the dark.
  documents_[0]->setStarRating(1);
  settle();
  const QRect first = strip->cellRect(0);
  const QPoint ring(first.x() + 3, first.center().y());
  const geometry::StarRow star = geometry::starRow(partsOf(0), 1);
  const QPoint starCentre(int(star.stars[0].x + star.stars[0].width / 2),
                          int(star.stars[0].y + star.stars[0].height / 2));
  const QImage light = strip->grab().toImage();
  EXPECT_NEAR(light.pixelColor(ring).red(), 237, 2);
  QPalette dark = strip->palette();
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  strip->setPalette(dark);
  const QImage darkImage = strip->grab().toImage();
  EXPECT_NEAR(darkImage.pixelColor(ring).red(), 178, 2);
  EXPECT_EQ(darkImage.pixelColor(inBox), QColor(30, 30, 30));
  // Beside the star, the strip's own grey.
  const QPoint beside = starCentre - QPoint(int(2 * star.stars[0].width), 0);
  EXPECT_LT(light.pixelColor(starCentre).red(), light.pixelColor(beside).red() - 40);
  EXPECT_GT(darkImage.pixelColor(starCentre).red(), darkImage.pixelColor(beside).red() + 40);
}

// A cell's stars stand out from the strip's grey as much in a light appearance as in a dark one.
TEST_F(ImageWindowTest, StarsStandOutFromTheStrip) {
  window_->show();
  documents_[0]->setStarRating(3);
  settle();
  QVThumbListView* strip = window_->thumbListView();
  const QRect cell = strip->cellRect(0);
  const thumb_cell_geometry::StarRow stars = thumb_cell_geometry::starRow(
      thumb_cell_geometry::layout(
          {double(cell.x()), double(cell.y()), double(cell.width()), double(cell.height())}),
      3);
  const auto& first = stars.stars[0];
  const QRect star(int(first.x), int(first.y), int(first.width), int(first.height));
  // The strip's band of stars, from the cell's left edge to its right.
  const QRect band(cell.x(), star.y(), cell.width(), star.height());
  for (const auto& appearance : test_support::kDesktopAppearances) {
    SCOPED_TRACE(appearance.name);
    strip->setPalette(appearance.palette);
    EXPECT_GE(test_support::inkContrast(strip->grab().toImage(), band, star), 3.0);
  }
}

// The export panel's Tags hint reads on its field in the palette the panel is drawn in: light,
// dark, and the dark palette a desktop theme gives that colours every role but the hint's, which
// stays the light default, black at half strength.
TEST_F(ImageWindowTest, TheExportPanelsTagsHintReadsInEveryAppearance) {
  const QColor text(252, 252, 252), button(41, 44, 48);
  QPalette themeDark(text, button, button.lighter(), button.darker(), button.darker(), text,
                     Qt::white, QColor(27, 30, 32), QColor(32, 35, 38));
  themeDark.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
  const test_support::DesktopAppearance appearances[] = {
      test_support::kDesktopAppearances[0], test_support::kDesktopAppearances[1],
      {"dark, hint colour left light", themeDark}};
  // Inside the field's frame, where the hint is drawn on the field's ground.
  constexpr int kFrame = 3;
  window_->doExport();
  QVExportPanel* panel = window_->exportPanel();
  ASSERT_TRUE(panel);
  QLineEdit* tags = panel->field("exportTagNamesText");
  tags->clear();
  ASSERT_EQ(tags->placeholderText(), "Tags");
  for (const auto& appearance : appearances) {
    SCOPED_TRACE(appearance.name);
    panel->setPalette(appearance.palette);
    const QRect inside = tags->rect().adjusted(kFrame, kFrame, -kFrame, -kFrame);
    EXPECT_GE(test_support::inkContrast(tags->grab().toImage(), inside, inside), 3.0);
  }
  panel->reject();
  settle();
}

TEST_F(ImageWindowTest, HomeEndAndPageKeysScrollThePreview) {
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  window_->core().scaleImageTo(48.0f);
  settle();
  QScrollBar* h = window_->imageScrollView()->horizontalScrollBar();
  QScrollBar* v = window_->imageScrollView()->verticalScrollBar();
  ASSERT_GT(h->maximum(), 2 * h->pageStep());
  ASSERT_GT(v->maximum(), 2 * v->pageStep());
  const QSize page = window_->imageScrollView()->viewport()->size();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QPoint expected;  // -1 for the maximum; otherwise from the top left
  };
  const Case cases[] = {
      {Qt::Key_End, {}, {-1, -1}},
      {Qt::Key_Home, {}, {0, 0}},
      {Qt::Key_Home, Qt::AltModifier, {-1, 0}},
      {Qt::Key_End, Qt::AltModifier, {0, -1}},
      {Qt::Key_Home, {}, {0, 0}},
      {Qt::Key_PageDown, {}, {0, page.height()}},
      {Qt::Key_PageDown, Qt::ControlModifier, {page.width(), page.height()}},
      {Qt::Key_PageUp, {}, {page.width(), 0}},
      {Qt::Key_PageUp, Qt::ControlModifier, {0, 0}},
      {Qt::Key_PageUp, {}, {0, 0}},  // held at the edge
  };
  window_->imageView()->setFocus();
  for (const Case& c : cases) {
    QTest::keyClick(window_->imageView(), c.key, c.modifiers);
    EXPECT_EQ(h->value(), c.expected.x() < 0 ? h->maximum() : c.expected.x()) << c.key;
    EXPECT_EQ(v->value(), c.expected.y() < 0 ? v->maximum() : c.expected.y()) << c.key;
  }
  // The keys scroll from anywhere in the window: the strip has no keys of its own. A text
  // field keeps those that move its cursor.
  QWidget* stripArea = window_->thumbListView()->parentWidget()->parentWidget();
  stripArea->setFocus();
  QTest::keyClick(stripArea, Qt::Key_End);
  EXPECT_EQ(h->value(), h->maximum());
  EXPECT_EQ(v->value(), v->maximum());
  QLineEdit* zoom = window_->toolbar().scaleField();
  zoom->setFocus();
  zoom->setCursorPosition(int(zoom->text().size()));
  QTest::keyClick(zoom, Qt::Key_Home);
  EXPECT_EQ(zoom->cursorPosition(), 0);
  EXPECT_EQ(h->value(), h->maximum());
  // The keys scroll; the images change with Ctrl.
  EXPECT_EQ(window_->core().currentImageDocument(), documents_[0]);
  QTest::keyClick(window_->imageView(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(window_->core().currentImageDocument(), documents_[2]);
}

TEST_F(ImageWindowTest, TwoFingerDoubleTapTogglesActualSize) {
  window_->show();
  settle();
  QVImageView* view = window_->imageView();
  const std::unique_ptr<QPointingDevice> pad(
      QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad));
  const auto twoFingerTap = [&] {
    QTest::touchEvent(view, pad.get()).press(0, {10, 10}).press(1, {30, 10});
    QTest::touchEvent(view, pad.get()).release(0, {10, 10}).release(1, {30, 10});
  };
  // The double-click time has passed and the view has had its timer, due by then: qWait can
  // end without a last round of events when the machine keeps it from running for a while.
  const auto letTheDoubleClickTimePass = [] {
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QApplication::processEvents();
  };
  ImageWindowCore& core = window_->core();
  core.scaleImageTo(0.5f);
  twoFingerTap();
  EXPECT_EQ(core.zoom().scale(), 0.5f);
  twoFingerTap();
  EXPECT_EQ(core.zoom().scale(), 1.0f);
  // Taps further apart than a double click do nothing; nor does a one-finger pair.
  twoFingerTap();
  letTheDoubleClickTimePass();
  twoFingerTap();
  EXPECT_EQ(core.zoom().scale(), 1.0f);
  letTheDoubleClickTimePass();
  for (int i = 0; i < 2; ++i) {
    QTest::touchEvent(view, pad.get()).press(0, {10, 10});
    QTest::touchEvent(view, pad.get()).release(0, {10, 10});
  }
  EXPECT_EQ(core.zoom().scale(), 1.0f);
}

TEST_F(ImageWindowTest, ThePreviewBackgroundFollowsThePreferencesLive) {
  window_->show();
  ASSERT_TRUE(waitForFrame());
  window_->core().scaleImageTo(2.0f);
  settle();
  QWidget* background = window_->imageScrollView()->viewport();
  QVImageView* view = window_->imageView();
  const QRect image = view->geometry();
  ASSERT_GT(image.left(), 10);  // the fitted image leaves grey around it
  const QPoint leftOfImage(image.left() - 1, image.center().y());
  const QPoint belowRight(image.right() + 3, image.bottom() + 3);
  const QPoint corner(1, 1);
  struct Case {
    float grey;
    bool border, shadow;
    bool outlined, shadowed;  // black at the image's edge; darker below and right
  };
  const Case cases[] = {{0.22f, false, false, false, false},
                        {0.7f, true, false, true, false},
                        {0.7f, false, true, false, true},
                        {0.5f, true, true, true, true}};
  for (const Case& c : cases) {
    defaults_.set("PreviewBackgroundGray", c.grey);
    defaults_.set("DrawPreviewBorder", c.border);
    defaults_.set("DrawPreviewDropShadow", c.shadow);
    postNotification("PreviewOptionsChangedNotification");
    settle();
    const QImage shot = background->grab().toImage();
    const int grey = qRound(c.grey * 255);
    EXPECT_NEAR(shot.pixelColor(corner).red(), grey, 1) << c.grey;
    EXPECT_EQ(shot.pixelColor(leftOfImage).red() < 10, c.outlined) << c.border << c.shadow;
    EXPECT_EQ(shot.pixelColor(belowRight).red() < grey - 10, c.shadowed) << c.border << c.shadow;
    // The preview's knobs contrast with the grey; the strip's keep the opening colour.
    const auto* knob =
        dynamic_cast<QVCustomScroller*>(window_->imageScrollView()->verticalScrollBar());
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->knobColour().red(), c.grey > 0.5f ? 0 : 255) << c.grey;
  }
  auto* stripArea =
      static_cast<QScrollArea*>(window_->thumbListView()->parentWidget()->parentWidget());
  const auto* stripKnob = dynamic_cast<QVCustomScroller*>(stripArea->horizontalScrollBar());
  ASSERT_TRUE(stripKnob);
  EXPECT_EQ(stripKnob->knobColour().red(), 255);
}

TEST_F(ImageWindowTest, ScrollersShowAThinKnobThatFadesInUnderThePointer) {
  window_->show();
  window_->core().scaleImageTo(48.0f);
  settle();
  window_->scrollPreview(PreviewScroll::TopLeft);
  auto* bar = dynamic_cast<QVCustomScroller*>(window_->imageScrollView()->verticalScrollBar());
  ASSERT_TRUE(bar);
  // No arrows: the knob runs the bar's length, thin and set in from its left edge.
  const QRectF knob = bar->knobRect();
  EXPECT_EQ(knob.width(), bar->width() - 10);
  EXPECT_EQ(knob.x(), 7);
  EXPECT_EQ(knob.top(), 0);
  EXPECT_NEAR(bar->knobColour().alphaF(), 0.1, 0.01);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(bar, &enter);
  EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->fadeLevel() == 1.0; }));
  EXPECT_NEAR(bar->knobColour().alphaF(), 0.4, 0.01);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(bar, &leave);
  EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->fadeLevel() == 0.0; }));
  // The bar paints its knob and nothing else.
  const QImage shot = bar->grab().toImage();
  const QPoint onKnob = knob.center().toPoint(), beside(2, int(knob.center().y()));
  EXPECT_NE(shot.pixelColor(onKnob), shot.pixelColor(beside));

  // The information bar under the preview: flat, with a darker line along its top.
  const QImage info = window_->statusBar()->grab().toImage();
  EXPECT_EQ(info.pixelColor(5, 0).red(), 227);
  EXPECT_EQ(info.pixelColor(5, 2).red(), 244);
  EXPECT_EQ(info.pixelColor(5, info.height() - 1).red(), 244);
}

TEST_F(ImageWindowTest, AFlatHeaderBandLiesOverTheThumbnailStrip) {
  window_->show();
  settle();
  QWidget* stripArea = window_->thumbListView()->parentWidget()->parentWidget();
  QWidget* pane = stripArea->parentWidget();
  ASSERT_GT(pane->height(), 23);
  // The strip fills the pane under the band.
  EXPECT_EQ(stripArea->geometry(), QRect(0, 23, pane->width(), pane->height() - 23));
  struct Case {
    QColor window;
    int topLine, fill;
  };
  const Case cases[] = {{QColor(236, 236, 236), 227, 244}, {QColor(30, 30, 30), 0, 31}};
  for (const Case& c : cases) {
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, c.window);
    pane->setPalette(palette);
    const QImage band = pane->grab(QRect(0, 0, pane->width(), 23)).toImage();
    for (const int x : {0, pane->width() / 2, pane->width() - 1}) {
      for (const int y : {0, 1, 2, 12, 22}) {
        const QColor pixel = band.pixelColor(x, y);
        EXPECT_NEAR(pixel.red(), y == 0 ? c.topLine : c.fill, 1) << x << "," << y;
        EXPECT_EQ(pixel.green(), pixel.red());
        EXPECT_EQ(pixel.blue(), pixel.red());
      }
    }
  }
}

}  // namespace
