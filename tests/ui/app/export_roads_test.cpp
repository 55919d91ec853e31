// Every real camera sample, once the window has shown it, develops alike on the three roads that
// export an image: the export panel, the batch window's recipe and the batch command with the
// same recipe.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <QPushButton>

#include "app/base/openable_types.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/ui/app/window_application_fixture.h"
#include "ui/batch/batch_window.h"

namespace {

namespace fs = std::filesystem;
using test_support::runUntil;

constexpr const char* kRecipe = "TIFF 16 bits/channel";
constexpr const char* kScalePercent = "25";  // keeps the written files small
constexpr double kMeanTolerance = 0.01;
// Every sample develops several times over with the sanitizers on; a loaded two-processor
// machine needs minutes for it.
constexpr std::chrono::seconds kAllSamplesLimit{900};

// The mean of every sample, as a fraction of the file's white.
double meanLevel(const test_support::DecodedImage& image) {
  double sum = 0;
  for (const uint16_t sample : image.rgb) sum += sample;
  return sum / double(image.rgb.size()) / double((1 << image.bits) - 1);
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class ExportRoadsTest : public app_test::WindowApplicationTest {
 protected:
  // The program's batch command on `raws` into `out`, in this test's home and with its profiles;
  // the command's output lines go to `log`.
  int runBatchCommand(const std::vector<fs::path>& raws, const fs::path& out, const fs::path& log) {
    std::string command = "env XDG_DATA_HOME=" + quoted((scratch_ / "data").string()) +
                          " XDG_CONFIG_HOME=" + quoted((scratch_ / "config").string()) +
                          " OR_RESOURCES_DIR=" + quoted(scratch_.path().string()) + " " +
                          quoted(QUILLMARK_PATH) + " --batch " + quoted(kRecipe) + " --output " +
                          quoted(out.string());
    for (const fs::path& raw : raws) command += " " + quoted(raw.string());
    command += " >" + quoted(log.string()) + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Files that did not open at launch, named in its alerts.
  bool reported(const fs::path& file) const {
    for (const char* title : {"File Open Error", "Image Processor Error"})
      for (const std::string& message : alertMessages(title))
        if (message.find(file.filename().string()) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ExportRoadsTest, EveryCameraSampleDevelopsAlikeOnEveryRoad) {
  const fs::path samples = test_support::samples_dir() / "camera";
  if (!fs::is_directory(samples)) GTEST_SKIP() << "no camera samples in " << samples;
  const fs::path in = scratch_ / "in", panelOut = scratch_ / "panel", commandOut = scratch_ / "cli";
  for (const fs::path& folder : {in, panelOut, commandOut}) fs::create_directories(folder);
  std::vector<fs::path> raws;
  for (const auto& entry : fs::directory_iterator(samples)) {
    if (!entry.is_regular_file() || !isOpenableFile(entry.path())) continue;
    raws.push_back(in / entry.path().filename());
    fs::copy_file(entry.path(), raws.back());
  }
  std::sort(raws.begin(), raws.end());
  ASSERT_FALSE(raws.empty());

  launch({in.string()});
  // Each file either opens or is named in an alert; those that cannot open are no road's.
  ASSERT_TRUE(runUntil([&] {
    return std::all_of(raws.begin(), raws.end(),
                       [&](const fs::path& raw) { return cellOf(raw) || reported(raw); });
  }, kAllSamplesLimit));
  std::vector<fs::path> opened;
  for (const fs::path& raw : raws) {
    SCOPED_TRACE(raw.filename().string());
    const auto document = cellOf(raw);
    if (!document) continue;
    // Shown first, as a photographer sees it before exporting it.
    clickCell(document);
    ASSERT_TRUE(shows(document));
    exportCurrent(panelOut / (raw.stem().string() + ".tif"), kScalePercent);
    opened.push_back(raw);
  }
  ASSERT_FALSE(opened.empty());

  // The batch window's recipe, scaled as the panel was, for every image shown.
  QVBatchWindowController* batch = app_->batchWindow();
  ASSERT_TRUE(batch);
  QComboBox* scaleTo = batch->popup("scaleToPopup");
  scaleTo->setCurrentIndex(scaleTo->findData(kScaleToPercentage));
  emit scaleTo->activated(scaleTo->currentIndex());
  QLineEdit* percent = batch->field("scalePercentText");
  percent->setText(kScalePercent);
  emit percent->textEdited(percent->text());
  menuItem("Images", "Select All Images")->trigger();
  batch->button("processImageButton")->click();
  const auto written = [&] {
    return queue_->jobCount() == 0 &&
           std::all_of(opened.begin(), opened.end(), [&](const fs::path& raw) {
             return fs::exists(panelOut / (raw.stem().string() + ".tif")) &&
                    fs::exists(in / (raw.stem().string() + ".tif"));
           });
  };
  ASSERT_TRUE(runUntil(written, kAllSamplesLimit));

  // The batch command reads the recipe the window wrote.
  const fs::path log = scratch_ / "command.log";
  ASSERT_EQ(runBatchCommand(opened, commandOut, log), 0) << readText(log);

  for (const fs::path& raw : opened) {
    const std::string name = raw.stem().string() + ".tif";
    SCOPED_TRACE(name);
    std::map<std::string, double> means;
    const std::pair<const char*, fs::path> roads[] = {
        {"export panel", panelOut / name}, {"batch window", in / name}, {"batch command", commandOut / name}};
    for (const auto& [road, file] : roads) {
      std::string error;
      const auto image = test_support::decode_image_file(file, &error);
      ASSERT_TRUE(image) << road << ": " << error;
      means[road] = meanLevel(*image);
    }
    const double reference = means["batch command"];
    ASSERT_GT(reference, 0.0);
    for (const auto& [road, mean] : means)
      EXPECT_NEAR(mean, reference, kMeanTolerance * reference) << road;
  }
}

}  // namespace
