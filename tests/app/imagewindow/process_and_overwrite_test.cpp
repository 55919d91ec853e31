/*
 * Checks the command that develops a raw and writes the result over the standard image recorded
 * for it. The tests go from the choice of export format and the job's settings, through the
 * warning and the refusals, to the files left on disk, and end with opening a raw and deciding
 * what can be overwritten. The fixture's OverwriteLinks only record the jobs and the paths to
 * close, so the command by itself changes no image here. OverwriteJobRun adds real services: the
 * command must run first, then runJobs(), and only then can the files be checked.
 */
#include "app/imagewindow/process_and_overwrite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <lcms2.h>

#include "app/document/document_controller.h"
#include "app/document/image_document.h"
#include "app/document/source_raw_search.h"
#include "app/exportpanel/export_panel.h"
#include "engine/standard_image_loading.h"
#include "export/job_queue.h"
#include "export/job_queue_item.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "settings/settings_file_names.h"
#include "tests/app/kit_raws.h"
#include "tests/app/program_profiles.h"
#include "tests/app/recording_document_window.h"
#include "tests/app/scripted_prompt.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKitWidth = 96, kKitHeight = 64;

ExporterObject format(QVExportFileType type) {
  ExporterObject row;
  row.setFileType(type);
  return row;
}

TEST(OverwriteFormat, TheStandardImageTypeChoosesTheFirstRowOfItsFormat) {
  const auto& table = ExporterArray::sharedExporterArray().exporterArray();
  ASSERT_FALSE(table.empty());
  const QVExportFileType first = table.front()->fileType();
  // This row is the fallback for the types below that find no other, so its identity is pinned
  // first.
  EXPECT_EQ(first, kExportJxlLossless);
  // JPEG XL also lands on the first row, which is its lossless variant, and 99 shows that an
  // unknown type takes the same path as kStandardImageOther.
  const std::pair<uint32_t, QVExportFileType> cases[] = {
      {kStandardImageTIFF, kExportTiff},        {kStandardImageJPEG, kExportJpegFaster},
      {kStandardImagePNG, kExportPng},          {kStandardImagePhotoshop, kExportPhotoshop},
      {kStandardImageHEIF, kExportHeic},        {kStandardImageJPEGXL, first},
      {kStandardImageOther, first},             {99, first},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(overwriteFileType(type, table), expected) << type;
  // A table without the wanted format gives its first row.
  const std::vector<std::shared_ptr<const ExporterObject>> pngFirst = {
      std::make_shared<ExporterObject>(format(kExportPng)),
      std::make_shared<ExporterObject>(format(kExportTiff))};
  EXPECT_EQ(overwriteFileType(kStandardImageHEIF, pngFirst), kExportPng);
  EXPECT_EQ(overwriteFileType(kStandardImageTIFF, pngFirst), kExportTiff);
  // With no rows there is nothing to fall back on, and the result is zero.
  EXPECT_EQ(overwriteFileType(kStandardImageTIFF, {}), 0u);
}

TEST(OverwriteFormat, DeflateBecomesDeflateAtLevelTwo) {
  // Both TIFF codes for deflate, 8 and 32946, become the single value 8002; other codes pass
  // through unchanged.
  const std::pair<uint32_t, int32_t> cases[] = {{8, 8002}, {32946, 8002}, {1, 1}, {5, 5}, {32773, 32773}};
  for (const auto& [code, expected] : cases) EXPECT_EQ(overwriteTiffCompression(code), expected) << code;
}

TEST(OverwriteFormat, TheJobKeepsTheStandardImagesOwnFormat) {
  struct Case {
    // Its fields run path, type, bit depth, dpi, TIFF compression and colour profile, an order
    // that the brace lists in these tests rely on.
    StandardImageSource source;
    QVBitDepthType depth;
    int32_t compression;
    float resolution;
  };
  IccProfileHandle srgb = icc_profile_create_srgb();
  // The retained reference passes to the shared pointer, while the local handle still frees its
  // own.
  const std::shared_ptr<const IccProfile> profile(icc_profile_retain(srgb.get()).release(),
                                                  IccProfileDeleter());
  // A depth of 16 is kept, but 12 falls to 8 bits. A dpi of 0 means that none is known and becomes
  // 72, while 96 stays as it is.
  const Case cases[] = {
      {{"/photos/a.tif", kStandardImageTIFF, 16, 300, 8, profile}, kBitDepth16, 8002, 300.0f},
      {{"/photos/b.jpg", kStandardImageJPEG, 8, 0, 1, nullptr}, kBitDepth8, 1, 72.0f},
      {{"/photos/c.png", kStandardImagePNG, 12, 96, 1, nullptr}, kBitDepth8, 1, 96.0f},
  };
  for (const Case& c : cases) {
    // A blank document is enough, since source, settings, size and file type are all passed to
    // configureOverwriteJob as arguments.
    const auto job = QVJobQueueItem::initWithImageDocument(std::make_shared<QVImageDocument>());
    ASSERT_TRUE(job);
    auto settings = std::make_shared<QVSettings>();
    configureOverwriteJob(*job, c.source, settings, {640, 480}, kExportTiff);
    const std::string name = c.source.path.filename().string();
    EXPECT_TRUE(job->shouldOverwriteOriginal()) << name;
    // This compares pointers: the job must hold the very settings object it was given, not a copy.
    EXPECT_EQ(job->settings(), settings);
    EXPECT_EQ(job->outputFilePath(), c.source.path.string());
    EXPECT_EQ(job->jobName(), name);
    // The type comes from the argument and not from the source, so the JPEG and PNG rows get TIFF
    // as well.
    EXPECT_EQ(job->fileType(), kExportTiff);
    // From here on only the compression, bit depth, resolution and profile follow the source; the
    // other values are the same for each row.
    EXPECT_EQ(job->jpegQuality(), 1014);
    EXPECT_EQ(job->tiffCompressionType(), c.compression) << name;
    EXPECT_TRUE(job->tiffLittleEndian());
    EXPECT_EQ(job->pngFilterType(), 2);
    EXPECT_EQ(job->pngInterlaceType(), 0);
    EXPECT_EQ(job->bitDepthType(), c.depth) << name;
    EXPECT_TRUE(job->embedProfile() && job->embedEXIF() && job->embedIPTC());
    EXPECT_FALSE(job->embedThumbnail());
    EXPECT_EQ(job->resolution(), c.resolution) << name;
    EXPECT_EQ(job->outputSize(), (QVSize{640, 480}));
    EXPECT_EQ(job->scaleQuality(), kScalePlain);
    // A source without a profile leaves the job's output profile null.
    EXPECT_EQ(job->outputProfile(), c.source.colorSpace.get()) << name;
  }
}

// A kit-made raw, a TIFF in its place and the command's links, recorded.
class ProcessAndOverwriteTest : public ::testing::Test {
 protected:
  // The order counts: the raw must be on disk before a document can be opened from it, and the
  // document must exist before it can be given its standard image.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    // Makes the test's thread the main one, on which runJobs() later pumps the main queue.
    dispatch::MainQueue::shared().become_main_thread();
    raw_ = test_support::write_kit_raws(root_, {"IMG_0001.dng"}, kKitWidth, kKitHeight)[0];
    image_ = root_ / "IMG_0001-print.tif";
    print_ = {image_, kStandardImageTIFF, 8, 240, 1, nullptr};
    // Not the raw's colours: an overwrite shows in the pixels.
    test_support::write_tiff(image_, test_support::make_sample_image(
                                         kKitWidth, kKitHeight, 3, 8, false,
                                         [](uint32_t, uint32_t, uint32_t) { return 7.0; }));
    document_ = QVImageDocument::initWithContentsOfURL(raw_, {});
    ASSERT_TRUE(document_);
    document_->setStandardImageSource(print_);
    links_.prompt = &prompt_;
    links_.defaults = &defaults_;
    // This link and makeJob look at their flags when they are called, so a test can switch a
    // failure on after SetUp has run.
    links_.settingsCopy = [this] {
      return settingsMissing_ ? nullptr : document_->currentSettings()->copyWithZone();
    };
    links_.makeJob = [this]() -> std::shared_ptr<QVJobQueueItem> {
      if (jobMissing_) return nullptr;
      // services_ is also read at call time, which lets OverwriteJobRun set it after this setup
      // and still have its jobs use the program's own services.
      return QVJobQueueItem::initWithImageDocument(
          document_, services_ ? services_ : ExportServices::shared());
    };
    // Queued jobs are only kept here; nothing is developed until a test posts them to a queue.
    links_.queueJob = [this](std::shared_ptr<QVJobQueueItem> job) { jobs_.push_back(job); };
    links_.closeDocumentAt = [this](const fs::path& path) { closed_.push_back(path); };
  }

  // Must stay ahead of root_ and defaults_, which are initialised from it in order of declaration.
  // It is also destroyed after them.
  test_support::ScratchDir scratch_;
  const fs::path root_ = scratch_.path();
  foundation::UserDefaults defaults_{root_ / "defaults.plist"};
  app_test::ScriptedPrompt prompt_;
  fs::path raw_, image_;
  StandardImageSource print_;
  std::shared_ptr<QVImageDocument> document_;
  OverwriteLinks links_;
  bool settingsMissing_ = false, jobMissing_ = false;
  std::shared_ptr<ExportServices> services_;
  std::vector<std::shared_ptr<QVJobQueueItem>> jobs_;
  std::vector<fs::path> closed_;
};

