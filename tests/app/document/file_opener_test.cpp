#include "app/document/file_opener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "app/jobqueue/batch_jobs.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

class FileOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("file_opener_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  QVFileOpener opener(bool rawOnly = false, bool findRaw = false) {
    QVFileOpener::Hooks hooks;
    hooks.complete = [this](const std::shared_ptr<QVImageDocument>& doc, bool isNew, bool first,
                            bool recent) {
      completions.push_back({doc, isNew, first, recent});
      documents_->completeLoading(doc, isNew, first, recent);
    };
    hooks.loadSettingsFile = [this](const fs::path& path) { settingsLoads.push_back(path); };
    hooks.displayFileOpenError = [this](const std::string& text) { errors.push_back(text); };
    hooks.loadRawImagesOnly = rawOnly;
    hooks.findAndOpenRawForStandardImages = findRaw;
    return QVFileOpener(documents_, hooks);
  }
  void touch(const fs::path& relative, const std::string& bytes = "not an image") {
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }

  struct Completion {
    std::shared_ptr<QVImageDocument> doc;
    bool isNew, first, recent;
  };
  fs::path root_;
  std::shared_ptr<QVDocumentController> documents_ = std::make_shared<QVDocumentController>(
      nullptr, nullptr, foundation::UserDefaults::standard());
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
  paths.push_back(root_ / "missing.cr2");
  opener().openFiles({paths, false, false});
  ASSERT_EQ(errors.size(), 1u);
  std::string names;
  for (int i = 0; i < 11; ++i) names += (i ? ", bad" : "bad") + std::to_string(i) + ".cr2";
  EXPECT_EQ(errors[0], "Unable to open files:\n" + names +
                           ", ....\n\nThese image formats or camera models may not yet be "
                           "supported.");
}

// The walk of a folder tree gathers every failure into one report.
TEST_F(FileOpenerTest, FifteenFailuresInAFolderTreeGiveOneReportOfElevenNamesAndDots) {
  fs::create_directories(root_ / "sub" / "deeper");
  std::set<std::string> made;
  for (int i = 0; i < 15; ++i) {
    const std::string name = "bad" + std::to_string(i) + ".CR2";
    touch(i < 5 ? fs::path(name) : i < 10 ? "sub" / fs::path(name) : "sub/deeper" / fs::path(name));
    made.insert(name);
  }
  opener().openFiles({{root_}, true, false});
  ASSERT_EQ(errors.size(), 1u);
  const std::string head = "Unable to open files:\n";
  const std::string tail =
      ", ....\n\nThese image formats or camera models may not yet be supported.";
  ASSERT_EQ(errors[0].rfind(head, 0), 0u) << errors[0];
  ASSERT_GT(errors[0].size(), head.size() + tail.size());
  ASSERT_EQ(errors[0].substr(errors[0].size() - tail.size()), tail) << errors[0];
  std::stringstream list(
      errors[0].substr(head.size(), errors[0].size() - head.size() - tail.size()));
  std::set<std::string> named;
  for (std::string name; std::getline(list, name, ',');) {
    if (name.front() == ' ') name.erase(0, 1);
    EXPECT_TRUE(made.count(name)) << name;
    named.insert(name);
  }
  EXPECT_EQ(named.size(), 11u);
  EXPECT_TRUE(completions.empty());
}

