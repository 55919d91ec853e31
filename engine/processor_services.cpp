#include "engine/processor_services.h"

#include <atomic>

#include "color/dng_camera_color.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

namespace {

std::atomic<std::shared_ptr<ProcessorServices>>& installedServices() {
  static std::atomic<std::shared_ptr<ProcessorServices>> services{
      std::make_shared<ProcessorServices>()};
  return services;
}

}  // namespace

std::shared_ptr<ProcessorServices> ProcessorServices::shared() {
  return installedServices().load();
}

void ProcessorServices::install(std::shared_ptr<ProcessorServices> services) {
  installedServices().store(services ? std::move(services)
                                      : std::make_shared<ProcessorServices>());
}

foundation::UserDefaults& ProcessorServices::userDefaults() {
  return foundation::UserDefaults::standard();
}

foundation::NotificationCenter& ProcessorServices::notificationCenter() {
  return foundation::NotificationCenter::default_center();
}

const IccProfile* ProcessorServices::internalUltraGamutRGB_Profile() { return nullptr; }
IccProfileHandle ProcessorServices::globalOutputProfile() { return nullptr; }
const IccProfile* ProcessorServices::sRGB_Profile() { return nullptr; }
ProcessorSettingsPanel* ProcessorServices::settingsController() { return nullptr; }

bool ProcessorServices::loadWBPreset(int32_t, const std::string&, float*, float*, float*) {
  return false;
}

std::shared_ptr<DngColorSpecModel> ProcessorServices::defaultDNGColorSpecForCamera(
    const std::string& uniqueCameraModel) {
  return QVDNGColorSpec::getDefaultDNGColorSpecForCamera(uniqueCameraModel, false);
}