TEST_F(ProcessAndOverwriteTest, TheWarningAsksFirstAndReturnCancels) {
  // Answers are button numbers, used up one per alert: 0 is Overwrite Original and 1 is Cancel.
  // Return is bound to button 1, so a hasty key press does not overwrite.
  prompt_.answers = {1, PromptPort::kAlertFailed, 0};
  EXPECT_FALSE(processImageAndOverwrite(*document_, links_));  // "Cancel"
  ASSERT_EQ(prompt_.alerts.size(), 1u);
  const PromptAlert& warning = prompt_.alerts[0];
  EXPECT_EQ(warning.style, PromptAlert::Style::Critical);
  EXPECT_EQ(warning.title, "Permanently overwrite existing image \"IMG_0001-print.tif\"?");
  EXPECT_EQ(warning.buttons, (std::vector<std::string>{"Overwrite Original", "Cancel"}));
  EXPECT_EQ(warning.returnButton, 1u);
  EXPECT_EQ(warning.suppressionTitle, "Always overwrite, do not show this warning again");
  EXPECT_FALSE(processImageAndOverwrite(*document_, links_));  // the alert could not be shown
  // Neither step may happen before consent: no job is queued and no document is asked to close.
  EXPECT_TRUE(jobs_.empty());
  EXPECT_TRUE(closed_.empty());

  EXPECT_TRUE(processImageAndOverwrite(*document_, links_));  // "Overwrite Original"
  ASSERT_EQ(jobs_.size(), 1u);
  // The path to close is the image's, not the raw's, since the image is the file about to be
  // replaced.
  EXPECT_EQ(closed_, std::vector<fs::path>{image_});
  // Consent without the ticked box holds for this one run and is not stored.
  EXPECT_FALSE(defaults_.bool_for_key(kDoNotShowOverwriteWarningKey));
  EXPECT_EQ(prompt_.alerts.size(), 3u);
}

