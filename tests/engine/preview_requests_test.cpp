// A settings change that meets the preparation doing the work it asks for: the preview thread
// is held while it works out the white balance of the settings it read, the change comes, and
// the thread goes on. The change's request outlives the work it came too late for.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/white_balance_modes.h"
#include "tests/engine/processor_fixture.h"
#include "tests/engine/thread_hold.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

// A panel that holds the preview thread at the first white balance it is shown, which the
// preparation reports while it works the balance out, until the test lets it go.
class HeldPanel : public FakePanel {
 public:
  void setWBValues(float, float, float, bool) override { hold.hold(); }
  ThreadHold hold;
};

// A window for the preparation to report to; it says nothing.
class QuietWindow : public ProcessorWindow {
 public:
  void displayCriticalAlertSheet(const std::string&, const std::string&) override {}
};

TEST(PreviewRequests, AWhiteBalanceChangeDuringTheBalancesWorkIsRendered) {
  auto services = std::make_shared<FakeServices>();
  const auto panel = std::make_shared<HeldPanel>();
  services->panel = panel;
  test_support::SyntheticDngOptions options;
  options.neutral = {0.5, 1.0, 0.7};
  test_support::TempFile file(
      test_support::write_synthetic_dng(patch_chart({{128, 128, 128}}), options), ".dng");
  auto document = std::make_shared<FileDocument>(file.path());
  ASSERT_EQ(document->status, 0);

  auto p = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services);
  p->setImageWindowController(std::make_shared<QuietWindow>());
  const QVSettings asShot;
  p->settingsChanged(&asShot);
  p->imageDocumentChanged(document);
  ASSERT_TRUE(panel->hold.waitUntilReached());
  QVSettings custom;
  custom.setWhiteBalanceType(kWhiteBalanceCustom);
  custom.setWBRedMultiplier(3.0f);
  custom.setWBGreenMultiplier(1.0f);
  custom.setWBBlueMultiplier(5.0f);
  p->whiteBalanceChanged(&custom);
  panel->hold.release();

  float red = 0, green = 0, blue = 0;
  p->readBetweenPasses([&] {
    const ProcessingParameters& params = p->parameters();
    red = params.redMultiplier;
    green = params.greenMultiplier;
    blue = params.blueMultiplier;
  });
  EXPECT_FLOAT_EQ(red, 3.0f);
  EXPECT_FLOAT_EQ(green, 1.0f);
  EXPECT_FLOAT_EQ(blue, 5.0f);
  p->killProcessingThread();
}

}  // namespace
}  // namespace engine_test
