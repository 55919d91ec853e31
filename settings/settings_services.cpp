/*
 * Holds the process-wide services behind one atomic pointer and gives the base class its neutral
 * answers. Loaders and builders return null or nullopt, so a record can run on the base with no
 * profile tables, and alerts go to standard error.
 */
#include "settings/settings_services.h"

#include <atomic>
#include <cstdio>

namespace {

// Being local, the pointer is made on first use, so start-up code elsewhere can already call it.
std::atomic<std::shared_ptr<SettingsServices>>& installedServices() {
  static std::atomic<std::shared_ptr<SettingsServices>> services{
      std::make_shared<SettingsServices>()};
  return services;
}

}  // namespace

// The caller gets its own share, so services replaced by install() live until their last user lets
// go.
std::shared_ptr<SettingsServices> SettingsServices::shared() { return installedServices().load(); }

void SettingsServices::install(std::shared_ptr<SettingsServices> services) {
  installedServices().store(services ? std::move(services) : std::make_shared<SettingsServices>());
}

IccProfileHandle SettingsServices::loadInputProfile(std::string_view) { return nullptr; }
IccProfileHandle SettingsServices::loadWorkingProfile(std::string_view) { return nullptr; }
IccProfileHandle SettingsServices::loadOutputProfile(std::string_view) { return nullptr; }
std::optional<std::string> SettingsServices::profileDescription(const IccProfile&) {
  return std::nullopt;
}
const IccProfile* SettingsServices::sRGB_Profile() { return nullptr; }

std::shared_ptr<LensProfileModel> SettingsServices::makeLensProfile(std::span<const uint8_t>) {
  return nullptr;
}

std::shared_ptr<DngCameraProfileModel> SettingsServices::makeDngCameraProfile(
    std::span<const uint8_t>) {
  return nullptr;
}

void SettingsServices::showAlert(const SettingsAlert& alert) {
  std::fprintf(stderr, "%s: %s\n", alert.title.c_str(), alert.message.c_str());
}
