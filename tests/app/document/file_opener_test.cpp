/*
 * Runs open requests through a QVFileOpener on files and folder trees made for each test, and
 * checks which documents complete, which settings files load and what the error report says. The
 * opener's hooks record these in the fixture and also pass each completion on to a real document
 * controller, so later requests find documents already open. Many files are plain text under an
 * image name: they fail on purpose, and the report then shows what the opener visited and in which
 * order.
 */
#include "app/document/file_opener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "app/base/openable_types.h"
#include "app/jobqueue/batch_jobs.h"
#include "engine/standard_image_loading.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// A 1 × 1 RGB PNG.
std::string onePixelPng() {
  static constexpr char kPng[] =
      "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0"
      "\x90\x77\x53\xDE\0\0\0\x0CIDAT\x78\x9C\x63\xF8\xCF\xC0\0\0\x03\x01"
      "\x01\0\xC9\xFE\x92\xEF\0\0\0\0IEND\xAE\x42\x60\x82";
  // A hex escape takes in every hex digit that follows it, so a slip in the literal could change
  // its length unnoticed. The 70 are 69 bytes of PNG and the closing null.
  static_assert(sizeof kPng == 70);
  // The length is given because the data holds zero bytes; read as a C string it would end after
  // the 8-byte signature.
  return std::string(kPng, sizeof kPng - 1);
}

class FileOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("file_opener_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Wraps two fixed switches in a callable and hands it to the overload below, which takes the
  // preferences as a function.
  QVFileOpener opener(bool rawOnly = false, bool findRaw = false) {
    return opener([rawOnly, findRaw] {
      QVFileOpener::Preferences preferences;
      preferences.readOptions.loadRawImagesOnly = rawOnly;
      preferences.findAndOpenRawForStandardImages = findRaw;
      return preferences;
    });
  }
  // The hooks keep a pointer to the fixture, so the opener must not outlive the test that made it.
  QVFileOpener opener(std::function<QVFileOpener::Preferences()> preferences) {
    QVFileOpener::Hooks hooks;
    hooks.complete = [this](const QVFileOpener::Completion& completion) {
      completions.push_back(completion);
      // Carries the completion out on the controller after recording it; otherwise a second
      // request for the same file would not find it open.
      completion.completeIn(*documents_);
    };
    hooks.loadSettingsFile = [this](const fs::path& path) { settingsLoads.push_back(path); };
    hooks.displayFileOpenError = [this](const std::string& text) { errors.push_back(text); };
    hooks.preferences = std::move(preferences);
    hooks.placeholderProfile = [this](PlaceholderProfile kind) {
      return kind == PlaceholderProfile::kROMMRGB ? rommProfile_ : adobeProfile_;
    };
    return QVFileOpener(documents_, hooks);
  }
  void touch(const fs::path& relative, const std::string& bytes = "not an image") {
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }

  using Completion = QVFileOpener::Completion;
  // Two profiles told apart by their addresses, for the placeholders' two kinds.
  std::shared_ptr<const IccProfile> adobeProfile_{icc_profile_create_srgb().release(),
                                                  IccProfileDeleter()};
  std::shared_ptr<const IccProfile> rommProfile_{icc_profile_create_srgb().release(),
                                                 IccProfileDeleter()};
  fs::path root_;
  // Made without a recent list or a window: these tests look at the documents and completions
  // alone.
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
  // Builds "bad0.cr2, bad1.cr2" and so on up to bad10.cr2; the separator goes before every name
  // but the first.
  for (int i = 0; i < 11; ++i) names += (i ? ", bad" : "bad") + std::to_string(i) + ".cr2";
  // Text files named as raws: not camera raws at all.
  EXPECT_EQ(errors[0],
            "Unable to open files:\n" + names + ", ....\n\nThese files are not camera raw files.");
}

