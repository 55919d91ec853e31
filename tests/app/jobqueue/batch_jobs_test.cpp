/*
 * Drives QVBatchJobCreator from files and recipes to finished jobs without real images. The
 * fixture lays out a temporary folder tree; the creator opens files through FakeServices, which
 * hands out FakeDocuments, and reports through two hooks that collect into posted and alerts.
 * Tests then read those two lists and the services' opened list. Both hooks append, so a test that
 * runs the creator repeatedly has to clear posted between runs. The last test uses the
 * application's own services and a real raw file instead.
 */
#include "app/jobqueue/batch_jobs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/launch/app_services.h"
#include "color/application_profiles.h"
#include "settings/qv_settings.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using Fields = QVBatchSettings::Fields;
using Jobs = std::vector<std::shared_ptr<QVJobQueueItem>>;

// A document of fixed facts, with only its rotation and current settings open to change. It
// reports no image settings of its own, so a job's settings can come only from current.
class FakeDocument : public BatchImageDocument {
 public:
  explicit FakeDocument(fs::path file) : file_(std::move(file)) {}
  const _QVImageInfo* info() const override { return nullptr; }
  std::string getCameraMakeString() const override { return "Maker"; }
  std::string getCameraModelForSettingsString() const override { return "Model"; }
  std::string getCameraModelString() const override { return "Model"; }
  std::optional<double> isoSpeed() const override { return 100; }
  // The expected output sizes in these tests all start from 6000 x 4000.
  QVSize imageSize() const override { return {6000, 4000}; }
  bool rawFlipHorizontal() const override { return false; }
  bool rawFlipVertical() const override { return false; }
  float rawRotationDegrees() const override { return rotation; }
  std::optional<fs::path> fileURL() const override { return file_; }
  bool hasImageSettings() const override { return false; }
  std::shared_ptr<QVSettings> newImageSettings() const override { return nullptr; }
  std::shared_ptr<QVSettings> currentSettings() const override { return current; }
  std::time_t shotDate() const override { return 0; }
  std::time_t modificationDate() const override { return 0; }
  std::time_t creationDate() const override { return 0; }

  float rotation = 0;
  std::shared_ptr<QVSettings> current = std::make_shared<QVSettings>();

 private:
  fs::path file_;
};

// Opens every file whose name does not start with "bad"; an sRGB of its own.
class FakeServices : public ExportServices {
 public:
  FakeServices() : srgb_(icc_profile_create_srgb()) {}
  std::shared_ptr<JobImageDocument> openImageDocument(const fs::path& path) override {
    // Noted before the name is checked, so opened lists every attempt, including those that fail.
    opened.push_back(path.filename().string());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (path.filename().string().rfind("bad", 0) == 0) return nullptr;
    auto doc = std::make_shared<FakeDocument>(path);
    // When next_current is null the document keeps the default settings it was built with.
    // Otherwise every document opened shares the one object the test set.
    if (next_current) doc->current = next_current;
    doc->rotation = next_rotation;
    return doc;
  }
  // The services keep ownership; the pointer lasts as long as they do, and tests compare it by
  // address.
  const IccProfile* sRGB_Profile() override { return srgb_.get(); }
  std::vector<std::string> opened;
  std::shared_ptr<QVSettings> next_current;
  float next_rotation = 0;

 private:
  IccProfileHandle srgb_;
};

