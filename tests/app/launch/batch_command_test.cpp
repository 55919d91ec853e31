// The batch road end to end: the quillmark program run on real files into a temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/jobqueue/batch_settings.h"
#include "export/export_formats.h"
#include "platform/foundation/property_list.h"
#include "settings/qv_settings.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

using app_test::readAll;
using app_test::RunResult;

class BatchCommandTest : public app_test::QuillmarkTest {};

// Reads a TIFF's layout and whether it carries an ICC profile.
struct TiffLayout {
  uint16_t bitsPerSample = 0;
  uint16_t samplesPerPixel = 0;
  uint32_t width = 0;
  uint32_t iccBytes = 0;
};

TiffLayout readTiff(const fs::path& file) {
  TiffLayout layout;
  TIFF* tiff = TIFFOpen(file.c_str(), "r");
  if (!tiff) return layout;
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
  void* icc = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &layout.iccBytes, &icc) != 1) layout.iccBytes = 0;
  TIFFClose(tiff);
  return layout;
}

TEST_F(BatchCommandTest, DefaultRecipeWritesA16BitTiffWithItsProfileAndNumbersTheSecond) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  const fs::path out = root_ / "out";
  RunResult first = run({"--batch", "TIFF 16 bits/channel", sample.string(), "--output", out});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("[1/1] colorchart.tif: done -> " + (out / "colorchart.tif").string()),
            std::string::npos)
      << first.out;
  const TiffLayout layout = readTiff(out / "colorchart.tif");
  EXPECT_EQ(layout.bitsPerSample, 16);
  EXPECT_EQ(layout.samplesPerPixel, 3);
  EXPECT_GT(layout.width, 0u);
  EXPECT_GT(layout.iccBytes, 128u);
  // The application's metadata steps ran: the file carries an XMP packet, and the sample's
  // empty date tags give it no capture date.
  const std::string written = readAll(out / "colorchart.tif");
  EXPECT_NE(written.find("<x:xmpmeta"), std::string::npos);
  for (const char* absent : {"CreateDate", "DateTimeOriginal", "DateTimeDigitized", "1970-01-01"})
    EXPECT_EQ(written.find(absent), std::string::npos) << absent;

  RunResult second = run({"--batch", "TIFF 16 bits/channel", sample.string(), "--output", out});
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_TRUE(fs::exists(out / "colorchart_2.tif"));
  EXPECT_NE(second.out.find("colorchart_2.tif"), std::string::npos) << second.out;
}