// The walk of a folder tree gathers every failure into one report.
TEST_F(FileOpenerTest, FifteenFailuresInAFolderTreeGiveOneReportOfElevenNamesAndDots) {
  fs::create_directories(root_ / "sub" / "deeper");
  std::set<std::string> made;
  for (int i = 0; i < 15; ++i) {
    const std::string name = "bad" + std::to_string(i) + ".CR2";
    // Five files go into each of three nested folders. No folder alone has more than eleven
    // failures, so the dots can appear only if the failures are counted together.
    touch(i < 5 ? fs::path(name) : i < 10 ? "sub" / fs::path(name) : "sub/deeper" / fs::path(name));
    made.insert(name);
  }
  opener().openFiles({{root_}, true, false});
  ASSERT_EQ(errors.size(), 1u);
  const std::string head = "Unable to open files:\n";
  const std::string tail = ", ....\n\nThese files are not camera raw files.";
  ASSERT_EQ(errors[0].rfind(head, 0), 0u) << errors[0];
  // Makes sure there is something between head and tail, since the unsigned subtraction for the
  // list below would otherwise wrap around.
  ASSERT_GT(errors[0].size(), head.size() + tail.size());
  ASSERT_EQ(errors[0].substr(errors[0].size() - tail.size()), tail) << errors[0];
  std::stringstream list(
      errors[0].substr(head.size(), errors[0].size() - head.size() - tail.size()));
  std::set<std::string> named;
  // Which eleven names appear is left open here; each must be one of the files made. Splitting at
  // the comma leaves a space in front of all but the first.
  for (std::string name; std::getline(list, name, ',');) {
    if (name.front() == ' ') name.erase(0, 1);
    EXPECT_TRUE(made.count(name)) << name;
    named.insert(name);
  }
  // A set drops repeats, so eleven entries mean eleven different files were named.
  EXPECT_EQ(named.size(), 11u);
  EXPECT_TRUE(completions.empty());
}

// Each paragraph of the one report lists its own kind's first eleven names and ends with "...."
// when it leaves some out, however the two kinds are mixed in the folder.
TEST_F(FileOpenerTest, BothParagraphsListTheirOwnElevenNamesAndSayWhenTheyLeaveSomeOut) {
  // Numbers below ten get a leading zero, so that sorting by name matches counting order: "qt02"
  // comes before "qt10".
  const auto names = [](const std::string& stem, const char* extension, int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
      list.push_back(stem + (i < 10 ? "0" : "") + std::to_string(i) + extension);
    return list;
  };
  const auto firstEleven = [](std::vector<std::string> list, bool dots) {
    if (list.size() > 11) list.resize(11);
    if (dots) list.push_back("....");
    return list;
  };
  struct Case {
    const char* name;
    int unsupported, notRaw;
    const char* notRawStem;  // "a" sorts these first, "z" last, "qt" between the others
  };
  for (const Case& c : {Case{"both over, unsupported first", 13, 13, "z"},
                        Case{"both over, not raw first", 13, 13, "a"},
                        Case{"both over, taking turns", 13, 13, "qt"},
                        Case{"unsupported over, three not raw", 13, 3, "m"},
                        Case{"three unsupported, not raw over", 3, 14, "a"}}) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root_ / c.name;
    fs::create_directories(folder);
    const std::vector<std::string> unsupported = names("qt", ".QTK", c.unsupported);
    // With the stem "qt" both kinds share their names up to the extension, so in name order
    // qt00.CR2 and qt00.QTK take turns.
    const std::vector<std::string> notRaw = names(c.notRawStem, ".CR2", c.notRaw);
    for (const std::string& name : unsupported) touch(fs::path(c.name) / name, "qktk");
    for (const std::string& name : notRaw) touch(fs::path(c.name) / name, "not a raw file");
    errors.clear();
    opener().openFiles({{folder}, false, false});
    // The dots depend on each kind's own count. With 3 unsupported and 14 not raw, the first
    // paragraph lists all three names without dots and the second lists eleven with them.
    EXPECT_EQ(errors, std::vector<std::string>{fileOpenErrorText(
                          firstEleven(unsupported, c.unsupported > 11),
                          firstEleven(notRaw, c.notRaw > 11))});
  }
}

// Files this build has no reader for (standard images it cannot decode, EIP packages without a
// raw) each end in the one File Open Error report that names them, and no document.
TEST_F(FileOpenerTest, FilesWithoutAReaderFailWithTheFileOpenErrorText) {
  // The end record of a zip archive without entries: a 4-byte signature and 18 zero bytes. It is a
  // valid package with nothing in it.
  const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"still.JPG", "\xFF\xD8\xFF\xE0"},
      {"package.EIP", emptyZip},
      {"package.eip", emptyZip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    touch(c.name, c.bytes);
    opener().openFiles({{root_ / c.name}, false, false});
    EXPECT_EQ(errors, std::vector<std::string>{unableToOpenFilesText({c.name})});
    EXPECT_TRUE(completions.empty());
  }
  errors.clear();
  // The counterpart to the cases above: a PNG can be decoded, so the same kind of request
  // completes a document and reports nothing.
  touch("still.png", onePixelPng());
  opener().openFiles({{root_ / "still.png"}, false, false});
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(completions.size(), 1u);
}

