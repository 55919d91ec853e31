/*
 * Builds a scratch tree named after the test and the process, points the XDG folders and the
 * shared settings services at test-owned replacements, and undoes the services and the tree
 * afterwards. The static helpers steer the catalog through two keys in the standard defaults,
 * which outlive a single test.
 */
#include "tests/app/catalog_folder_fixture.h"

#include "app/document/image_settings_catalog.h"
#include "tests/support/test_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void CatalogFolderTest::SetUp() {
  root_ = fs::temp_directory_path() / (name_ + "_" + std::to_string(::getpid()));
  fs::remove_all(root_);
  fs::create_directories(folder());
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
  // Fetched before install() replaces it, so that TearDown can put the same services back.
  previous_ = SettingsServices::shared();
  SettingsServices::install(alerts_);
}

void CatalogFolderTest::TearDown() {
  // Comes before the catalog is told of the change, so the location is already unset when it
  // reacts.
  use_no_catalog();
  // The shared catalog lets go of this test's file; the next test's tree must not receive it.
  QVImageSettingsCatalog::sharedImageSettingsCatalog().preferenceOptionsChanged();
  SettingsServices::install(previous_);
  fs::remove_all(root_);
}

void CatalogFolderTest::use_folder(const fs::path& path) {
  defaults().set("ImageSettingsLocationV3", 3);
  defaults().set("ImageSettingsFolder", path.string());
}

void CatalogFolderTest::use_no_catalog() {
  defaults().set("ImageSettingsLocationV3", 0);
  defaults().remove("ImageSettingsFolder");
}