// A file that does not open is named with the reason, the others still develop, and the run
// fails as a whole.
TEST_F(BatchCommandTest, UnreadableFileIsReportedAndDoesNotStopTheOthers) {
  fs::create_directories(root_ / "in");
  app_test::writeKitDng(root_ / "in" / "chart.dng");
  std::ofstream(root_ / "in" / "broken.nef") << "not a raw file";
  RunResult result = run({"--batch", "TIFF 16 bits/channel", "--output", (root_ / "out").string(),
                          (root_ / "in").string()});
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_NE(result.err.find(
                "broken.nef: skipped: the file is not an image or raw format this program reads\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("chart.tif: done"), std::string::npos) << result.out;
  EXPECT_EQ(readTiff(root_ / "out" / "chart.tif").bitsPerSample, 16);
}

// A saved recipe is found by its name and by its file; the saved recipe replaces the start-up
// default, which then no longer exists.
TEST_F(BatchCommandTest, SavedRecipeByNameOrFile) {
  const std::string sample = (root_ / "colorchart.dng").string();
  app_test::writeKitDng(sample);
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  auto recipe = QVBatchSettings::initWithName("Small PNG");
  ASSERT_TRUE(recipe);
  recipe->setExportDescription("PNG", "png", "image/png", kExportPng);
  ASSERT_TRUE(recipe->saveToDisk());

  RunResult byName = run({"--batch", "Small PNG", "--output", (root_ / "out").string(), sample});
  EXPECT_EQ(byName.status, 0) << byName.out << byName.err;
  EXPECT_TRUE(fs::exists(root_ / "out" / "colorchart.png"));
  RunResult byFile =
      run({"--batch", recipe->filePath().string(), "--output", (root_ / "out").string(), sample});
  EXPECT_EQ(byFile.status, 0) << byFile.out << byFile.err;
  EXPECT_TRUE(fs::exists(root_ / "out" / "colorchart_2.png"));
  RunResult defaultGone = run({"--batch", "TIFF 16 bits/channel", sample});
  EXPECT_EQ(defaultGone.status, 1);
  EXPECT_NE(defaultGone.err.find("no batch recipe \"TIFF 16 bits/channel\""), std::string::npos);
}

// The info fields of a real file, every one on its own "name: value" line; a file that does not
// open is named and fails the run.
TEST_F(BatchCommandTest, InfoPrintsThePanelFields) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  std::ofstream(root_ / "broken.dng") << "not a raw file";
  RunResult result = run({"--info", sample.string(), (root_ / "broken.dng").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(
      result.err.find("broken.dng: the file is not an image or raw format this program reads\n"),
      std::string::npos)
      << result.err;
  // The sample's date tags are empty and it names no lens.
  for (const char* line : {"Width: 1734\n", "Height: 1156\n", "Original Date: --\n",
                           "Digitized Date: --\n", "File Name: colorchart.dng\n",
                           "File Size: 3.7 MB\n", "Make: Canon\n", "Lens: --\n", "Firmware: --\n"})
    EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
  // The panel's thirty fields and the position, which this sample lacks.
  EXPECT_NE(result.out.find("Location: --\n"), std::string::npos) << result.out;
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 31) << result.out;
}

// A kit-made raw with a capture date and a lens: --info shows both and the file's dates, and
// the developed file carries the capture date.
TEST_F(BatchCommandTest, CaptureDateAndLensOfAKitMadeFile) {
  test_support::SyntheticDngOptions options;
  options.date_time_original = "2021:03:04 10:30:07";
  options.lens_model = "Kit 35mm F2";
  const fs::path raw = root_ / "dated.dng";
  app_test::writeKitDng(raw, options);
  const std::time_t modified = 1600000000;
  const timespec times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, raw.c_str(), times, 0), 0);
  std::tm local{};
  ASSERT_TRUE(localtime_r(&modified, &local));
  char fileDate[64];
  std::strftime(fileDate, sizeof fileDate, "%Y-%m-%d %H:%M:%S", &local);

  RunResult info = run({"--info", raw.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const std::string& line :
       {std::string("Original Date: 2021-03-04 10:30:07\n"), std::string("Digitized Date: --\n"),
        std::string("Lens: Kit 35mm F2\n"), "File Created: " + std::string(fileDate) + "\n",
        "File Modified: " + std::string(fileDate) + "\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;

  RunResult batch =
      run({"--batch", "TIFF 16 bits/channel", raw.string(), "--output", (root_ / "out").string()});
  ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
  const std::string written = readAll(root_ / "out" / "dated.tif");
  EXPECT_NE(written.find("2021-03-04T10:30:07"), std::string::npos);
  EXPECT_EQ(written.find("1970-01-01"), std::string::npos);
}

// --info loads the XMP toolkit's library only for a file with XMP to read, here a sidecar's.
TEST_F(BatchCommandTest, InfoLoadsTheXmpToolkitOnlyForAFileWithXmp) {
  const fs::path raw = root_ / "chart.dng";
  app_test::writeKitDng(raw);
  // The dynamic loader's record of every process of a run, one file each.
  const auto runRecordingLoads = [&](const std::string& name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    ::setenv("LD_DEBUG", "files", 1);
    ::setenv("LD_DEBUG_OUTPUT", (folder / "loads").c_str(), 1);
    const RunResult result = run({"--info", raw.string()});
    ::unsetenv("LD_DEBUG");
    ::unsetenv("LD_DEBUG_OUTPUT");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("File Name: chart.dng"), std::string::npos) << result.out;
    std::string loads;
    for (const fs::directory_entry& file : fs::directory_iterator(folder))
      loads += readAll(file.path());
    return loads;
  };
  const std::string plain = runRecordingLoads("plain");
  EXPECT_NE(plain.find("quillmark"), std::string::npos);
  EXPECT_EQ(plain.find("libexempi"), std::string::npos);
  std::ofstream(root_ / "chart.xmp")
      << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/>"
         "</rdf:RDF></x:xmpmeta>";
  EXPECT_NE(runRecordingLoads("sidecar").find("libexempi"), std::string::npos);
}

// Opening files starts the window; --batch and --info never need a display.
TEST_F(BatchCommandTest, WithoutADisplayOnlyTheWindowIsRefused) {
  const RunResult window = runAsUser({"some.dng"});
  EXPECT_EQ(window.status, 2);
  EXPECT_NE(window.err.find("no display to open the image window on"), std::string::npos)
      << window.err;
  const fs::path raw = root_ / "chart.dng";
  app_test::writeKitDng(raw);
  const RunResult info = runAsUser({"--info", raw.string()});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("File Name: chart.dng"), std::string::npos) << info.out;
}

TEST_F(BatchCommandTest, ExitStatusesWithoutWork) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--batch", "No Such Recipe", "x.dng"}, 1, "no batch recipe \"No Such Recipe\""},
      {{"--batch", "TIFF 16 bits/channel", (root_ / "missing.dng").string()},
       1,
       "missing.dng: no such file or folder"},
  };
  for (const Case& c : cases) {
    RunResult result = run(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[0];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// Stages the settings ask for that this build goes without are listed with the image they
// left out of.
TEST_F(BatchCommandTest, SkippedStagesAreListedPerImage) {
  const fs::path raw = root_ / "kit.dng";
  // An opcode list the toolkit refuses (one required opcode of an unknown number): the image
  // develops without it and says so.
  test_support::SyntheticDngOptions options;
  for (const uint32_t word : {1u, 200u, 0x01030000u, 0u, 0u})
    for (int shift = 24; shift >= 0; shift -= 8)
      options.opcode_list3.push_back(static_cast<uint8_t>(word >> shift));
  app_test::writeKitDng(raw, options);
  QVSettings settings;
  settings.setDemosaicType(500);
  settings.setSharpenType(2);
  settings.setNoiseReductionType(1);
  settings.setNoiseReductionLuminance(20);
  settings.setDistortionEnabled(true);
  settings.setDistortionAmount(10);
  ASSERT_TRUE(settings.saveSettingsToFileAtPath(root_ / "kit.dng.kwsf", true));
  RunResult result =
      run({"--batch", "TIFF 16 bits/channel", raw.string(), "--output", (root_ / "out").string()});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const size_t line = result.out.find("[1/1] kit.tif: done -> ");
  ASSERT_NE(line, std::string::npos) << result.out;
  const std::string done = result.out.substr(line, result.out.find('\n', line) - line);
  const size_t skipped = done.find(" (skipped: ");
  ASSERT_NE(skipped, std::string::npos) << done;
  EXPECT_NE(done.find("DNG opcode list 3", skipped), std::string::npos) << done;
  // The stages asked for are built: they run and are not listed.
  for (const char* stage : {"noise reduction", "sharpening", "lens corrections"})
    EXPECT_EQ(done.find(stage, skipped), std::string::npos) << stage << ": " << done;
}

// A settings file beside the image that cannot be used is named on stderr with the reason; the
// image still develops.
TEST_F(BatchCommandTest, ASettingsFileWithoutItsNameIsNamedWithTheReason) {
  const fs::path raw = root_ / "kit.dng";
  app_test::writeKitDng(raw, {});
  foundation::PlistDictionary dictionary = QVSettings().settingsDictionary();
  ASSERT_EQ(dictionary.erase("name"), 1u);
  const fs::path sidecar = root_ / "kit.dng.kwsf";
  ASSERT_TRUE(foundation::write_property_list(sidecar, foundation::PlistValue(dictionary)));
  const RunResult result =
      run({"--batch", "TIFF 16 bits/channel", raw.string(), "--output", (root_ / "out").string()});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "quillmark: " + raw.string() + ": The settings file \"" + sidecar.string() +
                            "\" could not be used: its required \"name\" key is missing.\n");
  EXPECT_TRUE(fs::exists(root_ / "out" / "kit.tif"));
}

// With default settings every stage a DNG's render asks for is built: nothing is listed.
TEST_F(BatchCommandTest, DefaultSettingsSkipNothingForADng) {
  const fs::path raw = root_ / "kit.dng";
  app_test::writeKitDng(raw);
  RunResult result =
      run({"--batch", "TIFF 16 bits/channel", raw.string(), "--output", (root_ / "out").string()});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[1/1] kit.tif: done -> "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("skipped"), std::string::npos) << result.out;
}

// A file named on the command line that the batch passes over is named with the reason, and
// the run fails; the other files still develop.
TEST_F(BatchCommandTest, NamedFilesTheBatchPassesOverAreReported) {
  app_test::writeKitDng(root_ / "good.dng");
  app_test::writeKitDng(root_ / "raw.exif");
  std::ofstream(root_ / "notes") << "a note";
  std::ofstream(root_ / "broken.nef") << "not a raw file";
  const std::string out = (root_ / "out").string();

  RunResult alone = run({"--batch", "TIFF 16 bits/channel", (root_ / "raw.exif").string(),
                         "--output", out});
  EXPECT_EQ(alone.status, 1) << alone.out << alone.err;
  EXPECT_NE(alone.err.find("raw.exif: skipped: \".exif\" is not a raw or image type"),
            std::string::npos)
      << alone.err;
  EXPECT_TRUE(fs::is_empty(out));

  RunResult mixed = run({"--batch", "TIFF 16 bits/channel", (root_ / "good.dng").string(),
                         (root_ / "notes").string(), (root_ / "broken.nef").string(), "--output",
                         out});
  EXPECT_EQ(mixed.status, 1) << mixed.out << mixed.err;
  for (const char* message : {"notes: skipped: no extension tells its type",
                              "broken.nef: skipped: the file is not an image or raw format this program reads"})
    EXPECT_NE(mixed.err.find(message), std::string::npos) << message << "\n" << mixed.err;
  EXPECT_NE(mixed.out.find("good.tif: done"), std::string::npos) << mixed.out;
  EXPECT_TRUE(fs::exists(root_ / "out" / "good.tif"));
}

// A folder in which nothing can be developed names each file it passed over and why, or says it
// holds no image files, and the run fails. Where the others develop, only the QuickTake files,
// raws no loader reads, are named (and fail the run); other kinds pass quietly.
TEST_F(BatchCommandTest, AFolderWithNothingToDevelopNamesWhatItSkipped) {
  const std::string out = (root_ / "out").string();
  const auto lines = [](const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  const fs::path quicktakes = root_ / "quicktakes";
  fs::create_directories(quicktakes / "more");
  std::vector<fs::path> qtk;
  for (const char* name : {"a.qtk", "b.QTK", "c.qtk", "d.qtk", "e.qtk", "more/f.qtk"}) {
    qtk.push_back(quicktakes / name);
    std::ofstream(qtk.back()) << "qktk";
  }
  RunResult taken = run({"--batch", "TIFF 16 bits/channel", quicktakes.string(), "--output", out});
  EXPECT_EQ(taken.status, 1) << taken.out << taken.err;
  EXPECT_EQ(lines(taken.err), qtk.size()) << taken.err;
  for (const fs::path& file : qtk)
    EXPECT_NE(taken.err.find("quillmark: " + file.string() +
                             ": skipped: QuickTake files are not read by this program\n"),
              std::string::npos)
        << file << "\n"
        << taken.err;

  const fs::path notes = root_ / "notes";
  fs::create_directories(notes);
  std::ofstream(notes / "list.txt") << "a note";
  RunResult noted = run({"--batch", "TIFF 16 bits/channel", notes.string() + "/", "--output", out});
  EXPECT_EQ(noted.status, 1) << noted.out << noted.err;
  EXPECT_EQ(noted.err, "quillmark: " + (notes / "list.txt").string() +
                           ": skipped: \".txt\" is not a raw or image type the batch opens\n");

  const fs::path empty = root_ / "empty";
  fs::create_directories(empty);
  RunResult nothing = run({"--batch", "TIFF 16 bits/channel", empty.string(), "--output", out});
  EXPECT_EQ(nothing.status, 1) << nothing.out << nothing.err;
  EXPECT_EQ(nothing.err, "quillmark: " + empty.string() + ": no image files in this folder\n");
  EXPECT_TRUE(fs::is_empty(out));

  const fs::path mixed = root_ / "mixed";
  fs::create_directories(mixed);
  app_test::writeKitDng(mixed / "good.dng");
  std::ofstream(mixed / "list.txt") << "a note";
  std::ofstream(mixed / "g.qtk") << "qktk";
  RunResult some = run({"--batch", "TIFF 16 bits/channel", mixed.string(), "--output", out});
  EXPECT_EQ(some.status, 1) << some.out << some.err;
  EXPECT_EQ(some.err, "quillmark: " + (mixed / "g.qtk").string() +
                          ": skipped: QuickTake files are not read by this program\n");
  EXPECT_NE(some.out.find("good.tif: done"), std::string::npos) << some.out;
}

// A folder inside named like an image, or a link to a folder, is walked as a folder: its images
// develop, the run succeeds and nothing is named as skipped.
TEST_F(BatchCommandTest, AFolderNamedLikeAnImageIsWalkedNotSkipped) {
  const fs::path card = root_ / "card", trip = root_ / "trip";
  fs::create_directories(card / "dir.jpg");
  fs::create_directories(trip);
  app_test::writeKitDng(card / "dir.jpg" / "inside.dng");
  app_test::writeKitDng(trip / "linked.dng");
  fs::create_directory_symlink(trip, card / "holiday.jpg");
  fs::create_directory_symlink(card, card / "dir.jpg" / "up.tif");
  const fs::path out = root_ / "out";
  RunResult result = run({"--batch", "TIFF 16 bits/channel", card.string(), "--output", out});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(fs::exists(out / "inside.tif"));
  EXPECT_TRUE(fs::exists(out / "linked.tif"));
}

// Started from its build folder with nothing set, the program finds the build's own resources:
// its profiles load and the output carries the recipe's profile.
TEST_F(BatchCommandTest, TheBuiltProgramFindsItsResourcesWithoutTheEnvironment) {
  const fs::path raw = root_ / "kit.dng";
  app_test::writeKitDng(raw);
  RunResult result = runAsUser(
      {"--batch", "TIFF 16 bits/channel", raw.string(), "--output", (root_ / "out").string()});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err.find("Profile Loading Failed"), std::string::npos) << result.err;
  EXPECT_GT(readTiff(root_ / "out" / "kit.tif").iccBytes, 128u);
}

}  // namespace
