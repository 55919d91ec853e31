#include "ui/batch/batch_window.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/document/image_document.h"
#include "app/exportpanel/export_panel.h"
#include "color/profiles_list.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/app/kit_raws.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/app/scripted_prompt.h"
#include "tests/ui/imagewindow/export_option_edits.h"
#include "ui/imagewindow/open_panel.h"
#include "ui/imagewindow/open_with_controls.h"

namespace {

namespace fs = std::filesystem;

// Files reach the jobs as image documents, as in the application.
class DocumentOpeningServices : public ExportServices {
 public:
  std::shared_ptr<JobImageDocument> openImageDocument(const fs::path& path) override {
    return QVImageDocument::initWithContentsOfURL(path, {});
  }
};

// Each test gets a shown window with its own defaults file under root_. The hooks capture this
// fixture, so whatever the window does through them shows up in the members below.
class BatchWindowTest : public app_test::QuillmarkTest {
 protected:
  void SetUp() override {
    QuillmarkTest::SetUp();
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    // Passed as a plain pointer to both the core and the window, so a test can change a default
    // here and the window sees it at its next read.
    defaults_ = std::make_unique<foundation::UserDefaults>(root_ / "defaults.plist");
    BatchWindowCore::Hooks hooks;
    hooks.prompt = &prompt_;
    hooks.defaults = defaults_.get();
    // Jobs are only appended, in the order they are posted. No test waits for an export, and the
    // order itself can be checked.
    hooks.postJobs = [this](const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs) {
      posted_.insert(posted_.end(), jobs.begin(), jobs.end());
    };
    hooks.services = std::make_shared<DocumentOpeningServices>();
    // Logs each request and answers with an sRGB profile whatever was asked for, so tests compare
    // the tag and name in the log rather than the profile.
    hooks.outputProfile = [this](int32_t tag, const std::string& name) {
      profilesAsked_.emplace_back(tag, name);
      return icc_profile_create_srgb();
    };
    auto core = BatchWindowCore::make(std::move(hooks));
    // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test runs
    // with a null window_. TearDown still runs, and resetting an empty pointer does nothing.
    ASSERT_TRUE(core);
    QVBatchWindowController::Setup setup;
    setup.defaults = defaults_.get();
    // Reads displays_ anew at each call. A test can therefore add a display name and have the
    // popup rebuilt with it, without making a new window.
    setup.profileItems = [this] { return histogram_panel::colorSpaceItems({}, displays_, {}); };
    window_ = std::make_unique<QVBatchWindowController>(std::move(core), setup, nullptr);
    window_->show();
  }
  void TearDown() override {
    // The window goes before the base class cleans up, while the defaults, prompt and lists its
    // hooks point to still exist.
    window_.reset();
    QuillmarkTest::TearDown();
  }
  // A user's choice of the item tagged `tag`.
  void choose(const char* name, int tag) {
    // Works by item data, not position, so a reordered popup does not disturb the tests. findData
    // gives -1 for an unknown tag, which the assertion reports; the assertion leaves only this
    // helper, and the calling test goes on.
    QComboBox* popup = window_->popup(name);
    const int index = popup->findData(tag);
    ASSERT_GE(index, 0) << name << " " << tag;
    popup->setCurrentIndex(index);
    // Qt sends activated for user choices only, not for setCurrentIndex, so a handler tied to that
    // signal would miss the change without this line.
    emit popup->activated(index);
  }
  // setText alone sends textChanged but not textEdited, which Qt keeps for typing. Sending it by
  // hand makes the change count as the user's.
  void type(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
  }

