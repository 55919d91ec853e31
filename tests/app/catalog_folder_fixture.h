#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "settings/settings_services.h"

class RecordedAlerts : public SettingsServices {
 public:
  void showAlert(const SettingsAlert& alert) override { alerts.push_back(alert); }
  std::vector<SettingsAlert> alerts;
};

void write_text(const std::filesystem::path& path, const std::string& text);

// A scratch folder tree with a catalog folder, private data and preference folders, and alerts
// recorded instead of shown; no catalog location is left set afterwards.
class CatalogFolderTest : public ::testing::Test {
 protected:
  explicit CatalogFolderTest(std::string name) : name_(std::move(name)) {}
  void SetUp() override;
  void TearDown() override;

  static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
  static void use_folder(const std::filesystem::path& path);
  static void use_no_catalog();
  std::filesystem::path folder() const { return root_ / "catalog"; }

  std::filesystem::path root_;
  std::shared_ptr<RecordedAlerts> alerts_ = std::make_shared<RecordedAlerts>();
  std::shared_ptr<SettingsServices> previous_;

 private:
  std::string name_;
};
