#pragma once

#include <memory>

#include "app/launch/app_services.h"
#include "settings/settings_services.h"
#include "tests/app/program_profiles.h"
#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace settingspanel_test {

// A pane test over the program's own profiles, with the application's settings services (which
// read profile descriptions and build camera profiles from their bytes) while it runs.
class ProgramProfilesPanelTest : public PanelPaneTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(app_test::make_program_services(root() / "icc", program_), "");
    previousServices_ = SettingsServices::shared();
    SettingsServices::install(
        std::make_shared<QVAppSettingsServices>(*program_.list, program_.profiles));
    PanelPaneTest::SetUp();
  }
  void TearDown() override { SettingsServices::install(previousServices_); }

  app_test::ProgramServices program_;

 private:
  std::shared_ptr<SettingsServices> previousServices_;
};

}  // namespace settingspanel_test
