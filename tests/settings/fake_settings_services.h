#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/icc/icc_profile.h"
#include "settings/settings_services.h"

namespace settings_test {

// Bytes of a real ICC profile (Little CMS's sRGB) whose description tag is `description`.
std::vector<uint8_t> profile_bytes(const std::string& description);
IccProfileHandle make_profile(const std::string& description);

// Lens-profile data the fake accepts starts with "LCP:" and names the lens after it;
// DNG-camera-profile data starts with "DCP:".
std::shared_ptr<const std::vector<uint8_t>> lens_data(const std::string& lens);
std::shared_ptr<const std::vector<uint8_t>> dng_data(const std::string& name);
std::shared_ptr<const std::vector<uint8_t>> bad_data();

// A profile list that knows the profiles registered in it, an sRGB profile described
// "sRGB IEC61966-2.1", descriptions read from the profiles' own bytes, fake lens and DNG
// camera profiles, and a log of the alerts shown.
class FakeSettingsServices : public SettingsServices {
 public:
  FakeSettingsServices();

  // Every table (input, working, output) lists the profile under `name`.
  void add_profile(const std::string& name, const std::string& description);
  void drop_srgb() { srgb_.reset(); }

  IccProfileHandle loadInputProfile(std::string_view name) override;
  IccProfileHandle loadWorkingProfile(std::string_view name) override;
  IccProfileHandle loadOutputProfile(std::string_view name) override;
  std::optional<std::string> profileDescription(const IccProfile& profile) override;
  const IccProfile* sRGB_Profile() override { return srgb_.get(); }
  std::shared_ptr<LensProfileModel> makeLensProfile(std::span<const uint8_t> data) override;
  std::shared_ptr<DngCameraProfileModel> makeDngCameraProfile(
      std::span<const uint8_t> data) override;
  void showAlert(const SettingsAlert& alert) override { alerts.push_back(alert); }

  std::vector<SettingsAlert> alerts;
  std::vector<std::string> loaded;  // names asked for, in order

 private:
  IccProfileHandle load(std::string_view name);
  std::map<std::string, std::vector<uint8_t>, std::less<>> profiles_;
  IccProfileHandle srgb_;
};

}  // namespace settings_test
