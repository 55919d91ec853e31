/*
 * Brings up what batch and info runs need without a window, and ends the XMP toolkit afterwards.
 * The start goes through the application startup, the toolkit if asked for, the global profiles,
 * and then the settings and export services. Both services share one profiles object, so they see
 * the same working and output profiles.
 */
#include "app/launch/headless_start.h"

#include <cstdio>

#include "app/launch/app_startup.h"
#include "color/profiles_list.h"
#include "export/xmp_exporter.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"

namespace {

std::shared_ptr<QVGlobalProfiles> loadGlobalProfiles(foundation::UserDefaults& defaults) {
  QVGlobalProfiles::Hooks hooks;
  hooks.iccResources = foundation::resources_folder() / "icc";
  hooks.loadOutputProfile = [](const std::string& name) {
    return QVProfilesList::sharedProfilesList().loadOutputProfile(name);
  };
  hooks.loadWorkingProfile = [](const std::string& name) {
    return QVProfilesList::sharedProfilesList().loadWorkingProfile(name);
  };
  // Reads the preference at each call through a reference, so `defaults` must live as long as this
  // hook can be called.
  hooks.storedOutputProfileName = [&defaults] {
    return defaults.string_for_key(kHistogramProfileNameKey).value_or("");
  };
  hooks.alert = [](const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  };
  auto profiles = std::make_shared<QVGlobalProfiles>(hooks);

  const auto working =
      static_cast<int32_t>(defaults.integer_for_key(kWorkingProfileTypeKey));
  profiles->setGlobalWorkingProfileByType(working);
  // Types up to 3 are set by number alone; a higher one also needs the stored name. A stored 4
  // therefore runs both setters, a stored 2 just the first.
  if (working > 3)
    profiles->setGlobalWorkingProfileByName(
        defaults.string_for_key(kWorkingProfileNameKey).value_or(""));
  const auto output =
      static_cast<int32_t>(defaults.integer_for_key(kHistogramProfileTypeKey));
  profiles->setGlobalOutputProfileByType(output);
  if (output > 3)
    profiles->setGlobalOutputProfileByName(
        defaults.string_for_key(kHistogramProfileNameKey).value_or(""));
  return profiles;
}

bool startXmpToolkit() {
  // The SDK starts before its file layer, and the first error ends the loop with its code and
  // message printed.
  for (auto start : {&QVXMPExporter::initializeXMP_SDK, &QVXMPExporter::initializeXMP_Files}) {
    if (const auto error = start()) {
      std::fprintf(stderr, "quillmark: the XMP toolkit does not start (%d): %s\n",
                   static_cast<int>(error->code), error->message.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<QVAppExportServices> startHeadlessApplication(XmpToolkitStart xmp) {
  foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
  runApplicationStartup(defaults, foundation::user_data_folder());
  // Comes before anything is installed, so a toolkit that fails to start leaves no services
  // behind.
  if (xmp == XmpToolkitStart::WithApplication && !startXmpToolkit()) return nullptr;
  auto profiles = loadGlobalProfiles(defaults);
  // New settings take their input profile ("Generic RAW") from the profile list.
  SettingsServices::install(
      std::make_shared<QVAppSettingsServices>(QVProfilesList::sharedProfilesList(), profiles));
  auto services =
      std::make_shared<QVAppExportServices>(profiles, imageReadOptionsFromDefaults(defaults));
  ExportServices::install(services);
  return services;
}

// Ends the two layers in the reverse of their starting order.
void stopHeadlessApplication() {
  QVXMPExporter::terminateXMP_Files();
  QVXMPExporter::terminateXMP_SDK();
}
