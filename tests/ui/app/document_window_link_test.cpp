/*
 * Joins a document controller, a file opener and an image window through a QtDocumentWindow and
 * checks what passes between them. Files go from the opener to the controller, whose documents
 * then appear in the window's strip; closing goes the other way, through the window's
 * documentClosed callback. Questions are answered from a list each test fills beforehand, and
 * export jobs are collected in jobs_ instead of being run. The last test takes its job from there
 * and runs it on a queue of its own.
 */
#include "ui/app/document_window_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "app/base/menu_validation.h"
#include "app/document/source_raw_search.h"
#include "engine/standard_image_loading.h"
#include "export/job_queue.h"
#include "export/job_queue_item.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/icc/icc_profile.h"
#include "tests/app/kit_raws.h"
#include "tests/app/program_profiles.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/srgb_services.h"
#include "tests/support/test_paths.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/menu_validator.h"

#include <QAction>
#include <QWindow>

namespace {

namespace fs = std::filesystem;

// Nothing here has unsaved settings: only the alerts a test expects, with their answers, may be
// shown.
class ExpectedAlerts : public PromptPort {
 public:
  // Takes the next answer from the front of the list and records the title. With answers {2}, a
  // first question gets 2 and a second one fails the test and returns kAlertFailed without being
  // recorded.
  int ask(const PromptAlert& alert) override {
    if (answers.empty()) {
      ADD_FAILURE() << "asked: " << alert.title;
      return kAlertFailed;
    }
    asked.push_back(alert.title);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<std::string> asked;
};

class DocumentWindowLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done before the window, the controller and the opener are built, so that the test's thread
    // already counts as the main one for them.
    dispatch::MainQueue::shared().become_main_thread();
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    // The order matters to the tests: paths_[0] is one.dng, which becomes the first document and
    // the one on show.
    paths_ = test_support::write_kit_raws(scratch_.path(), {"one.dng", "two.dng"});
    QVImageWindowController::Setup setup;
    setup.defaults = &defaults_;
    setup.prompt = &prompt_;
    setup.services = std::make_shared<test_support::SrgbServices>();
    setup.display = std::make_shared<DisplayTransform>(nullptr);
    // documents_ is still null here. The callbacks read the member when they are called, which
    // must not be before the controller is made below.
    setup.documentClosed = [this](const ImageWindowCore::Document& document) {
      document->close();
      documents_->removeDocument(document);
    };
    setup.openRaw = [this](const fs::path& raw, const StandardImageSource& image) {
      return openRawAtPath(*documents_, raw, image, {});
    };
    setup.queueJob = [this](std::shared_ptr<QVJobQueueItem> job) { jobs_.push_back(job); };
    window_ = std::make_unique<QVImageWindowController>(std::move(setup));
    // The link needs the window and the controller needs the link, hence this order. The edited
    // check reads documents_, so it too can run only once the controller exists.
    link_ = std::make_shared<QtDocumentWindow>(window_.get(),
                                               [this] { return documents_->hasEditedDocuments(); });
    documents_ = std::make_shared<QVDocumentController>(
        std::make_shared<RecentDocuments>(defaults_), link_, defaults_);
    QVFileOpener::Hooks hooks;
    hooks.complete = [this](const QVFileOpener::Completion& completion) {
      completion.completeIn(*documents_);
    };
    opener_ = std::make_unique<QVFileOpener>(documents_, std::move(hooks));
  }
  // Members are destroyed in reverse order, which would take documents_ away before the window.
  // The window goes first here because its callbacks still use the controller.
  void TearDown() override { window_.reset(); }

  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  ExpectedAlerts prompt_;
  std::vector<fs::path> paths_;
  std::unique_ptr<QVImageWindowController> window_;
  std::shared_ptr<QtDocumentWindow> link_;
  std::shared_ptr<QVDocumentController> documents_;
  std::unique_ptr<QVFileOpener> opener_;
  std::vector<std::shared_ptr<QVJobQueueItem>> jobs_;
};