// Holds the folder tree, the fake services and the collected results. The hooks capture this
// fixture, so a creator must not outlive the test.
class BatchJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder;
    // anything left there under the same id is cleared first.
    root_ = fs::temp_directory_path() / ("batch_jobs_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "in" / "sub");
    // A folder that counts as a package: the c.dng put inside it must never be opened.
    fs::create_directories(root_ / "in" / "Notes.rtfd");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    // One byte is enough, as the fake services look only at the name. The set holds two good raws,
    // a raw inside the package, a file that is no image, and two images that fail to open.
    for (const char* name : {"in/a.dng", "in/sub/b.cr2", "in/Notes.rtfd/c.dng", "in/x.txt",
                             "in/bad.nef", "in/bad.jpg"})
      std::ofstream(root_ / name) << "x";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::shared_ptr<QVBatchSettings> recipe(const std::string& name, bool enabled = true) {
    std::shared_ptr<QVBatchSettings> r = QVBatchSettings::initWithName(name);
    r->set(&Fields::enabled, enabled);
    // Adds the sequence number to the name, so a.dng becomes a_001.tif.
    r->set(&Fields::renamePart2, "_Sequence Number");
    return r;
  }
  QVBatchJobCreator creator(std::vector<std::shared_ptr<QVBatchSettings>> recipes,
                            bool rawOnly = false) {
    QVBatchJobCreator::Hooks hooks;
    // Appends, so the jobs of several recipes or several runs pile up in the order they were
    // posted.
    hooks.postJobs = [this](const Jobs& jobs) {
      posted.insert(posted.end(), jobs.begin(), jobs.end());
    };
    // Title and text are joined with a bar so that one string can be searched for both.
    hooks.alert = [this](const std::string& title, const std::string& text) {
      alerts.push_back(title + "|" + text);
    };
    hooks.loadRawImagesOnly = rawOnly;
    return QVBatchJobCreator(std::move(recipes), hooks, services_);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& job : posted) out.push_back(job->nameText());
    return out;
  }

  fs::path root_;
  std::shared_ptr<FakeServices> services_ = std::make_shared<FakeServices>();
  Jobs posted;
  std::vector<std::string> alerts;
};

TEST(RotatedSize, QuarterTurnsSwapAndOtherAnglesTakeTheBox) {
  struct Case {
    float degrees;
    QVSize expected;
  };
  // For 2 degrees the box is 6000 x 0.99939 + 4000 x 0.03490 = 6135.9 wide and 4207.0 high. The
  // sign of the angle makes no difference to it.
  const double r = 2.0 * M_PI / 180.0;
  const Case cases[] = {
      {0, {6000, 4000}},
      {90, {4000, 6000}},
      {-90, {4000, 6000}},
      {360, {6000, 4000}},
      {540, {6000, 4000}},  // one wrap only: 180
      {-2, {6000 * std::cos(r) + 4000 * std::sin(r), 6000 * std::sin(r) + 4000 * std::cos(r)}}};
  for (const Case& c : cases) {
    QVSize got = QVBatchJobCreator::getRotatedSize(c.degrees, {6000, 4000});
    EXPECT_NEAR(got.width, c.expected.width, 1e-3) << c.degrees;
    EXPECT_NEAR(got.height, c.expected.height, 1e-3) << c.degrees;
  }
}

TEST_F(BatchJobsTest, FolderWithoutSubfoldersSkipsPackagesAndReportsFailuresPerRecipe) {
  auto first = recipe("One"), second = recipe("Two"), off = recipe("Off", false);
  // The disabled recipe sits between the enabled ones, so skipping it must not stop the one after
  // it.
  creator({first, off, second}).createJobsForFiles({root_ / "in", root_ / "gone.dng"}, false);
  std::vector<std::string> got = names();
  std::sort(got.begin(), got.end());
  // One job from each enabled recipe. Both are number 001 because the sequence starts again for
  // each recipe. b.cr2 is missing, as sub-folders are off.
  EXPECT_EQ(got, (std::vector<std::string>{"a_001.tif", "a_001.tif"}));
  // The failures of both recipes are gathered into a single alert.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("File Open Error|Unable to open files:\n"), std::string::npos);
  // bad.nef and bad.jpg, each once per enabled recipe.
  for (const char* name : {"bad.nef", "bad.jpg"}) {
    size_t count = 0;
    // Searching again from one past the last hit counts every mention of the name.
    for (size_t at = alerts[0].find(name); at != std::string::npos;
         at = alerts[0].find(name, at + 1))
      ++count;
    EXPECT_EQ(count, 2u) << name;
  }
  // c.dng lies in the package, which is not entered.
  EXPECT_EQ(std::count(services_->opened.begin(), services_->opened.end(), "c.dng"), 0);
}

TEST_F(BatchJobsTest, SubfoldersOnAndRawOnlyDropsStandardFailures) {
  auto one = recipe("One");
  creator({one}, true).createJobsForFiles({root_ / "in"}, true);
  std::vector<std::string> got = names();
  std::sort(got.begin(), got.end());
  // a.dng and sub/b.cr2; the package stays closed even with sub-folders on.
  EXPECT_EQ(got.size(), 2u);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("bad.nef"), std::string::npos);
  // With raw files only, a standard image is passed over, so its failure is not reported either.
  EXPECT_EQ(alerts[0].find("bad.jpg"), std::string::npos);
}

