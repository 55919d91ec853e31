/*
 * Answers the panel's profile requests by forwarding them: names and loading by name go to the
 * catalogue, colour spaces to the application's global profiles. The catalogue is held by
 * reference and must outlive this object, while the global profiles are kept alive by shared
 * ownership.
 */
#include "app/settingspanel/panel_profiles.h"

#include "app/base/global_profiles.h"
#include "color/profiles_list.h"

std::vector<std::string> AppPanelProfiles::inputProfileNames() const {
  return list_.inputProfilesNameList();
}

std::vector<std::string> AppPanelProfiles::ownOutputProfileNames() const {
  return list_.defaultOutputProfilesNameList();
}

std::vector<std::string> AppPanelProfiles::displayProfileNames() const {
  return list_.displayProfilesNameList();
}

IccProfileHandle AppPanelProfiles::loadInputProfile(const std::string& name) {
  return list_.loadInputProfile(name);
}

IccProfileHandle AppPanelProfiles::loadWorkingProfile(const std::string& name) {
  return list_.loadWorkingProfile(name);
}

const IccProfile* AppPanelProfiles::standardProfile(StandardColorSpace space) {
  switch (space) {
    case StandardColorSpace::SRGB:
      return profiles_->sRGB_Profile();
    case StandardColorSpace::AdobeRGB:
      return profiles_->adobeRGB_Profile();
    case StandardColorSpace::ProPhotoRGB:
      return profiles_->proPhotoRGB_Profile();
    case StandardColorSpace::DisplayP3:
      return profiles_->displayP3_Profile();
    case StandardColorSpace::Rec2020:
      // Leaves the switch for the final return, which gives the function a result on every path;
      // having no default lets compilers warn about an unhandled enumerator.
      break;
  }
  return profiles_->rec2020_Profile();
}

IccProfileHandle AppPanelProfiles::globalOutputProfile() {
  return profiles_->globalOutputProfile();
}