TEST_F(ProcessAndOverwriteTest, TheTickedBoxOrAnEditHandOverSkipsTheWarning) {
  prompt_.answers = {0};
  prompt_.tickSuppression = true;
  EXPECT_TRUE(processImageAndOverwrite(*document_, links_));
  EXPECT_TRUE(defaults_.bool_for_key(kDoNotShowOverwriteWarningKey));
  // Only one answer was scripted and the alert count stays at one, so this run goes ahead on the
  // stored choice.
  EXPECT_TRUE(processImageAndOverwrite(*document_, links_));
  EXPECT_EQ(prompt_.alerts.size(), 1u);

  // Clears the stored choice, so that only the file name can account for the next run going ahead
  // without an alert.
  defaults_.set(kDoNotShowOverwriteWarningKey, false);
  document_->setStandardImageSource({root_ / "IMG_0001_OstravelEdit.tif", kStandardImageTIFF, 8,
                                     0, 1, nullptr});
  EXPECT_TRUE(processImageAndOverwrite(*document_, links_));
  EXPECT_EQ(prompt_.alerts.size(), 1u);
  // The mark counts only as written.
  document_->setStandardImageSource({root_ / "IMG_0001_ostraveledit.tif", kStandardImageTIFF, 8,
                                     0, 1, nullptr});
  // The lower-case name brings the warning back, and with no scripted answer left the command gets
  // no consent.
  EXPECT_FALSE(processImageAndOverwrite(*document_, links_));
  EXPECT_EQ(prompt_.alerts.size(), 2u);
  // Two jobs for the first image and one for the marked file; the refused run added none.
  EXPECT_EQ(jobs_.size(), 3u);
}

