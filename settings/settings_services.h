#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/icc/icc_profile.h"
#include "settings/lens_profile_params.h"
#include "settings/profile_render_status.h"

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

// What a camera-profile render takes besides the pixels. Red, green and blue of the white RGB
// are a camera-neutral colour; its white point is used unless both white xy coordinates are
// above 0.
struct DngProfileRenderInputs {
  std::array<float, 3> analogBalance{1.0f, 1.0f, 1.0f};
  std::array<float, 2> whiteXY{0.0f, 0.0f};
  std::array<float, 3> whiteRGB{1.0f, 1.0f, 1.0f};
  double exposure = 0.0;          // stops
  double shadows = 0.0;           // black setting of the DNG render
  double baselineExposure = 0.0;  // stops
  double stage3Gain = 1.0;
  double shadowScale = 1.0;
  uint32_t colorimetricReference = 0;  // 0: scene-referred
};

// A DNG camera profile as the record holds it and the render uses it.
class DngCameraProfileModel {
 public:
  virtual ~DngCameraProfileModel() = default;
  virtual std::vector<uint8_t> getCameraProfileAsData() const = 0;
  virtual std::string prettyName() const = 0;
  virtual std::string name() const = 0;

  virtual bool hasLookTable() const = 0;
  virtual bool hasGainTableMap() const = 0;
  // The white point (x, y) of a colour temperature (kelvin) and tint.
  virtual std::array<double, 2> getXYforTemperature(float temperature, float tint) const = 0;
  // Camera RGB to linear ProPhoto RGB: source and destination are packed interleaved 16-bit
  // RGB of width x height pixels; the flag (non-zero: stop) cancels. The whole render runs the tone
  // curve when asked; the pre-exposure one stops after the exposure ramp.
  virtual ProfileRenderStatus colorTransformImageBuffer(
      const uint16_t* source, uint16_t* destination, uint64_t width, uint64_t height,
      const DngProfileRenderInputs& inputs, bool applyToneCurve,
      const std::atomic<int32_t>* cancelFlag) const = 0;
  virtual ProfileRenderStatus colorTransformPreExposureImageBuffer(
      const uint16_t* source, uint16_t* destination, uint64_t width, uint64_t height,
      const DngProfileRenderInputs& inputs, const std::atomic<int32_t>* cancelFlag) const = 0;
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
