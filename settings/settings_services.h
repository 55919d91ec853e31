#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/icc/icc_profile.h"
#include "settings/lens_profile_params.h"

// What the settings record needs of the colour, lens and application code: the profile list,
// the application's sRGB profile, lens profiles and DNG camera profiles built from bytes, and a
// way to tell the user about a failure. The record reaches them only through this interface,
// so tests and headless runs give their own.

// A lens-correction profile (an LCP document) as the record asks it questions.
class LensProfileModel {
 public:
  virtual ~LensProfileModel() = default;
  virtual std::string cameraPrettyName() const = 0;
  virtual std::string lensPrettyName() const = 0;
  virtual std::string profileName() const = 0;
  virtual bool hasDistortionParams() const = 0;
  virtual bool hasVignettingParams() const = 0;
  virtual bool getDistortionParamsForFocalLength(double focalLength, double focusDistance,
                                                 _LCP_DistortParams* warpParams) const = 0;
  virtual bool getVignetteParamsForFocalLength(double focalLength, double aperture,
                                               _LCP_VignetteParams* vignetteParams) const = 0;
};

// A DNG camera profile as the record holds it.
class DngCameraProfileModel {
 public:
  virtual ~DngCameraProfileModel() = default;
  virtual std::vector<uint8_t> getCameraProfileAsData() const = 0;
  virtual std::string prettyName() const = 0;
  virtual std::string name() const = 0;
};

// One alert for the user: title, message and the single button.
struct SettingsAlert {
  std::string title;
  std::string message;
  std::string button;
  bool operator==(const SettingsAlert&) const = default;
};

class SettingsServices {
 public:
  virtual ~SettingsServices() = default;

  // The services new records use unless given others; see install().
  static std::shared_ptr<SettingsServices> shared();
  // Replaces the process-wide services (the application does this once at start).
  static void install(std::shared_ptr<SettingsServices> services);

  // The profile list: a profile the caller owns, or null when no table lists the name or the
  // file cannot be opened. This base knows no profiles.
  virtual IccProfileHandle loadInputProfile(std::string_view name);
  virtual IccProfileHandle loadWorkingProfile(std::string_view name);
  virtual IccProfileHandle loadOutputProfile(std::string_view name);
  // The profile's description; nullopt when it has none.
  virtual std::optional<std::string> profileDescription(const IccProfile& profile);
  // The application's sRGB profile, kept by the application (borrowed); null when missing.
  virtual const IccProfile* sRGB_Profile();

  // Objects built from stored bytes; null when the bytes are not readable as one.
  virtual std::shared_ptr<LensProfileModel> makeLensProfile(std::span<const uint8_t> data);
  virtual std::shared_ptr<DngCameraProfileModel> makeDngCameraProfile(
      std::span<const uint8_t> data);

  // Shows (or, headless, prints) an alert; model code never opens a window itself.
  virtual void showAlert(const SettingsAlert& alert);
};