  std::unique_ptr<foundation::UserDefaults> defaults_;
  app_test::ScriptedPrompt prompt_;
  std::vector<std::shared_ptr<QVJobQueueItem>> posted_;
  std::vector<std::pair<int32_t, std::string>> profilesAsked_;
  // Names offered as display profiles; empty at the start of each test.
  std::vector<std::string> displays_;
  // Declared last, so it would be destroyed before the members it points to even without the reset
  // in TearDown.
  std::unique_ptr<QVBatchWindowController> window_;
};

// What readTiff finds in a file. The thumbnail fields keep their zero or empty values when the
// file has a single directory, so check directories before using them.
struct WrittenTiff {
  std::string byteOrder;
  int directories = 0;
  uint32_t width = 0, height = 0, thumbWidth = 0, thumbHeight = 0;
  uint32_t thumbKind = 0;
  // The RGB of each image at 5/12 of its width and 3/8 of its height: inside one chart patch.
  std::vector<uint8_t> middle, thumbMiddle;
};

// Reads the first two bytes directly, since they are the byte-order mark ("II" for little-endian,
// "MM" for big-endian), and takes the rest through libtiff. Gives nullopt when the mark cannot be
// read or libtiff does not open the file.
std::optional<WrittenTiff> readTiff(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  WrittenTiff written;
  written.byteOrder.resize(2);
  if (!in.read(written.byteOrder.data(), 2)) return std::nullopt;
  TIFF* tiff = TIFFOpen(file.c_str(), "r");
  if (!tiff) return std::nullopt;
  // Samples the directory that is current in libtiff, so it must be called before moving on to the
  // next one. It counts on 8-bit interleaved RGB: three bytes per pixel. The column is rounded
  // down before it is multiplied by 3, which keeps the offset on a pixel boundary; a width of 256
  // gives column 106 and byte 318.
  const auto middle = [tiff](uint32_t width, uint32_t height) {
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
    TIFFReadScanline(tiff, row.data(), height * 3 / 8);
    const auto x = std::ptrdiff_t(width * 5 / 12 * 3);
    return std::vector<uint8_t>(row.begin() + x, row.begin() + x + 3);
  };
  written.directories = TIFFNumberOfDirectories(tiff);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &written.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &written.height);
  written.middle = middle(written.width, written.height);
  // Directories count from 0, so 1 is the second. From here on every tag and scanline comes from
  // the thumbnail, which is why the main image is read above.
  if (written.directories > 1 && TIFFSetDirectory(tiff, 1)) {
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &written.thumbWidth);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &written.thumbHeight);
    TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &written.thumbKind);
    written.thumbMiddle = middle(written.thumbWidth, written.thumbHeight);
  }
  TIFFClose(tiff);
  return written;
}

// Shown first over an image window low on the screen, the batch window comes up centred over it
// as far as the screen lets it, its frame whole on the screen's free area; shown again, it stays
// where it was.
TEST_F(BatchWindowTest, TheFirstShowingIsWholeOnTheScreen) {
  // SetUp used plain show(), so the showWindow call below is the first one and does the placing.
  window_->hide();
  QWidget imageWindow;
  const QRect area = window_->screen()->availableGeometry();
  // The image window starts 200 pixels above the bottom of the free area and is 150 high. A taller
  // batch window centred on it would run off the screen, which forces the correction under test.
  imageWindow.setGeometry(area.left() + 40, area.bottom() - 200, area.width() - 80, 150);
  imageWindow.show();
  // The Window flag keeps the batch window a top-level window although it now has a parent.
  window_->setParent(&imageWindow, Qt::Window);
  window_->move(area.left(), area.bottom() - 100);  // where the window system might put it
  window_->showWindow();
  // Counts 24 more pixels above the reported frame as part of it, as room for a title bar. The
  // reported top must therefore lie at least 24 pixels below the top of the free area.
  const QRect frame = window_->frameGeometry().marginsAdded(QMargins(0, 24, 0, 0));
  // The window's least width may exceed a small test screen's: then it starts at its left edge.
  EXPECT_GE(frame.top(), area.top());
  EXPECT_LE(frame.bottom(), area.bottom()) << frame.bottom() << " below " << area.bottom();
  EXPECT_GE(frame.left(), area.left());
  if (frame.width() < area.width()) {
    EXPECT_LE(frame.right(), area.right());
    EXPECT_EQ(window_->geometry().center().x(), imageWindow.geometry().center().x());
  }
  // A second showing after a move: the position must be kept, not centred again over the image
  // window.
  window_->hide();
  window_->move(area.left() + 10, area.top() + 30);
  window_->showWindow();
  EXPECT_EQ(window_->pos(), QPoint(area.left() + 10, area.top() + 30));
  // imageWindow is a local and would delete its children when it goes out of scope. Taking the
  // batch window back leaves window_ as its only owner and avoids a double deletion.
  window_->setParent(nullptr);
}

