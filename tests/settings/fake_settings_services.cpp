/*
 * Gives the settings tests a set of services that needs no installed profiles. Little CMS builds
 * real ICC bytes for a description, and add_profile keeps them in one map that the three load
 * calls share through load, which also logs the names asked for. profileDescription goes the other
 * way and parses the description out of the bytes again. Lens and DNG profiles are plain text
 * behind a four-character prefix, so the data helpers and the two make methods must agree on
 * "LCP:" and "DCP:".
 */
#include "tests/settings/fake_settings_services.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>

namespace settings_test {
namespace {

// The size is compared first, so memcmp does not read past data shorter than the prefix; two bytes
// "LC" fail against "LCP:" on size alone.
bool starts_with(std::span<const uint8_t> data, std::string_view prefix) {
  return data.size() >= prefix.size() &&
         std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

// Needs at least prefix bytes in data, which both callers ensure by checking starts_with first.
// "LCP:Zoom" with 4 gives "Zoom", and "LCP:" alone gives an empty name.
std::string rest_after(std::span<const uint8_t> data, size_t prefix) {
  return std::string(data.begin() + static_cast<std::ptrdiff_t>(prefix), data.end());
}

std::shared_ptr<const std::vector<uint8_t>> text_data(const std::string& text) {
  return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
}

class FakeLensProfile : public LensProfileModel {
 public:
  explicit FakeLensProfile(std::string lens) : lens_(std::move(lens)) {}
  std::string cameraPrettyName() const override { return "Camera of " + lens_; }
  std::string lensPrettyName() const override { return lens_; }
  std::string profileName() const override { return "Profile " + lens_; }
  bool hasDistortionParams() const override { return true; }
  bool hasVignettingParams() const override { return false; }
  // Writes just two members, so whatever else a test reads from the block is what the caller put
  // there before the call.
  bool getDistortionParamsForFocalLength(double focalLength, double,
                                         _LCP_DistortParams* params) const override {
    params->focalLength = focalLength;
    params->planes = 1;
    return false;  // the record must hand the block back whatever the answer
  }
  bool getVignetteParamsForFocalLength(double, double aperture,
                                       _LCP_VignetteParams* params) const override {
    // Storing the aperture lets a test see that the second argument arrived, not the focal length.
    params->coefficients[0] = aperture;
    return true;
  }

 private:
  std::string lens_;
};

class FakeDngProfile : public DngCameraProfileModel {
 public:
  explicit FakeDngProfile(std::string name) : name_(std::move(name)) {}
  // Rebuilds the same bytes dng_data makes for this name, so the result can be compared with them
  // or fed to makeDngCameraProfile again.
  std::vector<uint8_t> getCameraProfileAsData() const override {
    const std::string text = "DCP:" + name_;
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  std::string prettyName() const override { return "DNG Camera Profile (" + name_ + ")"; }
  std::string name() const override { return name_; }
  // The record never renders.
  bool hasLookTable() const override { return false; }
  bool hasGainTableMap() const override { return false; }
  std::array<double, 2> getXYforTemperature(float, float) const override { return {0.0, 0.0}; }
  ProfileRenderStatus colorTransformImageBuffer(const uint16_t*, uint16_t*, uint64_t, uint64_t,
                                                const DngProfileRenderInputs&, bool,
                                                const std::atomic<int32_t>*) const override {
    return kProfileRenderFailed;
  }
  ProfileRenderStatus colorTransformPreExposureImageBuffer(
      const uint16_t*, uint16_t*, uint64_t, uint64_t, const DngProfileRenderInputs&,
      const std::atomic<int32_t>*) const override {
    return kProfileRenderFailed;
  }

 private:
  std::string name_;
};

}  // namespace

std::vector<uint8_t> profile_bytes(const std::string& description) {
  // Kept per description: the header carries the time of writing, and equal descriptions
  // must give equal bytes.
  static std::map<std::string, std::vector<uint8_t>> made;
  if (const auto found = made.find(description); found != made.end()) return found->second;
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description.c_str());
  // Little CMS stores its own copy of the tag, so the text can be freed before the profile is
  // saved.
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  cmsUInt32Number size = 0;
  // With a null buffer this call just reports the size needed; the second call fills a buffer of
  // that size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  made.emplace(description, bytes);
  return bytes;
}

IccProfileHandle make_profile(const std::string& description) {
  return icc_profile_create(profile_bytes(description));
}

std::shared_ptr<const std::vector<uint8_t>> lens_data(const std::string& lens) {
  return text_data("LCP:" + lens);
}

std::shared_ptr<const std::vector<uint8_t>> dng_data(const std::string& name) {
  return text_data("DCP:" + name);
}

std::shared_ptr<const std::vector<uint8_t>> bad_data() { return text_data("garbage"); }

FakeSettingsServices::FakeSettingsServices() : srgb_(make_profile("sRGB IEC61966-2.1")) {
  add_profile("Generic RAW", "Generic RAW");
}

void FakeSettingsServices::add_profile(const std::string& name, const std::string& description) {
  profiles_[name] = profile_bytes(description);
}

IccProfileHandle FakeSettingsServices::load(std::string_view name) {
  // Logged before the lookup, so names that are not registered show up in the log too.
  loaded.emplace_back(name);
  const auto found = profiles_.find(name);
  if (found == profiles_.end()) return nullptr;
  return icc_profile_create(found->second);
}

IccProfileHandle FakeSettingsServices::loadInputProfile(std::string_view name) {
  return load(name);
}
IccProfileHandle FakeSettingsServices::loadWorkingProfile(std::string_view name) {
  return load(name);
}
IccProfileHandle FakeSettingsServices::loadOutputProfile(std::string_view name) {
  return load(name);
}

std::optional<std::string> FakeSettingsServices::profileDescription(const IccProfile& profile) {
  const std::span<const uint8_t> bytes = icc_profile_bytes(&profile);
  cmsHPROFILE opened =
      cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!opened) return std::nullopt;
  char text[256] = {};
  // The returned length counts the closing zero: 0 means no text was found and 1 means an empty
  // one, and both become nullopt below.
  const cmsUInt32Number length =
      cmsGetProfileInfoASCII(opened, cmsInfoDescription, "en", "US", text, sizeof(text));
  // Closed ahead of both returns, so neither path leaks the opened profile.
  cmsCloseProfile(opened);
  if (length <= 1) return std::nullopt;
  return std::string(text);
}

std::shared_ptr<LensProfileModel> FakeSettingsServices::makeLensProfile(
    std::span<const uint8_t> data) {
  // Null is how unreadable data is reported; bad_data has neither prefix, so both make methods
  // refuse it.
  if (!starts_with(data, "LCP:")) return nullptr;
  return std::make_shared<FakeLensProfile>(rest_after(data, 4));
}

std::shared_ptr<DngCameraProfileModel> FakeSettingsServices::makeDngCameraProfile(
    std::span<const uint8_t> data) {
  if (!starts_with(data, "DCP:")) return nullptr;
  return std::make_shared<FakeDngProfile>(rest_after(data, 4));
}

}  // namespace settings_test