TEST_F(ProcessAndOverwriteTest, NothingIsQueuedWhenTheOverwriteCannotBeMade) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string title, message;
  };
  const Case cases[] = {
      {"no standard image",
       [this] { document_->setStandardImageSource({}); },
       "Unable to overwrite original image.",
       "Original image location information is invalid, original image may have been moved or "
       "deleted."},
      {"no settings", [this] { settingsMissing_ = true; },
       export_panel::kExportErrorTitle, export_panel::kSettingsMemoryError},
      {"no job", [this] { jobMissing_ = true; },
       export_panel::kExportErrorTitle, export_panel::kJobMemoryError},
  };
  // With the warning switched off, the single alert expected of each row can only be its error.
  defaults_.set(kDoNotShowOverwriteWarningKey, true);
  for (const Case& c : cases) {
    // Undoes what the previous row arranged, so that each row fails for its own reason alone. It
    // must come before arrange().
    document_->setStandardImageSource(print_);
    settingsMissing_ = jobMissing_ = false;
    prompt_.alerts.clear();
    c.arrange();
    EXPECT_FALSE(processImageAndOverwrite(*document_, links_)) << c.what;
    ASSERT_EQ(prompt_.alerts.size(), 1u) << c.what;
    EXPECT_EQ(prompt_.alerts[0].style, PromptAlert::Style::Critical);
    EXPECT_EQ(prompt_.alerts[0].title, c.title) << c.what;
    EXPECT_EQ(prompt_.alerts[0].message, c.message) << c.what;
    EXPECT_TRUE(jobs_.empty()) << c.what;
    EXPECT_TRUE(closed_.empty()) << c.what;
  }
}

TEST_F(ProcessAndOverwriteTest, AFolderThatMayNotBeChangedIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  // Only the folder loses its write permission. The image file keeps its own, so the refusal has
  // to come from looking at the folder.
  fs::permissions(root_, fs::perms::owner_write, fs::perm_options::remove);
  // Called directly, this step shows no overwrite warning, so the one alert counted below is the
  // refusal.
  EXPECT_FALSE(doProcessImageAndOverwrite(*document_, links_));
  // Restored before the checks, because a fatal one would leave the test with a folder that cannot
  // be cleaned up.
  fs::permissions(root_, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_EQ(prompt_.alerts.size(), 1u);
  EXPECT_EQ(prompt_.alerts[0].title,
            "The image couldn't be saved because you don't have write permission for the "
            "original.");
  EXPECT_TRUE(jobs_.empty());
}

TEST_F(ProcessAndOverwriteTest, AMissingStandardImageIsWrittenAfresh) {
  // An absent image must not be taken for one without write permission: the folder can be written
  // to, so the job is still queued for the same path.
  fs::remove(image_);
  EXPECT_TRUE(doProcessImageAndOverwrite(*document_, links_));
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0]->outputFilePath(), image_.string());
  // The whole rotated image, as it has no crop.
  EXPECT_EQ(jobs_[0]->outputSize(), document_->rotatedImageSize());
}