// Files this build has no reader for yet (standard images, EIP packages, edit hand-overs,
// placeholders, and standard images whose raw would be searched for) each end in the one
// File Open Error report that names them, and no document.
TEST_F(FileOpenerTest, FilesWithoutAReaderFailWithTheFileOpenErrorText) {
  // A 1 × 1 RGB PNG.
  static constexpr char kPng[] =
      "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0"
      "\x90\x77\x53\xDE\0\0\0\x0CIDAT\x78\x9C\x63\xF8\xCF\xC0\0\0\x03\x01"
      "\x01\0\xC9\xFE\x92\xEF\0\0\0\0IEND\xAE\x42\x60\x82";
  static_assert(sizeof kPng == 70);
  const std::string png(kPng, sizeof kPng - 1);
  const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  touch("original.CR2");
  touch("edited.tif", png);
  const std::string handOver =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>sourceImagePath</key><string>" +
      (root_ / "original.CR2").string() + "</string><key>destinationImagePath</key><string>" +
      (root_ / "edited.tif").string() + "</string></dict></plist>\n";
  const std::string placeholder = "<originalRawFilePath>" + (root_ / "original.CR2").string() +
                                  "</originalRawFilePath>\n<outputBitDepth>16</outputBitDepth>\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool fromOutside, findRaw;
  };
  const Case cases[] = {
      {"still.JPG", "\xFF\xD8\xFF\xE0", false, false},
      {"package.EIP", emptyZip, false, false},
      {"package.eip", emptyZip, false, false},
      {"handover.kwee", handOver, false, false},
      {"holder.tif", placeholder, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    touch(c.name, c.bytes);
    opener(false, c.findRaw).openFiles({{root_ / c.name}, false, c.fromOutside});
    EXPECT_EQ(errors, std::vector<std::string>{unableToOpenFilesText({c.name})});
    EXPECT_TRUE(completions.empty());
  }
  // A real image opens, whatever its name says: by itself, after a failed hand-over, and when
  // the raw search by preference finds no raw that opens beside it.
  const Case images[] = {
      {"still.png", png, false, false},
      {"original_OstravelEdit.tif", png, false, false},
      {"original.png", png, true, true},
  };
  for (const Case& c : images) {
    SCOPED_TRACE(c.name);
    errors.clear();
    completions.clear();
    touch(c.name, c.bytes);
    opener(false, c.findRaw).openFiles({{root_ / c.name}, false, c.fromOutside});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(completions.size(), 1u);
  }
}

TEST_F(FileOpenerTest, RawOnlyDropsStandardNamesAndFoldersSkipSettings) {
  touch("a.jpg");
  touch("b.JPG");
  touch("sub/c.nef");
  touch("x.qmsf");
  opener(true).openFiles({{root_}, false, false});
  EXPECT_TRUE(errors.empty());  // the raw is in a sub-folder the walk does not enter
  EXPECT_TRUE(settingsLoads.empty());

  opener(true).openFiles({{root_}, true, false});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("c.nef"), std::string::npos);
  EXPECT_EQ(errors[0].find(".jpg"), std::string::npos);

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
  worker.join();
  open.openFiles({{root_ / "sub"}, false, false});
  ASSERT_EQ(completions.size(), 2u);
  EXPECT_TRUE(completions[0].isNew && completions[0].first && completions[0].recent);
  EXPECT_FALSE(completions[1].isNew);
  EXPECT_EQ(completions[1].doc, completions[0].doc);
  EXPECT_FALSE(completions[1].recent);
  EXPECT_EQ(documents_->documents().size(), 1u);
  EXPECT_TRUE(errors.empty());
}

// What a request found, for a launch that has to say why nothing opened.
TEST_F(FileOpenerTest, TheOutcomeCountsTheImagesAndNamesWhatGaveNone) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  fs::create_symlink(sample, root_ / "sub" / "chart.dng");
  fs::create_directories(root_ / "empty");
  touch("empty/notes.txt");
  touch("bad.cr2");
  const QVFileOpener::Outcome outcome = opener().openFiles(
      {{root_ / "missing.dng", root_ / "empty", root_ / "bad.cr2", root_ / "sub"}, false, false});
  EXPECT_EQ(outcome.handedOver, 1u);
  EXPECT_EQ(outcome.missing, std::vector<fs::path>{root_ / "missing.dng"});
  EXPECT_EQ(outcome.emptyFolders, std::vector<fs::path>{root_ / "empty"});
  EXPECT_EQ(outcome.failed, std::vector<std::string>{"bad.cr2"});
}

TEST_F(FileOpenerTest, CancelStopsBeforeTheNextFileAndReportsNothing) {
  touch("bad.cr2");
  auto open = opener();
  open.cancelFileLoading();
  open.openFiles({{root_ / "bad.cr2"}, false, false});
  EXPECT_TRUE(errors.empty());
}

}  // namespace