// Hand-over lists, placeholders and edited standard images open the raw they came from, which
// records the standard image it stands for; what comes to nothing opens the file itself.
TEST_F(FileOpenerTest, HandOversPlaceholdersAndEditedImagesOpenTheirRaw) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  const std::string png = onePixelPng();
  // Writes a property list naming the raw and the edited image. An empty source leaves its key
  // out, which gives the incomplete list of the "halved" case.
  const auto handOver = [&](const std::string& source, const std::string& destination) {
    std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    if (!source.empty())
      list += "<key>sourceImagePath</key><string>" + (root_ / source).string() + "</string>";
    return list + "<key>destinationImagePath</key><string>" + (root_ / destination).string() +
           "</string></dict></plist>\n";
  };
  // The result is just these two tags as text, not an image. When the raw cannot be found and the
  // opener turns to the file itself, that fails too, and the file's name is reported.
  const auto holder = [&](const std::string& raw, const std::string& depth) {
    return "<originalRawFilePath>" + (raw.empty() ? "" : (root_ / raw).string()) +
           "</originalRawFilePath>\n<outputBitDepth>" + depth + "</outputBitDepth>\n";
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool chartOpen;        // chart.dng is open before the file is
    bool findRaw;          // the preference, on a request from outside
    const char* opened;    // the file whose document completes; null for none
    uint32_t type, depth;  // the standard image recorded (type 0: none)
    const char* recorded;  // its file
    const IccProfile* profile;
    const char* reported;  // the name in the File Open Error; null for none
  };
  // A depth of 16 goes with the ROMM profile, and 8 or an empty depth with the other one; 12 is
  // not accepted. chart_holder.tif names a raw that is not there, yet chart.dng is still found
  // through the holder's own name, while lone.tif has no such match. "chart-edit.png" needs the
  // preference to find its raw, but "chart_OstravelEdit.png" does without it.
  const Case cases[] = {
      {"open.kwee", handOver("chart.dng", "edit.png"), true, false, "chart.dng", kStandardImagePNG,
       8, "edit.png", nullptr, nullptr},
      {"closed.kwee", handOver("chart.dng", "edit.png"), false, false, nullptr, 0, 0, nullptr,
       nullptr, "chart.dng"},
      {"gone.kwee", handOver("chart.dng", "missing.png"), true, false, nullptr, 0, 0, nullptr,
       nullptr, nullptr},
      {"halved.kwee", handOver("", "edit.png"), true, false, nullptr, 0, 0, nullptr, nullptr,
       nullptr},
      {"deep.tif", holder("chart.dng", "16"), false, false, "chart.dng", kStandardImageTIFF, 16,
       "deep.tif", rommProfile_.get(), nullptr},
      {"plain.tif", holder("chart.dng", "8"), false, false, "chart.dng", kStandardImageTIFF, 8,
       "plain.tif", adobeProfile_.get(), nullptr},
      {"still.jpg", holder("chart.dng", ""), false, false, "chart.dng", kStandardImageJPEG, 8,
       "still.jpg", adobeProfile_.get(), nullptr},
      {"other.tiff", holder("chart.dng", "16"), false, false, nullptr, 0, 0, nullptr, nullptr,
       "other.tiff"},
      {"odd.tif", holder("chart.dng", "12"), false, false, nullptr, 0, 0, nullptr, nullptr,
       "odd.tif"},
      {"chart_holder.tif", holder("print.tif", "16"), false, false, "chart.dng", kStandardImageTIFF,
       16, "chart_holder.tif", rommProfile_.get(), nullptr},
      {"lone.tif", holder("print.tif", "16"), false, false, nullptr, 0, 0, nullptr, nullptr,
       "lone.tif"},
      {"blank.tif", holder("", "16"), false, false, nullptr, 0, 0, nullptr, nullptr, "blank.tif"},
      {"chart-edit.png", png, false, true, "chart.dng", kStandardImagePNG, 8, "chart-edit.png",
       nullptr, nullptr},
      {"chart (2).png", png, false, false, "chart (2).png", 0, 0, nullptr, nullptr, nullptr},
      {"chart_OstravelEdit.png", png, false, false, "chart.dng", kStandardImagePNG, 8,
       "chart_OstravelEdit.png", nullptr, nullptr},
      {"[chart.png", png, false, true, "[chart.png", 0, 0, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an empty folder, because raws are also looked up by name and leftovers of an
    // earlier case could change the result.
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::create_symlink(sample, root_ / "chart.dng");
    touch("edit.png", png);
    touch(c.name, c.bytes);
    // A new controller has no open documents, so a chart opened in an earlier case does not count
    // as open in this one.
    documents_ = std::make_shared<QVDocumentController>(nullptr, nullptr,
                                                        foundation::UserDefaults::standard());
    if (c.chartOpen) opener().openFiles({{root_ / "chart.dng"}, false, false});
    // Drops what opening the chart beforehand has recorded, so that the checks see the tested
    // request alone.
    completions.clear();
    errors.clear();
    opener(false, c.findRaw).openFiles({{root_ / c.name}, false, true});
    if (!c.opened) {
      EXPECT_TRUE(completions.empty());
    } else if (completions.size() != 1u) {
      // Reports the wrong count without touching completions[0], and lets the remaining cases run.
      ADD_FAILURE() << completions.size() << " documents completed";
    } else {
      const Completion& done = completions[0];
      EXPECT_EQ(done.document->fileURL(), root_ / c.opened);
      EXPECT_EQ(done.isNew, !c.chartOpen);
      const StandardImageSource recorded = done.document->standardImage();
      if (c.type) {
        EXPECT_EQ(recorded.path, root_ / c.recorded);
        EXPECT_EQ(recorded.type, c.type);
        EXPECT_EQ(recorded.depth, c.depth);
        // A null profile in the table means the color space is not checked, not that it has to be
        // null.
        if (c.profile) {
          EXPECT_EQ(recorded.colorSpace.get(), c.profile);
        }
      }
    }
    const std::vector<std::string> reported =
        c.reported ? std::vector<std::string>{unableToOpenFilesText({c.reported})}
                   : std::vector<std::string>{};
    EXPECT_EQ(errors, reported);
    // A list that names both images is used once.
    if (lowerExtension(c.name) == "kwee") {
      // The file is gone after use even when the images it names could not be opened, as with
      // gone.kwee. halved.kwee lacks one of the two paths and stays.
      EXPECT_EQ(fs::exists(root_ / c.name), std::string(c.name) == "halved.kwee");
    }
  }
}

