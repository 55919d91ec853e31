// Several images moved to the trash from the image window: each is closed before the window
// chooses the image to show, so that the window never steps onto a file just trashed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QAction>

#include "platform/foundation/property_list.h"
#include "settings/qv_settings.h"
#include "tests/app/kit_raws.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/ui/app/window_application_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::runUntil;
using test_support::settle;

constexpr int kTrashDelete = 0;  // the trash question's first button
constexpr const char* kTrashQuestion =
    "Are you sure you want to move these 3 images to the Trash? Images on servers will be "
    "deleted immediately.";

class TrashSelectedImagesTest : public app_test::WindowApplicationTest {
 protected:
  // Images named `stems` (.dng), each with a settings file beside it.
  std::vector<fs::path> writeImagesWithSettings(const std::vector<std::string>& stems) {
    std::vector<std::string> names;
    for (const std::string& stem : stems) names.push_back(stem + ".dng");
    const auto raws = test_support::write_kit_raws(scratch_.path(), names);
    for (const fs::path& raw : raws) {
      EXPECT_TRUE(foundation::write_property_list(
          settingsFileOf(raw), foundation::PlistValue(QVSettings().settingsDictionary())));
    }
    return raws;
  }
  static fs::path settingsFileOf(const fs::path& image) { return image.string() + ".kwsf"; }
  fs::path trashed(const fs::path& file) const {
    return scratch_ / "data" / "Trash" / "files" / file.filename();
  }
  std::vector<std::string> alertTitles() const {
    std::vector<std::string> titles;
    for (const PromptAlert& alert : prompt_.alerts) titles.push_back(alert.title);
    return titles;
  }
};

// The first three of four images with settings files go to the trash, the current one among
// them: no alert but the question, and the window shows the fourth, whichever of the three was
// current.
TEST_F(TrashSelectedImagesTest, TrashedImagesAreNeverShownOnTheirWayOut) {
  for (const size_t current : {0u, 1u}) {
    SCOPED_TRACE("current image " + std::to_string(current + 1));
    const std::string run = std::to_string(current);
    const auto raws = writeImagesWithSettings({"a" + run, "b" + run, "c" + run, "d" + run});
    launch({raws[0].string(), raws[1].string(), raws[2].string(), raws[3].string()});
    ASSERT_TRUE(runUntil([&] { return cells().size() == 4u && window().isVisible(); }));
    const auto fourth = cellOf(raws[3]);
    clickCell(cellOf(raws[current]));
    ASSERT_TRUE(shows(cellOf(raws[current])));
    for (size_t other = 0; other < 3; ++other)
      if (other != current) clickCell(cellOf(raws[other]), Qt::ControlModifier);
    ASSERT_EQ(window().core().strip().selectedCount(), 3u);
    prompt_.alerts.clear();
    // An alert stays up a while, and the window goes on working under it.
    prompt_.whileUp = [] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      runUntil([&] { return std::chrono::steady_clock::now() > until; });
    };
    prompt_.answers = {kTrashDelete};
    menuItem("File", "Move Selected Images to Trash")->trigger();
    ASSERT_TRUE(shows(fourth));
    settle();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{kTrashQuestion});
    ASSERT_EQ(cells().size(), 1u);
    EXPECT_EQ(cells().front(), fourth);
    for (size_t gone = 0; gone < 3; ++gone) {
      for (const fs::path& file : {raws[gone], settingsFileOf(raws[gone])}) {
        EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_TRUE(fs::exists(trashed(file))) << file;
      }
    }
    EXPECT_TRUE(fs::exists(settingsFileOf(raws[3])));
    app_.reset();
  }
}

}  // namespace
