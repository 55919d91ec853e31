#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

// Closes every window, panel, alert and menu still on screen, so that the next test starts with
// none up, and names each one (`QMessageBox "Image Processor Error"`).
std::vector<std::string> closeOpenWindows();

// True when the application was told to quit with no event loop running, as the program's end
// is in a test that pumps by hand: until the application's own loop runs, every dialog's
// exec() returns at once. Takes the quit back.
bool takeBackApplicationQuit();

// What a test leaves in the application is met by the next one: a window or alert becomes its
// `activeModalWidget()` or takes its clicks, a quit ends its dialogs before they show. At the
// end of each test this closes and takes back what is left, failing the test for each.
class LeftoverCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const testing::TestInfo& test) override;
};

}  // namespace test_support