// Runs the queued jobs on a queue of the program's own services until they are done.
class OverwriteJobRun : public ProcessAndOverwriteTest {
 protected:
  // The base setup has to run first, as the steps below use the image path and the defaults it
  // prepares. The services must be in place before a test calls the command, because that is when
  // the job is made.
  void SetUp() override {
    ProcessAndOverwriteTest::SetUp();
    ASSERT_EQ(app_test::make_program_services(root_ / "icc", program_), "");
    services_ = program_.exportServices;
    defaults_.set(kDoNotShowOverwriteWarningKey, true);
    // Settings for the image are put in both places, beside it and in the settings subfolder. One
    // byte each will do, since the tests look only at whether the files are there.
    test_support::write_file_bytes(image_.string() + ".kwsf", std::vector<uint8_t>{1});
    fs::create_directory(settingsFolder());
    test_support::write_file_bytes(settingsFolder() / (image_.filename().string() + ".qmsf"),
                                   std::vector<uint8_t>{1});
  }
  fs::path settingsFolder() const { return root_ / kSettingsSubfolderName; }
  // The queue lives only for this call, so it has to be waited for before it goes. The main queue
  // is pumped afterwards, so that work handed to it is done before the checks.
  void runJobs() {
    QVJobQueue queue(program_.exportServices->makeBatchProcessor());
    for (const auto& job : jobs_) queue.postJobToQueue(job);
    queue.waitForRunningJob();
    dispatch::MainQueue::shared().pump();
  }
  // Folders and the defaults file are left out, as they are part of the fixture and not of the
  // result. Directory order is unspecified, hence the sort before names are compared.
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_))
      if (entry.is_regular_file() && entry.path() != root_ / "defaults.plist")
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  app_test::ProgramServices program_;
};

TEST_F(OverwriteJobRun, TheDevelopReplacesTheImageAndItsSettings) {
  ASSERT_TRUE(processImageAndOverwrite(*document_, links_));
  runJobs();
  EXPECT_EQ(jobs_[0]->statusRow().statusIsError, false) << jobs_[0]->statusRow().statusText;
  std::string error;
  const auto written = test_support::decode_image_file(image_, &error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(written->bits, 8);
  EXPECT_EQ(written->width, int64_t(document_->rotatedImageSize().width));
  EXPECT_EQ(written->height, int64_t(document_->rotatedImageSize().height));
  // Each sample of the old TIFF was 7, so a different value at the centre shows that the pixels
  // were replaced. The size could not show it, since the old image had the raw's dimensions.
  EXPECT_NE(written->sample(written->width / 2, written->height / 2, 1), 7);
  // The old settings described the old pixels, wherever they were kept; no numbered or
  // temporary file stays.
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"IMG_0001-print.tif", "IMG_0001.dng"}));
  // The settings file goes but its folder remains.
  EXPECT_TRUE(fs::is_empty(settingsFolder()));
}

TEST_F(OverwriteJobRun, AFailedDevelopLeavesTheImageAndItsSettings) {
  const std::vector<uint8_t> before = test_support::read_file_bytes(image_);
  // The command still succeeds, because the raw is intact at this point; the failure belongs to
  // the job.
  ASSERT_TRUE(processImageAndOverwrite(*document_, links_));
  // The raw goes bad between the command and the job.
  test_support::write_file_bytes(raw_, std::vector<uint8_t>(64, 0));
  runJobs();
  EXPECT_TRUE(jobs_[0]->statusRow().statusIsError);
  // The old image must survive byte for byte, which holds only if it is not touched until the
  // develop has succeeded.
  EXPECT_EQ(test_support::read_file_bytes(image_), before);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"IMG_0001-print.tif",
                                                     "IMG_0001-print.tif.kwsf", "IMG_0001.dng"}));
  EXPECT_FALSE(fs::is_empty(settingsFolder()));
}

TEST_F(ProcessAndOverwriteTest, TheRawOpensInThePlaceOfItsStandardImage) {
  const auto window = std::make_shared<test_support::RecordingDocumentWindow>();
  QVDocumentController documents(std::make_shared<RecentDocuments>(defaults_), window, defaults_);
  const StandardImageSource tiff{image_, kStandardImageTIFF, 16, 300, 8, nullptr};
  // The second pass must find the document that the first one opened: there is still one document,
  // and it is selected again.
  for (int pass = 0; pass < 2; ++pass) {  // read, then already open
    ASSERT_TRUE(openRawAtPath(documents, raw_, tiff, {})) << pass;
    ASSERT_EQ(documents.documents().size(), 1u);
    const auto raw = documents.documentForURL(raw_);
    ASSERT_TRUE(raw);
    EXPECT_EQ(window->selected.back(), raw);
    // The record is the one passed in, not one read from the file: it says 16 bits, while the TIFF
    // on disk has 8.
    const StandardImageSource recorded = raw->standardImage();
    EXPECT_EQ(recorded.path, image_);
    EXPECT_EQ(recorded.type, kStandardImageTIFF);
    EXPECT_EQ(recorded.depth, 16u);
    EXPECT_EQ(recorded.dpi, 300u);
    EXPECT_EQ(recorded.tiffCompression, 8u);
    EXPECT_TRUE(raw->supportsOverwrite());
  }
  // Two passes but one addition, so the second pass only selected the document.
  EXPECT_EQ(window->added.size(), 1u);
  // A raw that cannot be opened fails the call, even though its standard image is there.
  EXPECT_FALSE(openRawAtPath(documents, root_ / "missing.dng", tiff, {}));
}