// The recipe edited here and written when the window closes is the one the batch command uses.
TEST_F(BatchWindowTest, ARecipeEditedAndSavedIsTheOneTheBatchCommandUses) {
  QTableWidget* table = window_->batchSettingsTable();
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 1)->text(), "TIFF 16 bits/channel");
  // A lone recipe cannot be deleted, so the list never becomes empty this way.
  EXPECT_FALSE(window_->button("deleteBatchButton")->isEnabled());
  // Column 1 holds the recipe's name, which is what the command line below looks the recipe up by.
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
  // The name parts apply to the source name: chart.dng with "_small" and the PNG format becomes
  // chart_small.png.
  const auto written = test_support::decode_image_file(root_ / "out" / "chart_small.png", &error);
  ASSERT_TRUE(written) << error << result.out;
  EXPECT_EQ(written->bits, 8);
  // The chart is six patches wide and loses kKitTrim pixels at both the left and the right edge.
  // The 50 percent scale then halves what remains.
  const int trimmedWidth = 6 * app_test::kKitPatch - 2 * app_test::kKitTrim;
  EXPECT_EQ(written->width, trimmedWidth / 2);
}

TEST_F(BatchWindowTest, LoadShowsTheChosenSettingsFileInThePopup) {
  const fs::path file = root_ / "Warm.qmsf";
  ASSERT_TRUE(QVSettings().saveSettingsToFileAtPath(file, true));
  // Calls the handler for the finished file panel directly, so no dialog has to be driven. The
  // popup shows the file's name without its extension, while the recipe keeps the whole path.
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
  // The copy becomes the current recipe, so the format chosen next changes the copy and leaves the
  // first recipe writing TIFF.
  window_->button("duplicateBatchButton")->click();
  choose("formatPopup", 1);  // the copy writes JPEG
  window_->button("newBatchButton")->click();
  QTableWidget* table = window_->batchSettingsTable();
  ASSERT_EQ(table->rowCount(), 3);
  // Column 0 carries the enabled box. Switching off the third recipe leaves two, and two images
  // with two recipes each make the four jobs expected below.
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
    // Jobs are grouped by image, then by recipe. With two recipes per image, i / 2 gives document
    // 0 for jobs 0 and 1, and document 1 for jobs 2 and 3.
    EXPECT_EQ(posted_[i]->imageDocument(), docs[i / 2]);
  }
}

}  // namespace