TEST_F(DocumentWindowLinkTest, OpenedImagesJoinTheStripAndTheEditedMarkFollowsThem) {
  // The documents are counted straight after the call: opening has finished when openFiles
  // returns, with no events to run.
  opener_->openFiles({paths_, false, true});
  ASSERT_EQ(documents_->documents().size(), 2u);
  EXPECT_EQ(window_->core().strip().cells().size(), 2u);
  EXPECT_EQ(window_->core().currentImageDocument(), documents_->documents()[0]);
  EXPECT_TRUE(window_->isVisible());

  // The title as the desktop shows it carries the mark while any image is edited.
  static std::vector<std::string> warnings;
  // Qt takes a plain function pointer, so the handler can capture nothing and the list has to be
  // static. Qt warns when a window is marked modified and its title has no [*] placeholder; such a
  // warning would end up in the list.
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) warnings.push_back(message.toStdString());
      });
  // The window handle holds the title with the placeholder already resolved, while windowTitle()
  // would still return it raw. The handle exists only once the window has been shown.
  const auto shownTitle = [&] { return window_->windowHandle()->title(); };
  EXPECT_FALSE(window_->isWindowModified());
  EXPECT_FALSE(shownTitle().endsWith('*')) << shownTitle().toStdString();
  const auto second = documents_->documents()[1];
  // Edits the document that is not on show: the mark has to appear although the title goes on
  // naming one.dng.
  second->setLabelValue(2);
  EXPECT_TRUE(window_->isWindowModified());
  EXPECT_TRUE(shownTitle().startsWith("one.dng")) << shownTitle().toStdString();
  EXPECT_TRUE(shownTitle().endsWith(".dng*") || shownTitle().endsWith("%*"))
      << shownTitle().toStdString();
  second->revertToSavedImageSettings();
  EXPECT_FALSE(window_->isWindowModified());
  EXPECT_FALSE(shownTitle().endsWith('*'));
  // Put back before the list is checked. Only EXPECTs stand between the two installs, since a
  // failing ASSERT would return with the test's handler still in place.
  qInstallMessageHandler(previous);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// Once the window is closed, images still being opened do not bring it back.
TEST_F(DocumentWindowLinkTest, ClosingTheWindowStopsTheFileOpeners) {
  // Refers to the opener and the window, and as a local it is gone before TearDown destroys the
  // window.
  CancelLoadingOnClose cancelOnClose(*opener_, *window_);
  opener_->openFiles({{paths_[0]}, false, true});
  ASSERT_TRUE(window_->isVisible());
  EXPECT_FALSE(opener_->loadingCancelled());
  // Nothing is edited, so no answer is prepared and any question asked here would fail the test.
  ASSERT_TRUE(window_->close());
  EXPECT_TRUE(opener_->loadingCancelled());
  EXPECT_TRUE(documents_->documents().empty());
  opener_->openFiles({{paths_[1]}, false, true});
  EXPECT_TRUE(documents_->documents().empty());
  EXPECT_FALSE(window_->isVisible());
}

// A close the user takes back at the question about an edited image leaves the window open, and
// opening files.
TEST_F(DocumentWindowLinkTest, AWindowLeftOpenKeepsOpeningFiles) {
  CancelLoadingOnClose cancelOnClose(*opener_, *window_);
  opener_->openFiles({{paths_[0]}, false, true});
  ASSERT_EQ(documents_->documents().size(), 1u);
  // The edit is what makes the close ask its question.
  documents_->documents()[0]->setLabelValue(2);
  prompt_.answers = {2};  // Cancel
  // The refused close must not cancel loading: the second file opened below still has to join the
  // strip.
  EXPECT_FALSE(window_->close());
  EXPECT_EQ(prompt_.asked.size(), 1u);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(opener_->loadingCancelled());
  opener_->openFiles({{paths_[1]}, false, true});
  EXPECT_EQ(documents_->documents().size(), 2u);
  EXPECT_EQ(window_->core().strip().cells().size(), 2u);
}

