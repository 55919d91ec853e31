// The batch road end to end: the quillmark program run on real files into a temporary folder.
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/batch_settings.h"
#include "color/application_profiles.h"
#include "export/export_formats.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// Status stays -1 when the program did not exit normally, which no expected exit code matches.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, so a missing output fails the text checks
// and does not stop the test.
std::string readAll(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the built program as a child process with its data, settings and resources under one
// temporary root, so neither the user's recipes nor an installed copy of the resources can affect
// a result.
class BatchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    // Anything left by an earlier process with the same id is removed first.
    root_ = fs::temp_directory_path() / ("batch_command_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "out");
    // The program is pointed at this resources folder, so the colour profiles must be there before
    // the first run.
    ASSERT_TRUE(write_application_profiles(root_ / "resources" / "icc"));
  }
  void TearDown() override { fs::remove_all(root_); }

  RunResult run(const std::vector<std::string>& args) {
    // The variables are set for the child alone; the environment of the test process does not
    // change.
    std::string command = "env XDG_DATA_HOME=" + quoted((root_ / "data").string()) +
                          " XDG_CONFIG_HOME=" + quoted((root_ / "config").string()) +
                          " OR_RESOURCES_DIR=" + quoted((root_ / "resources").string()) + " " +
                          quoted(QUILLMARK_PATH);
    for (const std::string& arg : args) command += " " + quoted(arg);
    // Both streams go to fixed files that each run overwrites, so they are read into the result
    // before the next run starts.
    command +=
        " >" + quoted((root_ / "stdout").string()) + " 2>" + quoted((root_ / "stderr").string());
    RunResult result;
    const int raw = std::system(command.c_str());
    // The raw value is a wait status and not an exit code, so it has to be unpacked. An end by a
    // signal leaves no code and gives -1.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readAll(root_ / "stdout");
    result.err = readAll(root_ / "stderr");
    return result;
  }

  fs::path root_;
};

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
  // A file that does not open leaves all fields at zero, which the checks then report as a wrong
  // layout.
  if (!tiff) return layout;
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
  void* icc = nullptr;
  // Without a profile the call does not return 1, and the size is set to zero. The profile data
  // belongs to the open file and is not used after the close.
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &layout.iccBytes, &icc) != 1) layout.iccBytes = 0;
  TIFFClose(tiff);
  return layout;
}

TEST_F(BatchCommandTest, DefaultRecipeWritesA16BitTiffWithItsProfileAndNumbersTheSecond) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  const fs::path out = root_ / "out";
  RunResult first = run({"--batch", "TIFF 16 bits/channel", sample.string(), "--output", out});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  // The progress line gives position and total, the output name and the full path written.
  EXPECT_NE(first.out.find("[1/1] colorchart.tif: done -> " + (out / "colorchart.tif").string()),
            std::string::npos)
      << first.out;
  const TiffLayout layout = readTiff(out / "colorchart.tif");
  EXPECT_EQ(layout.bitsPerSample, 16);
  EXPECT_EQ(layout.samplesPerPixel, 3);
  EXPECT_GT(layout.width, 0u);
  // An ICC profile begins with a 128-byte header, so a larger size means that tags follow it.
  EXPECT_GT(layout.iccBytes, 128u);
  // The application's metadata steps ran: the file carries an XMP packet.
  EXPECT_NE(readAll(out / "colorchart.tif").find("<x:xmpmeta"), std::string::npos);

  // The same command again must not overwrite the first result; the new file gets the suffix _2.
  RunResult second = run({"--batch", "TIFF 16 bits/channel", sample.string(), "--output", out});
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_TRUE(fs::exists(out / "colorchart_2.tif"));
  EXPECT_NE(second.out.find("colorchart_2.tif"), std::string::npos) << second.out;
}

// A file that does not open is named in the File Open Error text, the others still develop,
// and the run fails as a whole.
TEST_F(BatchCommandTest, UnreadableFileIsReportedAndDoesNotStopTheOthers) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  fs::create_directories(root_ / "in");
  fs::copy_file(sample, root_ / "in" / "chart.dng");
  std::ofstream(root_ / "in" / "broken.nef") << "not a raw file";
  // The input is a folder here, so the program has to find both files in it by itself.
  RunResult result = run({"--batch", "TIFF 16 bits/channel", "--output", (root_ / "out").string(),
                          (root_ / "in").string()});
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_NE(result.err.find("File Open Error: Unable to open files:\nbroken.nef\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("chart.tif: done"), std::string::npos) << result.out;
  EXPECT_EQ(readTiff(root_ / "out" / "chart.tif").bitsPerSample, 16);
}

// A saved recipe is found by its name and by its file; the saved recipe replaces the start-up
// default, which then no longer exists.
TEST_F(BatchCommandTest, SavedRecipeByNameOrFile) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  // The variable set above names the same data folder that run() gives the program, so a recipe
  // saved here is one the program can find.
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
  // The run by name already took colorchart.png in this folder, so the run by file gets the next
  // free name.
  EXPECT_TRUE(fs::exists(root_ / "out" / "colorchart_2.png"));
  // The default exists only while the folder holds no recipe, so asking for it now fails before
  // any image is developed.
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
  EXPECT_NE(result.err.find("File Open Error: Unable to open files:\nbroken.dng\n"),
            std::string::npos)
      << result.err;
  for (const char* line : {"Width: 1734\n", "Height: 1154\n", "File Name: colorchart.dng\n",
                           "File Size: 3.7 MB\n", "Make: Canon\n", "Firmware: --\n"})
    EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
  // Counting every line catches a field that is added or lost, and also shows that the broken file
  // prints nothing to standard output.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 25) << result.out;
}

TEST_F(BatchCommandTest, ExitStatusesWithoutWork) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 is for a call without a command option; status 1 is for a batch run that names an
  // unknown recipe or a missing file.
  const std::vector<Case> cases = {
      {{"some.dng"}, 2, "not built yet"},
      {{"--batch", "No Such Recipe", "x.dng"}, 1, "no batch recipe \"No Such Recipe\""},
      {{"--batch", "TIFF 16 bits/channel", (root_ / "missing.dng").string()},
       1,
       "missing.dng: no such file or folder"},
  };
  for (const Case& c : cases) {
    RunResult result = run(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[0];
    // The reason for a failure is expected on standard error, not among the normal output.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