namespace {

// The byte-order and thumbnail boxes reach the file the batch command writes from the recipe.
TEST_F(BatchWindowTest, TheTiffBoxesChangeTheWrittenFile) {
  QCheckBox* thumbnail = window_->checkbox("embedThumbnailCheckbox");
  EXPECT_FALSE(thumbnail->isEnabled());  // 16 bits
  struct Case {
    const char* recipe;
    bool littleEndian, thumbnail;
    const char* byteOrder;
    int directories;
  };
  const Case cases[] = {{"Intel", true, false, "II", 1}, {"Motorola", false, true, "MM", 2}};
  for (const Case& c : cases) {
    // The first case edits the recipe the window starts with; the second adds one, which becomes
    // the current row. Both recipes are thus saved by the single close below.
    if (&c != cases) window_->button("newBatchButton")->click();
    QTableWidget* table = window_->batchSettingsTable();
    table->item(int(window_->core().currentRow()), 1)->setText(c.recipe);
    // Must come before the thumbnail box is clicked: the box is disabled at 16 bits, and a
    // disabled box ignores clicks.
    choose("bitDepthPopup", kBitDepth8);
    ASSERT_TRUE(thumbnail->isEnabled());
    choose("scaleToPopup", kScaleToPercentage);
    type(window_->field("scalePercentText"), "400");
    QCheckBox* little = window_->checkbox("tiffLittleEndianCheckbox");
    // click() toggles, so it is used only when the box differs from the wanted state. An
    // unconditional click would reverse a box that is already right.
    if (little->isChecked() != c.littleEndian) little->click();
    if (thumbnail->isChecked() != c.thumbnail) thumbnail->click();
  }
  window_->close();

  const fs::path raw = root_ / "chart.dng";
  app_test::writeKitDng(raw);
  for (const Case& c : cases) {
    const fs::path out = root_ / c.recipe;
    const auto result = run({"--batch", c.recipe, "--output", out.string(), raw});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const auto written = readTiff(out / "chart.tif");
    ASSERT_TRUE(written) << c.recipe;
    EXPECT_EQ(written->byteOrder, c.byteOrder) << c.recipe;
    ASSERT_EQ(written->directories, c.directories) << c.recipe;
    if (!c.thumbnail) continue;
    // A reduced image of at most 256 pixels a side, in the image's proportions and colours.
    EXPECT_EQ(written->thumbKind, uint32_t(FILETYPE_REDUCEDIMAGE));
    EXPECT_EQ(std::max(written->thumbWidth, written->thumbHeight), 256u);
    // The thumbnail's sides are whole pixels, so its proportions can be slightly off. For a 3:2
    // image, 256 by 171 gives 1.497 instead of 1.5, well within 0.02.
    EXPECT_NEAR(double(written->thumbWidth) / written->thumbHeight,
                double(written->width) / written->height, 0.02);
    ASSERT_EQ(written->thumbMiddle.size(), 3u);
    for (size_t ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(written->thumbMiddle[ch], written->middle[ch], 3) << ch;
  }
}

TEST_F(BatchWindowTest, TheCreatorCodeFollowsItsBoxAndField) {
  QCheckBox* use = window_->checkbox("useCreatorCheckbox");
  QLineEdit* text = window_->field("creatorText");
  // Reads the recipe at each call, so every check sees the code as it stands after the latest
  // edit.
  const auto code = [this] { return window_->core().current().fields().exportCreatorCode; };
  EXPECT_FALSE(use->isChecked());
  EXPECT_FALSE(text->isEnabled());
  use->click();
  EXPECT_TRUE(text->isEnabled());
  // The leading blank is dropped and the code filled up to four characters on the right, which
  // gives "8BI ".
  type(text, " 8BI");
  EXPECT_EQ(code(), fourCharCode("8BI "));
  type(text, "-ab-");
  // Typing changes only the recipe's code; the field's own text is tidied when editing ends. Here
  // the hyphens go and two blanks fill the stored code.
  emit text->editingFinished();
  EXPECT_EQ(code(), fourCharCode("ab  "));
  EXPECT_EQ(text->text(), "ab");  // the code as stored, less its blanks
  use->click();
  // Switching the box off stores a code of 0, which is how a recipe says it has none.
  EXPECT_EQ(code(), 0u);
  EXPECT_FALSE(text->isEnabled());
  // A recipe with a code shows the box on.
  window_->core().current().setExportCreatorCodeWithString("ttxt");
  // The line above changes the recipe behind the window's back, so the controls must be refreshed
  // before they are checked.
  window_->updateWindowForBatchSettings();
  EXPECT_TRUE(use->isChecked());
  EXPECT_EQ(text->text(), "ttxt");
}

// The window shows every export option of the recipe, and a user's edits of every control reach
// the recipe, by the binding alone: the controls' names are gone.
TEST_F(BatchWindowTest, EveryExportOptionRoundTripsThroughTheRecipe) {
  using Fields = QVBatchSettings::Fields;
  BatchWindowCore& core = window_->core();
  core.formatChange(1);  // JPEG
  core.depthChange(kBitDepth8);
  // Stored and shown quality use different scales: 512 here must appear as 50 in the values
  // expected below.
  core.set(&Fields::exportJpegQuality, 512);
  core.set(&Fields::exportTiffCompressionType, export_panel::kTiffPackBits);
  core.set(&Fields::exportTiffLittleEndian, true);
  core.set(&Fields::exportPngFilterType, 1);
  core.set(&Fields::exportPngInterlaceType, 1);
  // Goes through pointers to members to clear five boxes alike. The expected values below do not
  // mention them, so they are compared with the defaults of ExportOptionValues.
  for (bool Fields::*box : {&Fields::exportEmbedProfile, &Fields::exportEmbedEXIF,
                            &Fields::exportEmbedIPTC, &Fields::exportEmbedThumbnail,
                            &Fields::exportEmbedSpotlightTagNamesInXMP})
    core.set(box, false);
  core.tagNamesChange("alpha");
  // One set of values feeds both the recipe and the expected window contents, so the two cannot
  // drift apart.
  const ExportScaleOptions scale = {150.0f, 2, kScaleToLongSide, 50.0f, 1200.0f,
                                    kScaleUnitPixels, 800.0f, 600.0f, kScaleUnitPixels};
  core.set(&Fields::exportResolution, scale.resolution);
  core.set(&Fields::exportUnits, scale.resolutionUnits);
  core.set(&Fields::scaleToOption, scale.scaleToOption);
  core.set(&Fields::scaleToPercent, scale.scaleToPercent);
  core.set(&Fields::scaleToMax, scale.scaleToMax);
  core.set(&Fields::scaleToMaxUnits, scale.scaleToMaxUnits);
  core.set(&Fields::scaleToWidth, scale.scaleToWidth);
  core.set(&Fields::scaleToHeight, scale.scaleToHeight);
  core.set(&Fields::scaleToUnits, scale.scaleToUnits);
  core.set(&Fields::scaleQuality, kScaleLanczos3);
  window_->updateWindowForBatchSettings();
  ExportOptionValues shown;
  shown.format = 1;
  shown.depth = kBitDepth8;
  shown.jpegQuality = 50;
  shown.tiffCompression = export_panel::kTiffPackBits;
  shown.tiffLittleEndian = true;
  shown.pngFilter = shown.pngInterlace = 1;
  shown.colorSpaceTag = -1;  // item 0: the recipe's profile
  shown.colorSpaceTitle = core.colorSpaceTitle();
  shown.tagNames = {"alpha"};
  shown.scale = scale;
  shown.scaleQuality = kScaleLanczos3;
  // First direction, from recipe to window: store() reads the options back from the controls.
  EXPECT_EQ(window_->exportOptions().store(), shown);

  // Second direction, from window to recipe. Some values are changed from the ready-made set so
  // that they differ from what the recipe held before, such as TIFF instead of JPEG.
  ExportOptionValues wanted = export_option_edits::everyOptionSet();
  wanted.format = 0;  // TIFF
  wanted.tiffLittleEndian = false;
  wanted.pngInterlace = 0;
  wanted.colorSpaceTag = 2;
  wanted.colorSpaceTitle = "AdobeRGB (1998)";
  export_option_edits::forgetNames(window_->exportOptions());
  export_option_edits::editAll(window_->exportOptions(), wanted);
  // Fills the controls again from the recipe. Without this, store() would only repeat what was
  // just entered, whether or not the recipe had received it.
  window_->updateWindowForBatchSettings();
  ExportOptionValues kept = wanted;
  // A chosen profile moves into the recipe and the popup falls back to item 0, so the tag reads -1
  // and the title is the recipe's own, not the values entered.
  kept.colorSpaceTag = -1;
  kept.colorSpaceTitle = core.colorSpaceTitle();
  EXPECT_EQ(window_->exportOptions().store(), kept);
  const Fields& fields = core.current().fields();
  EXPECT_EQ(fields.exportFileType, kExportTiff);
  EXPECT_EQ(fields.exportJpegQuality, 768);
  EXPECT_EQ(fields.exportCreatorCode, fourCharCode("ABCD"));
  EXPECT_EQ(fields.destProfileType, 102);
  ASSERT_FALSE(profilesAsked_.empty());
  EXPECT_EQ(profilesAsked_.back(), (std::pair<int32_t, std::string>{2, "AdobeRGB (1998)"}));
}

TEST_F(BatchWindowTest, TheColourSpacePopupListsTheInstalledProfilesAsTheyChange) {
  QComboBox* colorSpace = window_->popup("exportColorSpacePopup");
  EXPECT_EQ(colorSpace->findText("Studio Display"), -1);
  displays_ = {"Studio Display"};
  // The popup must be rebuilt by the time this call returns, since its items are looked up
  // straight afterwards.
  foundation::NotificationCenter::default_center().post(QVProfilesList::kProfilesListModified);
  const int heading = colorSpace->findText("System Display Profiles");
  const int index = colorSpace->findText("Studio Display");
  // Item 0 belongs to the recipe's own profile, so the heading has to come later, with the display
  // directly beneath it.
  ASSERT_GT(heading, 0);
  ASSERT_EQ(index, heading + 1);
  // QComboBox uses a QStandardItemModel unless given another model, and only the items tell
  // whether the heading can be chosen.
  auto* model = static_cast<QStandardItemModel*>(colorSpace->model());
  EXPECT_FALSE(model->item(heading)->isEnabled());
  colorSpace->setCurrentIndex(index);
  emit colorSpace->activated(index);
  // Exactly one request: rebuilding the list must not ask for a profile, only the choice may.
  ASSERT_EQ(profilesAsked_.size(), 1u);
  EXPECT_EQ(profilesAsked_[0], (std::pair<int32_t, std::string>{0, "Studio Display"}));
  EXPECT_TRUE(window_->core().current().destProfile());
  // Item 0 shows the recipe's choice and stays selected.
  EXPECT_EQ(colorSpace->currentIndex(), 0);
  EXPECT_EQ(colorSpace->itemText(0).toStdString(), window_->core().colorSpaceTitle());
}

// A folder chosen in the panel is taken with its sub-folders when the panel's box says so, and
// the panel's options are stored before the jobs are made.
TEST_F(BatchWindowTest, ChooseFilesTakesAFolderWithThePanelsOptions) {
  const fs::path shoot = root_ / "shoot";
  fs::create_directories(shoot / "day2");
  test_support::write_kit_raws(shoot, {"top.dng"});
  test_support::write_kit_raws(shoot / "day2", {"deep.dng"});
  // The click returns with the panel still open, so the test can find it and work its controls
  // directly.
  window_->button("chooseFilesButton")->click();
  auto* panel = window_->findChild<OpenPanel*>("chooseFilesPanel");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Choose");
  panel->optionsView()->findChild<QCheckBox*>("recursivelyOpenSubfoldersButton")->setChecked(true);
  panel->optionsView()->findChild<QCheckBox*>("combinePixelShiftImagesPentaxSonyButton")
      ->setChecked(false);
  panel->setDirectory(QString::fromStdString(root_.string()));
  panel->selectFile(QString::fromStdString(shoot.string()));
  // The button reads "Choose" but keeps its standard role, so it is found as Open.
  QPushButton* choose = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  // The file dialog reads folders in the background and enables its button only once the selection
  // is known. Waiting here keeps events running; a click on a disabled button would do nothing.
  ASSERT_TRUE(QTest::qWaitFor([choose] { return choose->isEnabled(); }));
  choose->click();
  EXPECT_TRUE(defaults_->bool_for_key("OpenImageSubfoldersRecursively"));
  EXPECT_TRUE(defaults_->bool_for_key("CombinePixelShiftImagesPentaxSony"));
  // The folder remembered is the chosen one itself, not the one it was chosen in.
  EXPECT_EQ(defaults_->string_for_key("lastOpenDocDir"), shoot.string());
  std::vector<std::string> names;
  for (const auto& job : posted_) names.push_back(job->jobName().value_or(""));
  // Sorted so that the check does not depend on the order in which the folders are read.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"deep.tif", "top.tif"}));
}

// A folder dropped on the window passes over a folder inside named like an image without a word
// when sub-folders are off, and takes its images when they are on.
TEST_F(BatchWindowTest, ADroppedFolderTakesAFolderNamedLikeAnImageAsAFolder) {
  const fs::path card = root_ / "card";
  fs::create_directories(card / "holiday.jpg");
  test_support::write_kit_raws(card, {"top.dng"});
  test_support::write_kit_raws(card / "holiday.jpg", {"deep.dng"});
  struct Case {
    bool subfolders;
    std::vector<std::string> jobs;
  };
  const Case cases[] = {{false, {"top.tif"}}, {true, {"deep.tif", "top.tif"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subfolders);
    defaults_->set("OpenImageSubfoldersRecursively", c.subfolders);
    // Both cases share one window, so the first case's jobs would otherwise be counted in the
    // second.
    posted_.clear();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(card.string()))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    // Qt hands a drop to the widget that accepted the drag's entry, so the entry has to be sent
    // and accepted first.
    QApplication::sendEvent(window_.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(window_.get(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    std::vector<std::string> names;
    for (const auto& job : posted_) names.push_back(job->jobName().value_or(""));
    // Compared in the order posted, without sorting: with sub-folders on, deep.tif must come
    // before top.tif.
    EXPECT_EQ(names, c.jobs);
    EXPECT_EQ(prompt_.asked, std::vector<std::string>{});
  }
}

// An application of the desktop chosen for open-with is remembered, shown, set on the recipe and
// given to its jobs.
TEST_F(BatchWindowTest, AnApplicationChosenToOpenWithReachesTheRecipeAndItsJobs) {
  // SetUp points XDG_DATA_HOME at root_/data, and desktop entries are looked up in its
  // applications folder. The entry must exist before the chooser lists them.
  const fs::path applications = root_ / "data" / "applications";
  fs::create_directories(applications);
  const fs::path entry = applications / "tiffview.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Tiff View\n"
                          "Exec=tiffview %f\nMimeType=image/tiff;\n";
  OpenWithControls* openWith = window_->openWith();
  EXPECT_FALSE(openWith->checkbox()->isChecked());
  bool listed = false;
  // Set up before the click because the chooser blocks inside it; the timer fires from the
  // chooser's own event loop. If the application is not listed, the chooser is rejected so that
  // the click returns, and the check of listed then fails instead of the test hanging.
  QTimer::singleShot(0, [this, &listed] {
    auto* chooser = window_->findChild<QDialog*>("openWithChooser");
    if (!chooser) return;
    auto* list = chooser->findChild<QListWidget*>("openWithAppList");
    const auto found = list->findItems("Tiff View", Qt::MatchExactly);
    listed = !found.isEmpty();
    if (!listed) return chooser->reject();
    list->setCurrentItem(found.front());
    chooser->findChild<QPushButton*>("openWithChooserAccept")->click();
  });
  openWith->chooseButton()->click();
  ASSERT_TRUE(listed);
  // Held by reference, so the last check sees the recipe as it is after the box is switched off.
  const auto& fields = window_->core().current().fields();
  EXPECT_EQ(fields.openWithAppName, "Tiff View");
  EXPECT_TRUE(fields.openWithAppEnabled);
  EXPECT_TRUE(openWith->checkbox()->isChecked());
  EXPECT_EQ(openWith->popup()->currentText(), "Tiff View");
  // The defaults map the application's name to the path of its desktop entry.
  const auto apps = defaults_->dictionary_for_key("openWithApps");
  ASSERT_TRUE(apps && apps->count("Tiff View"));
  EXPECT_EQ(*apps->at("Tiff View").as_string(), entry.string());

  const auto raws = test_support::write_kit_raws(root_, {"one.dng"});
  window_->createJobsForImageDocs({QVImageDocument::initWithContentsOfURL(raws[0], {})});
  ASSERT_EQ(posted_.size(), 1u);
  // The recipe keeps the name, but the job carries the path of the desktop entry.
  EXPECT_EQ(posted_[0]->openWithAppPath(), entry.string());
  // Turned off, the recipe's jobs open nothing.
  openWith->checkbox()->click();
  EXPECT_FALSE(fields.openWithAppEnabled);
}

}  // namespace