TEST_F(FileOpenerTest, RawOnlyDropsStandardNamesAndFoldersSkipSettings) {
  touch("a.jpg");
  touch("b.JPG");
  touch("sub/c.nef");
  touch("x.qmsf");
  // The two JPEG names are dropped without an error, and the settings file is passed over because
  // it was found in a folder rather than asked for by name.
  opener(true).openFiles({{root_}, false, false});
  EXPECT_TRUE(errors.empty());  // the raw is in a sub-folder the walk does not enter
  EXPECT_TRUE(settingsLoads.empty());

  opener(true).openFiles({{root_}, true, false});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("c.nef"), std::string::npos);
  EXPECT_EQ(errors[0].find(".jpg"), std::string::npos);

  // Y.KWSF does not exist yet, so this request loads x.qmsf alone; after the touch below, the next
  // request loads the other.
  opener().openFiles({{root_ / "x.qmsf", root_ / "Y.KWSF"}, false, false});
  touch("Y.KWSF");
  opener().openFiles({{root_ / "Y.KWSF"}, false, false});
  EXPECT_EQ(settingsLoads, (std::vector<fs::path>{root_ / "x.qmsf", root_ / "Y.KWSF"}));
}

// The options are the preferences as each request starts: raw-only leaves standard images
// unopened and unreported, except where a request looks for their raws.
TEST_F(FileOpenerTest, EachRequestTakesTheOpenOptionsAsTheyAreThen) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  fs::create_symlink(sample, root_ / "chart.dng");
  for (const char* name : {"first.png", "second.png", "chart-edit.png", "lone.png"})
    touch(name, onePixelPng());
  foundation::UserDefaults defaults(root_ / "defaults.plist");
  // One opener serves the whole test and calls this function for its preferences, so changes to
  // defaults between requests take effect without making a new one.
  QVFileOpener open = opener([&defaults] { return fileOpenerPreferences(defaults); });
  // Gives the path of the first document completed, or an empty path when the request opened
  // nothing.
  const auto opens = [&](const char* name, bool fromOutside) {
    completions.clear();
    open.openFiles({{root_ / name}, false, fromOutside});
    return completions.empty() ? fs::path() : completions[0].document->fileURL().value();
  };
  EXPECT_EQ(opens("first.png", false), root_ / "first.png");
  defaults.set("LoadRawImagesOnly", true);
  EXPECT_EQ(opens("second.png", false), fs::path());
  defaults.set("FindAndOpenRawForStandardImages", true);
  // The preference for finding raws applies to requests from outside; this one is not, so raw-only
  // still drops the image.
  EXPECT_EQ(opens("chart-edit.png", false), fs::path());
  EXPECT_EQ(opens("chart-edit.png", true), root_ / "chart.dng");
  // No raw matches this name, so the image itself opens although raw-only is on.
  EXPECT_EQ(opens("lone.png", true), root_ / "lone.png");
  EXPECT_TRUE(errors.empty());
  // Opening lone.png goes against the raw-only option for that request but leaves the stored
  // preference as it was.
  EXPECT_TRUE(defaults.bool_for_key("LoadRawImagesOnly"));
}

