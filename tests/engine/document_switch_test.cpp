// Settings changes that meet a document switch: the window posts the switch, then sends the
// image's settings; the preview thread takes the switch over before a pass, by then or later.
// Each test holds the thread where it has taken a switch over, makes the changes, and lets it go.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "settings/settings_codes.h"
#include "tests/engine/processor_fixture.h"
#include "tests/engine/thread_hold.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;
using Peer = ImageProcessorTestPeer;

// A window that records, under its own lock, what is said of which document.
class NoticeWindow : public ProcessorWindow {
 public:
  void displayCriticalAlertSheet(const std::string&, const std::string&) override {}
  void showNotice(const std::shared_ptr<ProcessorDocument>& document,
                  const std::string& text) override {
    std::lock_guard lock(mutex_);
    said_.emplace_back(document, text);
  }
  void withdrawNotice(const std::shared_ptr<ProcessorDocument>& document) override {
    showNotice(document, FakeWindow::kWithdrawn);
  }
  // What was said of `document`, in order, from the `from`th saying on.
  std::vector<std::string> saidOf(const std::shared_ptr<ProcessorDocument>& document,
                                  size_t from = 0) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (size_t i = from; i < said_.size(); ++i)
      if (said_[i].first == document) texts.push_back(said_[i].second);
    return texts;
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return said_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::shared_ptr<ProcessorDocument>, std::string>> said_;
};

class DocumentSwitchTest : public ProcessorTest {
 protected:
  void SetUp() override {
    withMatrices_ = kitDng(false);
    withoutMatrices_ = kitDng(true);
    matrixSettings_.scalars().srcProfileType = kInputDocumentColorSpec;
  }
  void TearDown() override {
    hold_.release();  // a failed test must not leave the thread held
    if (p_) p_->killProcessingThread();
  }

  // An open kit DNG with or without its colour matrices; with them it has a colour
  // specification of its own.
  std::shared_ptr<FileDocument> kitDng(bool withoutMatrices) {
    test_support::SyntheticDngOptions options;
    options.without_color_matrix = withoutMatrices;
    files_.push_back(std::make_unique<test_support::TempFile>(
        test_support::write_synthetic_dng(patch_chart({{128, 128, 128}}), options), ".dng"));
    auto document = std::make_shared<FileDocument>(files_.back()->path());
    EXPECT_EQ(document->status, 0);
    if (!withoutMatrices) document->colorSpec = std::make_shared<FakeColorSpec>();
    return document;
  }

  // The window's processor showing `first` with `settings`, its first pass done.
  // Holds the preview thread where it has taken the next switch over.
  void holdAtTheNextSwitch() {
    Peer::onSwitchTakenOver(*p_, [this] { hold_.hold(); });
  }
  void show(const std::shared_ptr<ProcessorDocument>& first, const QVSettings& settings) {
    p_ = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
    p_->setImageWindowController(window_);
    p_->settingsChanged(&settings);
    p_->imageDocumentChanged(first);
    settled(first);
  }
  // Waits until the preview thread shows `document` and has run every pass asked for.
  void settled(const std::shared_ptr<ProcessorDocument>& document) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!Peer::switchedTo(*p_, document)) {
      ASSERT_LT(std::chrono::steady_clock::now(), end);
      std::this_thread::sleep_for(1ms);
    }
    p_->readBetweenPasses([] {});
  }
  // The window selects `document` and sends its settings, as the image window does.
  void select(const std::shared_ptr<ProcessorDocument>& document, const QVSettings& settings) {
    p_->imageDocumentChanged(document);
    p_->settingsChanged(&settings);
  }

  std::vector<std::unique_ptr<test_support::TempFile>> files_;
  std::shared_ptr<FileDocument> withMatrices_, withoutMatrices_;
  QVSettings matrixSettings_, plainSettings_;
  std::shared_ptr<NoticeWindow> window_ = std::make_shared<NoticeWindow>();
  std::shared_ptr<QVImageProcessor> p_;
  ThreadHold hold_;
};

// Stepping on while the thread takes an image over: the image it lands on develops with its
// own colour specification, which its settings choose, never with the fallback the image
// stepped over needed; nothing is said of it.
TEST_F(DocumentSwitchTest, TheImageSteppedOntoDevelopsWithItsOwnChoice) {
  const auto landing = kitDng(false);
  show(withMatrices_, matrixSettings_);
  holdAtTheNextSwitch();
  p_->imageDocumentChanged(withoutMatrices_);
  ASSERT_TRUE(hold_.waitUntilReached());
  p_->settingsChanged(&matrixSettings_);
  select(landing, matrixSettings_);
  hold_.release();
  settled(landing);

  std::shared_ptr<DngColorSpecModel> spec;
  p_->readBetweenPasses([&] { spec = p_->dngColorSpec(); });
  EXPECT_EQ(spec, landing->colorSpec);
  EXPECT_EQ(window_->saidOf(landing), std::vector<std::string>{FakeWindow::kWithdrawn});
}

// An image's notice belongs to it: the settings of the image selected next, sent while the
// thread takes that image over, neither withdraw it nor say anything of it.
TEST_F(DocumentSwitchTest, TheNextImagesSettingsLeaveTheNoticeOfTheImageLeft) {
  show(withoutMatrices_, matrixSettings_);
  ASSERT_EQ(window_->saidOf(withoutMatrices_).size(), 2u);  // withdrawn, then said
  const size_t before = window_->count();
  holdAtTheNextSwitch();
  p_->imageDocumentChanged(withMatrices_);
  ASSERT_TRUE(hold_.waitUntilReached());
  p_->settingsChanged(&plainSettings_);
  hold_.release();
  settled(withMatrices_);

  EXPECT_TRUE(window_->saidOf(withoutMatrices_, before).empty());
  // The settings it was selected with chose no DNG colour: nothing is said of it.
  for (const std::string& text : window_->saidOf(withMatrices_, before))
    EXPECT_EQ(text, FakeWindow::kWithdrawn);
  std::shared_ptr<DngColorSpecModel> spec;
  p_->readBetweenPasses([&] { spec = p_->dngColorSpec(); });
  EXPECT_FALSE(spec);
}

}  // namespace
}  // namespace engine_test
