#include "ui/app/document_window_link.h"

#include <gtest/gtest.h>

#include <cstdlib>


#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/icc/icc_profile.h"
#include "tests/app/kit_raws.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"
#include "tests/ui/app/srgb_only_services.h"
#include "ui/imagewindow/image_window.h"

namespace {

namespace fs = std::filesystem;

// Nothing here has unsaved settings, so nothing may ask.
class NeverAsked : public PromptPort {
 public:
  int ask(const PromptAlert& alert) override {
    ADD_FAILURE() << "asked: " << alert.title;
    return kAlertFailed;
  }
};

class DocumentWindowLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatch::MainQueue::shared().become_main_thread();
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    paths_ = test_support::write_kit_raws(scratch_.path(), {"one.dng", "two.dng"});
    QVImageWindowController::Setup setup;
    setup.defaults = &defaults_;
    setup.prompt = &prompt_;
    setup.services = std::make_shared<ui_app_test::SrgbOnly>();
    setup.display = std::make_shared<DisplayTransform>(nullptr);
    setup.documentClosed = [this](const ImageWindowCore::Document& document) {
      document->close();
      documents_->removeDocument(document);
    };
    window_ = std::make_unique<QVImageWindowController>(std::move(setup));
    link_ = std::make_shared<QtDocumentWindow>(window_.get());
    documents_ = std::make_shared<QVDocumentController>(
        std::make_shared<RecentDocuments>(defaults_), link_, defaults_);
    link_->setDocumentController(documents_.get());
    QVFileOpener::Hooks hooks;
    hooks.complete = [this](const std::shared_ptr<QVImageDocument>& document, bool isNew,
                            bool first, bool recent) {
      documents_->completeLoading(document, isNew, first, recent);
    };
    opener_ = std::make_unique<QVFileOpener>(documents_, std::move(hooks));
  }
  void TearDown() override { window_.reset(); }

  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  NeverAsked prompt_;
  std::vector<fs::path> paths_;
  std::unique_ptr<QVImageWindowController> window_;
  std::shared_ptr<QtDocumentWindow> link_;
  std::shared_ptr<QVDocumentController> documents_;
  std::unique_ptr<QVFileOpener> opener_;
};

TEST_F(DocumentWindowLinkTest, OpenedImagesJoinTheStripAndTheEditedMarkFollowsThem) {
  opener_->openFiles({paths_, false, true});
  ASSERT_EQ(documents_->documents().size(), 2u);
  EXPECT_EQ(window_->core().strip().cells().size(), 2u);
  EXPECT_EQ(window_->core().currentImageDocument(), documents_->documents()[0]);
  EXPECT_TRUE(window_->isVisible());

  EXPECT_FALSE(window_->isWindowModified());
  const auto second = documents_->documents()[1];
  second->setLabelValue(2);
  EXPECT_TRUE(window_->isWindowModified());
  second->revertToSavedImageSettings();
  EXPECT_FALSE(window_->isWindowModified());
}

// Once the window is closed, images still being opened do not bring it back.
TEST_F(DocumentWindowLinkTest, ClosingTheWindowStopsTheFileOpeners) {
  CancelLoadingOnClose cancelOnClose(*opener_);
  window_->installEventFilter(&cancelOnClose);
  opener_->openFiles({{paths_[0]}, false, true});
  ASSERT_TRUE(window_->isVisible());
  EXPECT_FALSE(opener_->loadingCancelled());
  ASSERT_TRUE(window_->close());
  EXPECT_TRUE(opener_->loadingCancelled());
  EXPECT_TRUE(documents_->documents().empty());
  opener_->openFiles({{paths_[1]}, false, true});
  EXPECT_TRUE(documents_->documents().empty());
  EXPECT_FALSE(window_->isVisible());
}

}  // namespace