TEST_F(ProcessAndOverwriteTest, WhatCanBeOverwritten) {
  struct Case {
    StandardImageSource source;
    bool supported;
  };
  // A source needs a path, a known type and a depth that can be written: 8 and 16 bits pass, 32
  // does not.
  const Case cases[] = {
      {{image_, kStandardImageTIFF, 8, 0, 1, nullptr}, true},
      {{image_, kStandardImageJPEGXL, 16, 0, 1, nullptr}, true},
      {{image_, kStandardImageTIFF, 32, 0, 1, nullptr}, false},
      {{image_, kStandardImageOther, 8, 0, 1, nullptr}, false},
      {{{}, kStandardImageTIFF, 8, 0, 1, nullptr}, false},
  };
  for (const Case& c : cases) {
    document_->setStandardImageSource(c.source);
    EXPECT_EQ(document_->supportsOverwrite(), c.supported) << c.source.type << " " << c.source.depth;
  }
  // A flat 8 x 8 RGB TIFF of 16 bits with `options`.
  auto write_flat = [](const fs::path& path, const test_support::TiffOptions& options) {
    test_support::write_tiff(
        path,
        test_support::make_sample_image(8, 8, 3, 16, false,
                                        [](uint32_t, uint32_t, uint32_t) { return 9.0; }),
        options);
  };
  // A standard image stands for itself, with the profile it carries.
  const fs::path tagged = root_ / "tagged.tif";
  test_support::TiffOptions options;
  options.x_dpi = options.y_dpi = 200;
  options.icc = test_support::srgb_profile_bytes();
  write_flat(tagged, options);
  const auto standard = QVImageDocument::initWithContentsOfURL(tagged, {});
  ASSERT_TRUE(standard);
  EXPECT_FALSE(standard->isRAW());
  EXPECT_TRUE(standard->supportsOverwrite());
  const StandardImageSource own = standard->standardImage();
  EXPECT_EQ(own.path, tagged);
  EXPECT_EQ(own.type, kStandardImageTIFF);
  EXPECT_EQ(own.depth, 16u);
  EXPECT_EQ(own.dpi, 200u);
  ASSERT_TRUE(own.colorSpace);
  // Compared by content, since the document's profile is a separate object from the bytes written
  // into the file.
  const auto bytes = icc_profile_bytes(own.colorSpace.get());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), options.icc);

  // A grey profile (here on an RGB file) cannot describe the RGB develop that would replace the
  // file: none is kept.
  const fs::path grey = root_ / "grey.tif";
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE greyProfile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  // The profile holds its own copy of the curve, so the curve can be freed at once.
  cmsFreeToneCurve(gamma);
  cmsUInt32Number size = 0;
  // Without a buffer the call only reports the size needed; the second call fills the buffer once
  // it has that size.
  ASSERT_TRUE(cmsSaveProfileToMem(greyProfile, nullptr, &size));
  options.icc.assign(size, 0);
  ASSERT_TRUE(cmsSaveProfileToMem(greyProfile, options.icc.data(), &size));
  cmsCloseProfile(greyProfile);
  // options still has the resolution set for tagged.tif, so the two files differ only in their
  // profile.
  write_flat(grey, options);
  const auto greyDocument = QVImageDocument::initWithContentsOfURL(grey, {});
  ASSERT_TRUE(greyDocument);
  EXPECT_FALSE(greyDocument->standardImage().colorSpace);
}

}  // namespace