// A folder opens by name, ignoring case, each sub-folder's images right after its place among
// the names, whatever order the file system lists them in.
TEST_F(FileOpenerTest, AFolderOpensInNameOrderDepthFirst) {
  fs::create_directories(root_ / "sub" / "Deeper");
  for (const char* name : {"Z.cr2", "b.cr2", "A.cr2", "sub/a.nef", "sub/Deeper/c.orf", "sub/B.pef"})
    touch(name);
  // None of these files can be opened, so the report doubles as a record of the walk; six names
  // are few enough to be listed in full. "sub" falls between b.cr2 and Z.cr2, and inside it
  // "Deeper" follows B.pef.
  opener().openFiles({{root_}, true, false});
  EXPECT_EQ(errors, std::vector<std::string>{fileOpenErrorText(
                        {}, {"A.cr2", "b.cr2", "a.nef", "B.pef", "c.orf", "Z.cr2"})});
}

// A folder named like an image is a folder: passed over quietly without sub-folders, walked with
// them, as is a link to a folder; a link back up the tree and a second link to a folder already
// walked end there.
TEST_F(FileOpenerTest, FoldersNamedLikeImagesAreWalkedNeverOpened) {
  const fs::path card = root_ / "card";
  fs::create_directories(card / "x.jpg");
  fs::create_directories(root_ / "trip");
  for (const char* name : {"card/a.png", "card/x.jpg/b.png", "trip/c.png"}) touch(name, onePixelPng());
  fs::create_directory_symlink(root_ / "trip", card / "holiday.JPG");
  // Points back to the folder being walked; followed without a check, it would never end.
  fs::create_directory_symlink(card, card / "x.jpg" / "up.tif");
  // A second way into x.jpg. It sorts after the real folder, so b.png has already been opened by
  // then and must not come up again.
  fs::create_directory_symlink(card / "x.jpg", card / "y.jpg");
  struct Case {
    bool subfolders;
    std::vector<fs::path> opened;
  };
  // The image reached through the link keeps the link's path, holiday.JPG/c.png, not the one under
  // "trip".
  const Case cases[] = {
      {false, {card / "a.png"}},
      {true, {card / "a.png", card / "holiday.JPG" / "c.png", card / "x.jpg" / "b.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subfolders);
    completions.clear();
    const QVFileOpener::Outcome outcome = opener().openFiles({{card}, c.subfolders, false});
    std::vector<fs::path> opened;
    for (const Completion& completion : completions)
      opened.push_back(completion.document->fileURL().value());
    EXPECT_EQ(opened, c.opened);
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_TRUE(outcome.emptyFolders.empty());
    // Not cleared between the two cases, since neither may report anything.
    EXPECT_EQ(errors, std::vector<std::string>{});
  }
}

TEST_F(FileOpenerTest, ReopeningAnOpenImageReselectsIt) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  fs::create_symlink(sample, root_ / "sub" / "chart.dng");
  auto open = opener();
  std::thread worker = open.openFilesThreaded({{root_ / "sub" / "chart.dng"}, false, true});
  // The fixture's vectors have no lock, so the worker must finish before the second request or the
  // checks touch them.
  worker.join();
  open.openFiles({{root_ / "sub"}, false, false});
  ASSERT_EQ(completions.size(), 2u);
  // A file asked for by name becomes recent. The same image found again through its folder does
  // not, and its completion carries the document that is already open.
  EXPECT_TRUE(completions[0].isNew && completions[0].first && completions[0].recent);
  EXPECT_FALSE(completions[1].isNew);
  EXPECT_EQ(completions[1].document, completions[0].document);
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
  // One path of each kind: a missing file, a folder holding nothing but a text file, a file that
  // fails to open and a folder with one raw. Each must land in its own part of the outcome, and
  // only the last counts as handed over.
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
  // The cancellation comes before the request and still holds when it starts. bad.cr2 would
  // otherwise be reported, so an empty list shows it was never tried.
  open.cancelFileLoading();
  open.openFiles({{root_ / "bad.cr2"}, false, false});
  EXPECT_TRUE(errors.empty());
}

}  // namespace
