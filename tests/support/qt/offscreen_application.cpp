#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QApplication>

#include "tests/support/qt/leftover_check.h"

namespace {

// Widgets need an application; on Qt's offscreen platform the tests never need a display. Each
// test is checked to leave nothing behind in it.
class OffscreenApplication : public testing::Environment {
 public:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application_ = std::make_unique<QApplication>(argc_, argv_);
    // Appended after the result printer, so that the printer (told of a test's end last)
    // reports the test failed.
    if (!checking_) {
      testing::UnitTest::GetInstance()->listeners().Append(new test_support::LeftoverCheck);
    }
    checking_ = true;
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[12] = "widget-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
  bool checking_ = false;  // the check outlives a repeated run's applications
};

testing::Environment* const application_environment =
    testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace
