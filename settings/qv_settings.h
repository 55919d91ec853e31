#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/property_list.h"
#include "platform/icc/icc_profile.h"
#include "settings/lens_profile_params.h"
#include "settings/settings_fields.h"
#include "settings/settings_services.h"

// Bytes the record holds by reference (lens-profile and DNG-camera-profile data).
using SettingsData = std::shared_ptr<const std::vector<uint8_t>>;

// A curve: its points flattened as x0, y0, x1, y1, ... on a 0 to 255 scale.
using SettingsCurve = std::vector<double>;

struct QVRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool operator==(const QVRect&) const = default;
};

// The develop settings of one image, export job, batch recipe or preset. A record is used by
// one thread at a time; work for another thread takes a copy.
class QVSettings {
 public:
  // A record with every initial value; profiles come from `services`.
  explicit QVSettings(std::shared_ptr<SettingsServices> services = SettingsServices::shared());
  ~QVSettings() = default;
  QVSettings(const QVSettings&) = delete;
  QVSettings& operator=(const QVSettings&) = delete;

  const std::shared_ptr<SettingsServices>& services() const { return services_; }

  // ----- copies (whole, and whole or partial into another record)
  std::shared_ptr<QVSettings> copyWithZone() const;
  void applySettingsTo(QVSettings& target) const;

  // ----- settings files
  // Null when the file cannot be used; then `whyNot`, when given, says why.
  static std::shared_ptr<QVSettings> initWithFileAtPath(
      const std::filesystem::path& path,
      std::shared_ptr<SettingsServices> services = SettingsServices::shared(),
      std::string* whyNot = nullptr);
  // Why a settings dictionary cannot be read: it is missing, or lacks the version or the name
  // as text. Nullopt when it can.
  static std::optional<std::string> dictionaryProblem(
      const foundation::PlistDictionary* dictionary);
  // Reads a settings dictionary into a record fresh from construction; false when it has a
  // dictionaryProblem.
  bool setValuesFromDictionary(const foundation::PlistDictionary* dictionary);
  // The dictionary the writer stores.
  foundation::PlistDictionary settingsDictionary() const;
  bool saveSettingsToFileAtPath(const std::filesystem::path& path, bool overwriteExisting) const;

  // ----- settings folders and camera defaults
  // The domains of the settings folders: the user's and the computer-wide one.
  static constexpr int kUserDomain = 1;
  static constexpr int kLocalDomain = 2;
  // domain: kUserDomain or kLocalDomain.
  static std::optional<std::filesystem::path> getSettingsFolderPathForDomain(int domain,
                                                                             bool defaultsFolder,
                                                                             bool createFolder);
  static std::optional<std::filesystem::path> getDefaultSettingsPathForCamera(
      std::string_view make, std::string_view model);
  static std::shared_ptr<QVSettings> initWithCameraDefault(
      std::string_view make, std::string_view model, std::optional<int64_t> iso,
      std::shared_ptr<SettingsServices> services = SettingsServices::shared());
  bool saveSettingsToCameraDefaults(std::string_view fileName) const;
  static std::shared_ptr<QVSettings> initWithFileNameInAppSupport(
      std::string_view fileName,
      std::shared_ptr<SettingsServices> services = SettingsServices::shared());

  // ----- identity
  const std::optional<std::string>& version() const { return version_; }
  void setVersion(std::optional<std::string> version) { version_ = std::move(version); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> name) { name_ = std::move(name); }

  // ----- numbers and flags of the field table
#define QV_GETTER(type, name, setter, initial, copy, file) \
  type name() const { return fields_.name; }
#define QV_SETTER(type, name, setter, initial, copy, file) \
  void setter(type value) { fields_.name = value; }
#define QV_ACCESSORS(type, name, setter, initial, copy, file) \
  QV_GETTER(type, name, setter, initial, copy, file)          \
  QV_SETTER(type, name, setter, initial, copy, file)
#define QV_NO_ACCESSORS(type, name, setter, initial, copy, file)
  QV_SCALAR_FIELDS(QV_ACCESSORS, QV_GETTER, QV_SETTER, QV_NO_ACCESSORS)
#undef QV_ACCESSORS
#undef QV_NO_ACCESSORS
#undef QV_SETTER
#undef QV_GETTER

  // The legacy names of the multipliers answer the multipliers.
  float wbRedBalance() const { return fields_.wbRedMultiplier; }
  float wbGreenBalance() const { return fields_.wbGreenMultiplier; }
  float wbBlueBalance() const { return fields_.wbBlueMultiplier; }
  void setWhiteBalanceType(int32_t type);
  void setDngTemp(float temp, float tint);

  // ----- curves (edited in place; the array belongs to the record)
#define QV_CURVE_ACCESSORS(name, gamma, groups, has)                            \
  SettingsCurve& name() { return curves_[static_cast<size_t>(CurveId::name)]; } \
  const SettingsCurve& name() const { return curves_[static_cast<size_t>(CurveId::name)]; }
  QV_CURVE_FIELDS(QV_CURVE_ACCESSORS)
#undef QV_CURVE_ACCESSORS
#define QV_CURVE_TEST(name, gamma, groups, has) \
  bool has() const { return curveDoesSomething(CurveId::name); }
  QV_CURVE_FIELDS(QV_CURVE_TEST)
#undef QV_CURVE_TEST
  SettingsCurve& curve(CurveId id) { return curves_[static_cast<size_t>(id)]; }
  const SettingsCurve& curve(CurveId id) const { return curves_[static_cast<size_t>(id)]; }
  static bool curveIsEmpty(const SettingsCurve& curve);
  bool hasToneCurves() const;
  bool hasRGBCurves() const;
  bool hasLabCurves() const;

  // ----- profiles
  const IccProfile* srcProfile() const { return src_.profile.get(); }
  const IccProfile* chromaVariantProfile() const { return chroma_variant_.profile.get(); }
  const IccProfile* chromaVariantMasterProfile() const {
    return chroma_variant_master_.profile.get();
  }
  // While the stored working kind is 6 these answer the output profile and kind.
  const IccProfile* workingProfile() const;
  int32_t workingProfileType() const;
  const IccProfile* destProfile() const { return dest_.profile.get(); }
  std::span<const uint8_t> destProfileBuffer() const { return dest_.bytes; }
  int setSrcProfile(const IccProfile* profile);
  int setWorkingProfile(const IccProfile* profile);
  int setDestProfile(const IccProfile* profile);
  int setChromaVariantProfile(const IccProfile* variant, const IccProfile* master);
  std::string srcProfileDescription() const;
  std::string workingProfileDescription() const;
  std::string destProfileDescription() const;
  void getCustomSrcProfileValues(float* red_x, float* red_y, float* green_x, float* green_y,
                                 float* blue_x, float* blue_y, float* white_x, float* white_y,
                                 float* gamma) const;
  void setCustomSrcProfileWithRed_x(float red_x, float red_y, float green_x, float green_y,
                                    float blue_x, float blue_y, float white_x, float white_y,
                                    float gamma);

  // ----- camera colour matrix (the camera argument is not used)
  void getColorMatrix(float (&matrix)[3][3], const void* camera) const;
  void setColorMatrix(const float (&matrix)[3][3]);

  // ----- crop
  QVRect cropRect() const { return crop_rect_; }
  void setCropRect(QVRect rect) { crop_rect_ = rect; }

  // ----- lens profile
  const SettingsData& lensProfileData() const { return lens_profile_data_; }
  void setLensProfileData(SettingsData data);
  bool hasLensProfile() const { return lens_profile_ != nullptr; }
  bool hasLensProfileDistortion() const;
  bool hasLensProfileVignetting() const;
  bool hasLensProfileTCA() const { return false; }
  std::string lensProfileCameraPrettyName() const;
  std::string lensProfileLensPrettyName() const;
  std::string lensProfileName() const;
  // Zero-filled blocks filled by the lens profile, whatever it answers; null without one.
  std::unique_ptr<_LCP_DistortParams> getLensDistortionParamsForFocalLength(
      double focalLength, double focusDistance) const;
  std::unique_ptr<_LCP_VignetteParams> getLensVignetteParamsForFocalLength(double focalLength,
                                                                           double aperture) const;

  // ----- DNG camera profile
  const SettingsData& dngCameraProfileData() const { return dng_camera_profile_data_; }
  const std::shared_ptr<DngCameraProfileModel>& dngCameraProfile() const {
    return dng_camera_profile_;
  }
  void setDNGCameraProfileData(SettingsData data);
  void setDNGCameraProfile(std::shared_ptr<DngCameraProfileModel> profile);
  bool hasDNGCameraProfile() const { return dng_camera_profile_ != nullptr; }
  std::string dngCameraProfilePrettyName() const;
  std::string dngCameraProfileName() const;

  // The table rows' storage, for the copy, the file code and tests that walk the table.
  const SettingsScalars& scalars() const { return fields_; }
  SettingsScalars& scalars() { return fields_; }

 private:
  struct ProfileSlot {
    IccProfileHandle profile;
    std::vector<uint8_t> bytes;
    void clear();
  };

  bool curveDoesSomething(CurveId id) const;
  // The slot takes a copy of p's bytes and makes its own profile from them; p may be the
  // slot's own profile.
  static void copyProfileInto(ProfileSlot& slot, const IccProfile* profile);
  // The slot takes the bytes and makes its profile from them; bytes that make no profile are
  // not kept.
  static void setProfileBytes(ProfileSlot& slot, std::span<const uint8_t> bytes);
  // The steps shared by the input, working and output setters: the kind from the profile's
  // description, then a profile of the slot's own.
  int setProfileOfFamily(ProfileSlot& slot, int32_t& kind, const IccProfile* profile,
                         int32_t noProfileKind, int32_t (*kindOf)(std::string_view description));
  std::string profileKindDescription(const ProfileSlot& slot, int32_t kind) const;
  // The profile's description, "No Description" when it has none.
  std::string describe(const IccProfile& profile) const;

  // Parts of the copy and of the reader.
  void applyWholeTo(QVSettings& target) const;
  void copyGroup(SubsetGroup group, QVSettings& target) const;
  void copyInputProfile(QVSettings& target, bool withDngData) const;
  void copyWorkingProfile(QVSettings& target) const;
  void copyDngCameraProfileData(QVSettings& target) const;
  void copyLensProfileData(QVSettings& target) const;
  void readProfiles(const foundation::PlistDictionary& dictionary);
  void convertLegacyWhiteBalance();
  void settleDerivedValues();

  std::shared_ptr<SettingsServices> services_;
  std::optional<std::string> version_;
  std::optional<std::string> name_;
  SettingsScalars fields_;
  std::array<SettingsCurve, kCurveCount> curves_;
  ProfileSlot src_;
  ProfileSlot chroma_variant_master_;
  ProfileSlot chroma_variant_;
  ProfileSlot working_;
  ProfileSlot dest_;
  float color_matrix_[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  QVRect crop_rect_;
  SettingsData lens_profile_data_;
  std::shared_ptr<LensProfileModel> lens_profile_;
  SettingsData dng_camera_profile_data_;
  std::shared_ptr<DngCameraProfileModel> dng_camera_profile_;
};
