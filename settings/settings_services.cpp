#include "settings/settings_services.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& services_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<SettingsServices>& installed_services() {
  static std::shared_ptr<SettingsServices> services = std::make_shared<SettingsServices>();
  return services;
}

}  // namespace

std::shared_ptr<SettingsServices> SettingsServices::shared() {
  std::lock_guard lock(services_mutex());
  return installed_services();
}

void SettingsServices::install(std::shared_ptr<SettingsServices> services) {
  if (!services) services = std::make_shared<SettingsServices>();
  std::lock_guard lock(services_mutex());
  installed_services() = std::move(services);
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
