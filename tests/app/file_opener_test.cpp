/*
 * Runs QVFileOpener on files in a temporary folder and records what it reports. opener() builds an
 * opener whose hooks append completed documents, settings loads and error texts to the fixture's
 * vectors, so results add up over several calls within a test. Those openers share registry_,
 * which is how an image that is already open is recognised. Files made by touch() hold plain text,
 * so an image name that is tried ends up in the error text and one that is passed over does not.
 */
#include "app/file_opener.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

class FileOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of one another's folder.
    root_ = fs::temp_directory_path() / ("file_opener_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (fs::temp_directory_path() / "app_tests_config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The hooks capture this, so an opener must not outlive the fixture.
  QVFileOpener opener(bool rawOnly = false) {
    QVFileOpener::Hooks hooks;
    hooks.complete = [this](const std::shared_ptr<QVImageDocument>& doc, bool isNew, bool first,
                            bool recent) {
      completions.push_back({doc, isNew, first, recent});
    };
    hooks.loadSettingsFile = [this](const fs::path& path) { settingsLoads.push_back(path); };
    hooks.displayFileOpenError = [this](const std::string& text) { errors.push_back(text); };
    hooks.loadRawImagesOnly = rawOnly;
    return QVFileOpener(registry_, hooks);
  }
  void touch(const fs::path& relative) { std::ofstream(root_ / relative) << "not an image"; }

  struct Completion {
    std::shared_ptr<QVImageDocument> doc;
    bool isNew, first, recent;
  };
  fs::path root_;
  std::shared_ptr<QVDocumentRegistry> registry_ = std::make_shared<QVDocumentRegistry>();
  std::vector<Completion> completions;
  std::vector<fs::path> settingsLoads;
  std::vector<std::string> errors;
};

TEST_F(FileOpenerTest, FifteenFailuresReportElevenNamesAndDots) {
  std::vector<fs::path> paths;
  for (int i = 0; i < 15; ++i) {
    touch("bad" + std::to_string(i) + ".cr2");
    paths.push_back(root_ / ("bad" + std::to_string(i) + ".cr2"));
  }
  // This sixteenth path lies beyond the eleven names shown, so the expected text is the same
  // whether or not it counts.
  paths.push_back(root_ / "missing.cr2");
  opener().openFiles({paths, false, false});
  ASSERT_EQ(errors.size(), 1u);
  std::string names;
  for (int i = 0; i < 11; ++i) names += (i ? ", bad" : "bad") + std::to_string(i) + ".cr2";
  EXPECT_EQ(errors[0], "Unable to open files:\n" + names +
                           ", ....\n\nThese image formats or camera models may not yet be "
                           "supported.");
}

TEST_F(FileOpenerTest, RawOnlyDropsStandardNamesAndFoldersSkipSettings) {
  touch("a.jpg");
  touch("b.JPG");
  touch("sub/c.nef");
  touch("x.qmsf");
  opener(true).openFiles({{root_}, false, false});
  EXPECT_TRUE(errors.empty());  // the raw is in a sub-folder the walk does not enter
  EXPECT_TRUE(settingsLoads.empty());

  // With the second field true the walk enters sub, and c.nef is tried and fails.
  opener(true).openFiles({{root_}, true, false});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("c.nef"), std::string::npos);
  EXPECT_EQ(errors[0].find(".jpg"), std::string::npos);

  // Y.KWSF does not exist yet, so this call loads x.qmsf alone; the next loads Y.KWSF once it is
  // there.
  opener().openFiles({{root_ / "x.qmsf", root_ / "Y.KWSF"}, false, false});
  touch("Y.KWSF");
  opener().openFiles({{root_ / "Y.KWSF"}, false, false});
  EXPECT_EQ(settingsLoads, (std::vector<fs::path>{root_ / "x.qmsf", root_ / "Y.KWSF"}));
}

TEST_F(FileOpenerTest, ReopeningAnOpenImageReselectsIt) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  fs::create_symlink(sample, root_ / "sub" / "chart.dng");
  auto open = opener();
  std::thread worker = open.openFilesThreaded({{root_ / "sub" / "chart.dng"}, false, true});
  // The hook appends to completions without a lock, so the worker must end before they are read.
  worker.join();
  open.openFiles({{root_ / "sub"}, false, false});
  ASSERT_EQ(completions.size(), 2u);
  EXPECT_TRUE(completions[0].isNew && completions[0].first && completions[0].recent);
  EXPECT_FALSE(completions[1].isNew);
  EXPECT_EQ(completions[1].doc, completions[0].doc);
  EXPECT_FALSE(completions[1].recent);
  EXPECT_EQ(registry_->documents().size(), 1u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(FileOpenerTest, CancelStopsBeforeTheNextFileAndReportsNothing) {
  touch("bad.cr2");
  auto open = opener();
  // The cancel outlasts the start of openFiles; otherwise bad.cr2 would be tried and reported.
  open.cancelFileLoading();
  open.openFiles({{root_ / "bad.cr2"}, false, false});
  EXPECT_TRUE(errors.empty());
}

}  // namespace