// A folder named like an image, or a link to one, gives no job and no alert: its images make jobs
// with sub-folders on, each once however many links lead to them, and none without. Only files
// are taken.
TEST_F(BatchJobsTest, FoldersNamedLikeImagesAreWalkedNeverOpened) {
  const fs::path card = root_ / "card", trip = root_ / "trip";
  fs::create_directories(card / "x.jpg");
  fs::create_directories(trip);
  for (const fs::path& file : {card / "a.dng", card / "x.jpg" / "b.dng", trip / "c.dng"})
    std::ofstream(file) << "x";
  fs::create_directory_symlink(trip, card / "holiday.JPG");
  // This link leads back up to card, so a walk that did not remember the folders it had visited
  // would go round without end.
  fs::create_directory_symlink(card, card / "x.jpg" / "up.tif");
  // A second way into x.jpg; b.dng must still be opened only once.
  fs::create_directory_symlink(card / "x.jpg", card / "y.jpg");
  // Neither is a file: a reader would wait on the pipe for ever, and the link leads nowhere.
  ASSERT_EQ(::mkfifo((card / "pipe.jpg").c_str(), 0600), 0);
  fs::create_symlink(root_ / "gone.dng", card / "broken.dng");
  struct Case {
    bool subfolders;
    std::vector<std::string> opened;
  };
  // The order counts too: a.dng first, then c.dng through the holiday.JPG link, then b.dng from
  // x.jpg.
  const Case cases[] = {{false, {"a.dng"}}, {true, {"a.dng", "c.dng", "b.dng"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subfolders);
    // Both cases share the fixture's lists. alerts is not cleared, because it has to stay empty
    // throughout.
    services_->opened.clear();
    posted.clear();
    creator({recipe("One")}).createJobsForFiles({card}, c.subfolders);
    EXPECT_EQ(services_->opened, c.opened);
    EXPECT_EQ(posted.size(), c.opened.size());
    EXPECT_EQ(alerts, std::vector<std::string>{});
  }
}

TEST_F(BatchJobsTest, NoEnabledRecipeQueuesNothingAndSaysNothing) {
  // The folder holds files that fail to open, yet without an enabled recipe there is no alert
  // about them.
  creator({recipe("Off", false)}).createJobsForFiles({root_ / "in"}, true);
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(BatchJobsTest, JobTakesTheRecipesOutputChoices) {
  auto r = recipe("One");
  r->set(&Fields::saveToOriginalFolder, false);
  r->set(&Fields::saveToFolderPath, (root_ / "out").string());
  // With units 1 the value is taken per centimetre, and the job holds it per inch: 100 x 2.54 =
  // 254.
  r->set(&Fields::exportResolution, 100.0f);
  r->set(&Fields::exportUnits, 1);
  r->set(&Fields::exportEmbedThumbnail, true);
  r->set(&Fields::spotlightTagNames, std::vector<std::string>{"Red"});
  // Has to be set before the jobs are made, because it is copied into each document as it is
  // opened.
  services_->next_rotation = 90;
  // The same file given twice makes two jobs, and the second takes sequence number 002.
  creator({r}).createJobsForFiles({root_ / "in" / "a.dng", root_ / "in" / "a.dng"}, false);
  ASSERT_EQ(posted.size(), 2u);
  const auto& job = *posted[1];
  EXPECT_EQ(job.outputFilePath(), (root_ / "out" / "a_002.tif").string());
  EXPECT_TRUE(job.tiffLittleEndian());
  EXPECT_TRUE(job.embedProfile());
  // Stays off for this TIFF job although the recipe asks for a thumbnail.
  EXPECT_FALSE(job.embedThumbnail());
  EXPECT_FLOAT_EQ(job.resolution(), 254.0f);
  EXPECT_EQ(job.spotlightTagNames(), (std::vector<std::string>{"Red"}));
  // The very profile object the services own, not an equal one.
  EXPECT_EQ(job.outputProfile(), services_->sRGB_Profile());
  // The document's 90 degree rotation swaps 6000 x 4000.
  EXPECT_EQ(job.outputSize(), (QVSize{4000, 6000}));
  ASSERT_TRUE(job.settings());
}

TEST_F(BatchJobsTest, CropIsCutAtTheRotatedEdgeAndStraightenNeedsCustomOrientation) {
  struct Case {
    bool custom;
    QVRect crop;
    bool applyCrop;
    QVSize expected;
  };
  const double r = 2.0 * M_PI / 180.0;
  // The first crop runs past the image, so it keeps 6000 - 5000 by 4000 - 3000, or 1000 x 1000. A
  // crop without width is ignored and the whole image is used. Only the last case has custom
  // orientation, so only there does the -2 degree straightening enlarge the output to its bounding
  // box, about 6135.9 x 4207.0.
  const Case cases[] = {
      {false, {5000, 3000, 2000, 2000}, true, {1000, 1000}},
      {false, {0, 0, 0, 500}, true, {6000, 4000}},
      {true,
       {},
       false,
       {6000 * std::cos(r) + 4000 * std::sin(r), 6000 * std::sin(r) + 4000 * std::cos(r)}},
  };
  for (const Case& c : cases) {
    auto settings = std::make_shared<QVSettings>();
    settings->setRotationAdjustmentDegrees(-2.0f);
    settings->setUseCustomOrientation(c.custom);
    // Without custom orientation this -1 must have no effect: a turn by it would change the size
    // from 6000 x 4000.
    settings->setRotationDegrees(c.custom ? 0.0f : -1.0f);
    settings->setApplyCrop(c.applyCrop);
    settings->setCropRect(c.crop);
    services_->next_current = settings;
    // Needed because the hook appends; otherwise posted[0] would still be the first case's job.
    posted.clear();
    creator({recipe("One")}).createJobsForFiles({root_ / "in" / "a.dng"}, false);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NEAR(posted[0]->outputSize().width, c.expected.width, 1e-2);
    EXPECT_NEAR(posted[0]->outputSize().height, c.expected.height, 1e-2);
    // The job renders with a copy, never the document's own settings.
    EXPECT_NE(posted[0]->settings(), settings);
  }
}

}  // namespace

namespace {

// A real raw file through the application's services: the job's document is an image
// document, named from its file, sized by its record and given the application's sRGB.
TEST(BatchJobsOnRealFiles, ImageDocumentsMakeJobs) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  fs::path root = fs::temp_directory_path() / ("batch_real_" + std::to_string(::getpid()));
  // Clears what an earlier run under the same process id may have left.
  fs::remove_all(root);
  fs::create_directories(root);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  // The profiles are written first, since the hooks below point the services at this folder.
  ASSERT_TRUE(writeApplicationProfiles(root / "icc"));
  QVGlobalProfiles::Hooks profileHooks;
  profileHooks.iccResources = root / "icc";
  auto services = std::make_shared<QVAppExportServices>(
      std::make_shared<QVGlobalProfiles>(profileHooks), ImageReadOptions{});
  std::shared_ptr<QVBatchSettings> recipe = QVBatchSettings::initWithName("Real");
  recipe->set(&QVBatchSettings::Fields::saveToOriginalFolder, false);
  recipe->set(&QVBatchSettings::Fields::saveToFolderPath, (root / "out").string());
  Jobs posted;
  QVBatchJobCreator::Hooks hooks;
  // Replaces rather than appends, which is enough for one file and one recipe.
  hooks.postJobs = [&](const Jobs& jobs) { posted = jobs; };
  QVBatchJobCreator({recipe}, hooks, services).createJobsForFiles({sample}, false);
  ASSERT_EQ(posted.size(), 1u);
  const auto& job = *posted[0];
  ASSERT_TRUE(dynamic_cast<const QVImageDocument*>(job.imageDocument().get()));
  // This recipe sets no sequence number, so the name is the file's own with the new extension.
  EXPECT_EQ(job.outputFilePath(), (root / "out" / "colorchart.tif").string());
  // Only checked to be positive, as the size comes from the sample itself.
  EXPECT_GT(job.outputSize().width, 0);
  EXPECT_EQ(job.outputProfile(), services->sRGB_Profile());
  EXPECT_TRUE(job.settings());
  fs::remove_all(root);
}

}  // namespace
