#include "ui/batch/batch_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/document/image_document.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/app/kit_raws.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/app/scripted_prompt.h"

namespace {

namespace fs = std::filesystem;

class BatchWindowTest : public app_test::QuillmarkTest {
 protected:
  void SetUp() override {
    QuillmarkTest::SetUp();
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    defaults_ = std::make_unique<foundation::UserDefaults>(root_ / "defaults.plist");
    BatchWindowCore::Hooks hooks;
    hooks.prompt = &prompt_;
    hooks.defaults = defaults_.get();
    hooks.postJobs = [this](const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs) {
      posted_.insert(posted_.end(), jobs.begin(), jobs.end());
    };
    auto core = BatchWindowCore::make(std::move(hooks));
    ASSERT_TRUE(core);
    QVBatchWindowController::Setup setup;
    setup.defaults = defaults_.get();
    window_ = std::make_unique<QVBatchWindowController>(std::move(core), setup, nullptr);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    QuillmarkTest::TearDown();
  }
  // A user's choice of the item tagged `tag`.
  void choose(const char* name, int tag) {
    QComboBox* popup = window_->popup(name);
    const int index = popup->findData(tag);
    ASSERT_GE(index, 0) << name << " " << tag;
    popup->setCurrentIndex(index);
    emit popup->activated(index);
  }
  void type(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
  }

  std::unique_ptr<foundation::UserDefaults> defaults_;
  app_test::ScriptedPrompt prompt_;
  std::vector<std::shared_ptr<QVJobQueueItem>> posted_;
  std::unique_ptr<QVBatchWindowController> window_;
};

// The recipe edited here and written when the window closes is the one the batch command uses.
TEST_F(BatchWindowTest, ARecipeEditedAndSavedIsTheOneTheBatchCommandUses) {
  QTableWidget* table = window_->batchSettingsTable();
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 1)->text(), "TIFF 16 bits/channel");
  EXPECT_FALSE(window_->button("deleteBatchButton")->isEnabled());
  table->item(0, 1)->setText("Small PNG");
  choose("formatPopup", 3);  // PNG
  choose("bitDepthPopup", kBitDepth8);
  choose("scaleToPopup", kScaleToPercentage);
  type(window_->field("scalePercentText"), "50");
  // The example name follows every keystroke of a name part.
  type(window_->popup("namePart2")->lineEdit(), "_small");
  EXPECT_EQ(window_->exampleText()->text(), "OriginalName_small.png");
  window_->close();

  const fs::path raw = root_ / "chart.dng";
  app_test::writeKitDng(raw);
  const auto result = run({"--batch", "Small PNG", "--output", (root_ / "out").string(), raw});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  std::string error;
  const auto written = test_support::decode_image_file(root_ / "out" / "chart_small.png", &error);
  ASSERT_TRUE(written) << error << result.out;
  EXPECT_EQ(written->bits, 8);
  const int trimmedWidth = 6 * app_test::kKitPatch - 2 * app_test::kKitTrim;
  EXPECT_EQ(written->width, trimmedWidth / 2);
}

TEST_F(BatchWindowTest, LoadShowsTheChosenSettingsFileInThePopup) {
  const fs::path file = root_ / "Warm.qmsf";
  ASSERT_TRUE(QVSettings().saveSettingsToFileAtPath(file, true));
  window_->loadSettingsFilePanelDidEnd(file);
  QComboBox* settings = window_->popup("settingsPopup");
  EXPECT_EQ(settings->currentText(), "Warm");
  EXPECT_EQ(window_->core().current().settingsPath(), file);
  // Choosing a fixed item drops the named one.
  settings->setCurrentIndex(0);
  emit settings->activated(0);
  EXPECT_EQ(settings->findText("Warm"), -1);
  EXPECT_EQ(window_->core().current().fields().settingsChoice, 0);
}

TEST_F(BatchWindowTest, OpenImagesMakeOneJobPerEnabledRecipe) {
  window_->button("duplicateBatchButton")->click();
  choose("formatPopup", 1);  // the copy writes JPEG
  window_->button("newBatchButton")->click();
  QTableWidget* table = window_->batchSettingsTable();
  ASSERT_EQ(table->rowCount(), 3);
  table->item(2, 0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(window_->core().recipes()[2]->fields().enabled);

  const auto raws = test_support::write_kit_raws(root_, {"one.dng", "two.dng"});
  std::vector<std::shared_ptr<BatchImageDocument>> docs;
  for (const fs::path& raw : raws) docs.push_back(QVImageDocument::initWithContentsOfURL(raw, {}));
  window_->createJobsForImageDocs(docs);
  ASSERT_EQ(posted_.size(), 4u);
  const char* names[] = {"one.tif", "one.jpg", "two.tif", "two.jpg"};
  for (size_t i = 0; i < posted_.size(); ++i) {
    EXPECT_EQ(posted_[i]->jobName(), names[i]);
    EXPECT_EQ(posted_[i]->imageDocument(), docs[i / 2]);
  }
}

}  // namespace
