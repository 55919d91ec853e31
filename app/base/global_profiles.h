#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/icc/icc_profile.h"

// The process-wide colour profiles: the standard RGB spaces among the resources, Rec. 2020,
// the two internal wide-gamut profiles, and the global output and working profiles chosen
// by kind (1 sRGB, 2 Adobe RGB, 3 ProPhoto, 4 Melissa RGB, others a named profile).
// Profiles are made on first request and kept; accessors hand out borrowed pointers, but for
// the global output and working profiles, which a choice of another kind replaces from any
// thread: those are handed out retained, under the lock that guards them and their kinds.
class QVGlobalProfiles {
 public:
  static constexpr const char* kInternalRGBName = "Ostravel Internal RGB (ACES with sRGB TRC)";

  struct Hooks {
    std::filesystem::path iccResources;  // holds "BasicProfiles" and "OutputProfiles"
    std::function<IccProfileHandle(const std::string&)> loadOutputProfile;
    std::function<IccProfileHandle(const std::string&)> loadWorkingProfile;
    std::function<std::string()> storedOutputProfileName;  // the histogram panel's preference
    std::function<void(const std::string& title, const std::string& text)> alert;
  };

  explicit QVGlobalProfiles(Hooks hooks);

  const IccProfile* sRGB_Profile();
  const IccProfile* displayP3_Profile();
  const IccProfile* adobeRGB_Profile();
  const IccProfile* proPhotoRGB_Profile();
  const IccProfile* rec2020_Profile();
  const IccProfile* melissaRGB_Profile();
  const IccProfile* internalUltraGamutRGB_Profile();
  const IccProfile* internalUltraGamutRGB_sRGB_TRC_Profile();

  IccProfileHandle globalOutputProfile();
  int32_t globalOutputProfileType() const;
  int setGlobalOutputProfileByType(int32_t type);
  int setGlobalOutputProfileByName(const std::string& name);

  IccProfileHandle globalWorkingProfile();
  int32_t globalWorkingProfileType() const;
  int setGlobalWorkingProfileByType(int32_t type);
  int setGlobalWorkingProfileByName(const std::string& name);

 private:
  const IccProfile* cached(IccProfileHandle& slot, const std::function<IccProfileHandle()>& make,
                           const char* failure);
  const IccProfile* resource(IccProfileHandle& slot, const char* folder, const char* name,
                             const char* failure);
  const IccProfile* standardForType(int32_t type);

  Hooks hooks_;
  mutable std::recursive_mutex mutex_;  // first use may come from processing threads
  IccProfileHandle srgb_, displayP3_, adobe_, proPhoto_, rec2020_, melissa_, ultra_, ultraSrgb_;
  int32_t outputType_ = 100;
  int32_t workingType_ = 0;
  IccProfileHandle output_, working_;
};
