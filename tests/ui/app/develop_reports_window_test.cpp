// What the window says of a develop that cannot do what the file or its settings ask: a DNG
// whose opcode list fails during the load gets the failure's alert, never the silence of a
// cancel; a DNG without colour matrices under an input profile that reads them says on the
// status bar what it develops with instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "settings/qv_settings.h"
#include "tests/support/qt/drawn_text.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"
#include "tests/ui/app/window_application_fixture.h"

namespace {

namespace fs = std::filesystem;

using app_test::WindowApplicationTest;
using test_support::runUntil;
using test_support::settle;

// A flat mid-grey chart as a kit DNG at `path`.
void writeGreyDng(const fs::path& path, const test_support::SyntheticDngOptions& options) {
  test_support::RgbImage chart;
  chart.width = 96;
  chart.height = 64;
  chart.samples.assign(static_cast<size_t>(chart.width) * chart.height * 3, 128);
  test_support::write_file_bytes(path, test_support::write_synthetic_dng(chart, options));
}

TEST_F(WindowApplicationTest, AnOpcodeListThatFailsDuringTheLoadIsReportedAsAFailure) {
  const fs::path folder = scratch_ / "opcodes";
  fs::create_directories(folder);
  test_support::SyntheticDngOptions options;
  options.opcode_list1 = test_support::refused_opcode_list();
  writeGreyDng(folder / "opcodes.dng", options);
  launch({(folder / "opcodes.dng").string()});
  ASSERT_TRUE(runUntil([&] { return !alertMessages("Image Processor Error").empty(); }));
  settle();
  EXPECT_EQ(
      alertMessages("Image Processor Error"),
      std::vector<std::string>{"Loading of image file failed (Error -9999).\n\"opcodes.dng\": "
                               "a DNG opcode list of the file cannot be applied to its "
                               "image data."});
  // It was the only image.
  EXPECT_TRUE(applicationEnded());
}

TEST_F(WindowApplicationTest, ADngWithoutColourMatricesSaysWhatItDevelopsWithInstead) {
  const fs::path raw = scratch_ / "plain.dng";
  test_support::SyntheticDngOptions options;
  options.without_color_matrix = true;
  writeGreyDng(raw, options);
  QVSettings settings(std::make_shared<QVAppSettingsServices>(*program_.list, program_.profiles));
  settings.setSrcProfileType(17);
  ASSERT_TRUE(settings.saveSettingsToFileAtPath(scratch_ / "plain.dng.kwsf", true));
  launch({raw.string()});
  const std::string notice =
      "plain.dng: the file holds no colour matrix (ColorMatrix1) for the input profile \"DNG "
      "Matrix Color (use DNG file metadata)\"; it develops with \"Generic RAW\" instead";
  EXPECT_TRUE(runUntil([&] {
    return window().statusBar()->currentMessage().toStdString() == notice;
  })) << window().statusBar()->currentMessage().toStdString();
  // As wide as a window on a laptop's screen: the notice shows a good part of itself, an em
  // apart from the bar's texts.
  window().resize(1000, window().height());
  settle();
  // What is drawn, not only what the bar holds: its band alone would hide the notice.
  const auto noticeInk = [&] {
    QStatusBar* bar = window().statusBar();
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return test_support::inkPixels(shot, test_support::areaBeforeVisibleChildren(*bar),
                                   bar->palette().color(QPalette::WindowText),
                                   shot.pixelColor(1, shot.height() - 2));
  };
  EXPECT_GT(noticeInk(), 200);
  // A menu item's status tip passes over the status bar; the notice comes back after it.
  QStatusTipEvent passing{QString()};
  QApplication::sendEvent(&window(), &passing);
  EXPECT_EQ(window().statusBar()->currentMessage().toStdString(), notice);
  EXPECT_GT(noticeInk(), 200);
  EXPECT_TRUE(alertMessages("Image Processor Error").empty());
}

}  // namespace