// A print made from a raw: the raw found and opened in its place is developed over it.
TEST_F(DocumentWindowLinkTest, ARawOpenedForItsPrintIsDevelopedOverIt) {
  const fs::path print = scratch_ / "one-print.tif";
  test_support::TiffOptions options;
  options.x_dpi = options.y_dpi = 240;
  // Not the raw's colours, so the develop shows.
  test_support::write_tiff(print,
                           test_support::make_sample_image(
                               96, 64, 3, 8, false, [](uint32_t, uint32_t, uint32_t) { return 7.0; }),
                           options);
  // Finds the window's first action that carries the tag, or null. The menus are validated on each
  // call, so isEnabled() speaks for the current document.
  const auto item = [this](int32_t tag) -> QAction* {
    window_->menuValidator().validateAll();
    for (QAction* action : window_->findChildren<QAction*>())
      if (action->data().toInt() == tag) return action;
    return nullptr;
  };
  opener_->openFiles({{print}, false, true});
  ASSERT_TRUE(window_->core().currentImageDocument());
  ASSERT_TRUE(item(menu_tags::kStandardImageOnly) && item(menu_tags::kSupportsOverwrite));
  EXPECT_TRUE(item(menu_tags::kSupportsOverwrite)->isEnabled());

  prompt_.answers = {1};  // "Leave Open"
  item(menu_tags::kStandardImageOnly)->trigger();
  // The raw is now the current document, while the print stays open beside it, which makes two.
  const auto raw = window_->core().currentImageDocument();
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->fileURL(), paths_[0]);
  EXPECT_EQ(documents_->documents().size(), 2u);
  // The raw carries the print's path, type, depth and resolution. The 8 bits and 240 dpi are those
  // the print was written with above.
  const StandardImageSource recorded = raw->standardImage();
  EXPECT_EQ(recorded.path, print);
  EXPECT_EQ(recorded.type, kStandardImageTIFF);
  EXPECT_EQ(recorded.depth, 8u);
  EXPECT_EQ(recorded.dpi, 240u);
  EXPECT_TRUE(item(menu_tags::kSupportsOverwrite)->isEnabled());

  prompt_.answers = {0};  // "Overwrite Original"
  item(menu_tags::kSupportsOverwrite)->trigger();
  // Holds the titles of the whole test in order: the first from opening the raw, the second from
  // the overwrite.
  EXPECT_EQ(prompt_.asked, (std::vector<std::string>{
                               "RAW Source Image Found",
                               "Permanently overwrite existing image \"one-print.tif\"?"}));
  // The job has only been collected so far; the print is rewritten when the queue below runs it.
  ASSERT_EQ(jobs_.size(), 1u);
  // The print left open beside the raw is closed; the raw stays.
  EXPECT_EQ(documents_->documents(), std::vector<std::shared_ptr<QVImageDocument>>{raw});
  EXPECT_EQ(window_->core().currentImageDocument(), raw);

  app_test::ProgramServices program;
  // An empty string means success; otherwise the returned text shows up in the failure.
  ASSERT_EQ(app_test::make_program_services(scratch_ / "icc", program), "");
  {
    QVJobQueue queue(program.exportServices->makeBatchProcessor());
    queue.postJobToQueue(jobs_[0]);
    // Waits for the job, as the file is decoded right after this block.
    queue.waitForRunningJob();
  }
  std::string error;
  const auto written = test_support::decode_image_file(print, &error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(written->bits, 8);
  EXPECT_EQ(written->width, int64_t(raw->rotatedImageSize().width));
  // The print was filled with 7 throughout, so another value at its centre shows that the develop
  // replaced it.
  EXPECT_NE(written->sample(written->width / 2, written->height / 2, 1), 7);
  // The job wrote over the print itself and made no numbered copy next to it.
  EXPECT_FALSE(fs::exists(scratch_ / "one-print_2.tif"));
}

}  // namespace
