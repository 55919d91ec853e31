#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "color/dng_camera_color_model.h"
#include "color/dng_color_profile.h"
#include "platform/foundation/property_list.h"

struct _DNG_ImageData;

// One camera's colour in DNG terms: two calibration light sources with their colour matrices
// and camera calibrations, the analog balance and the baseline values. Filled from a DNG's
// tags or from the camera's "DNG Color Defaults" property list, it answers the white-balance
// questions through its QV_DNGColorProfile. Red, green and blue in and out are camera-neutral
// colours: callers pass and take the reciprocals of their white-balance multipliers.
//
// Without either colour matrix the questions answer fixed values: 5500 K and tint 0, white
// (1, 1, 1) and the identity camera-to-RIMM matrix. When the matrices cannot answer (empty,
// singular, colour matrix 2 alone) the questions give the same fixed values and return false.
class QVDNGColorSpec : public DngColorSpecModel {
 public:
  using Matrix = std::array<float, 9>;

  QVDNGColorSpec() = default;  // empty, without a profile
  // Null when the dictionary does not load or the profile cannot be set up.
  static std::shared_ptr<QVDNGColorSpec> initWithDictionary(
      const foundation::PlistDictionary& dictionary);
  // From the tags of a DNG; the sample layout does not change the result. Null without tag
  // values or when the profile cannot be set up.
  static std::shared_ptr<QVDNGColorSpec> initWithDNGImageData(const _DNG_ImageData* data,
                                                              uint16_t samplesPerPixel,
                                                              uint16_t bitsPerSample);

  // ----- the camera's default specification ("DNG Color Defaults": the user's, else the
  // application's); the last one read is cached for the same camera
  static bool hasDefaultDNGColorSpecForCamera(const std::string& camera);
  static std::shared_ptr<QVDNGColorSpec> getDefaultDNGColorSpecForCamera(const std::string& camera,
                                                                         bool clearCachedColorSpec);
  static void deleteUserDefaultDNGColorSpecForCamera(const std::string& camera);

  const std::optional<std::string>& uniqueCameraModel() const { return uniqueCameraModel_; }
  uint16_t calibrationIlluminant1() const { return calibrationIlluminant1_; }
  uint16_t calibrationIlluminant2() const { return calibrationIlluminant2_; }
  bool hasColorMatrix1() const { return colorMatrix1_.has_value(); }
  bool hasColorMatrix2() const { return colorMatrix2_.has_value(); }
  // Present and not exactly the identity.
  bool hasCameraCalibration1() const;
  bool hasCameraCalibration2() const;
  // Row by row, widened to double; zeros when absent.
  void colorMatrix1(double m[3][3]) const { widen(colorMatrix1_, m); }
  void colorMatrix2(double m[3][3]) const { widen(colorMatrix2_, m); }
  void cameraCalibration1(double m[3][3]) const { widen(cameraCalibration1_, m); }
  void cameraCalibration2(double m[3][3]) const { widen(cameraCalibration2_, m); }
  void getAnalogBalanceRed(double* red, double* green, double* blue) const;
  void setAnalogBalanceRed(float red, float green, float blue);
  float baselineExposure() const { return baselineExposure_; }
  uint32_t bayerGreenSplit() const { return bayerGreenSplit_; }

  bool getTempAndTintForRed(double red, double green, double blue, double* temperature,
                            double* tint) const;
  bool getWhiteRGBFor_x(double x, double y, double* red, double* green, double* blue) const;
  bool getWhiteRGBForTemp(double temperature, double tint, double* red, double* green,
                          double* blue) const;
  bool getCameraToRIMM(double m[3][3], double red, double green, double blue) const override;

  // Hands the calibrations and the analog balance to the profile; false when it refuses them.
  bool setupDNGProfile();

  // ----- the defaults-file form: keys only for values that differ from a new object's
  foundation::PlistDictionary storeToDictionary() const;
  // False (values partly taken) for a value of the wrong kind or a matrix of fewer than nine
  // numbers.
  bool loadFromDictionary(const foundation::PlistDictionary& dictionary);
  bool saveToFile(const std::filesystem::path& path) const;
  bool saveAsUserDefault() const;

 private:
  static void widen(const std::optional<Matrix>& block, double m[3][3]);
  bool answersFromProfile() const;

  std::optional<std::string> uniqueCameraModel_;
  uint16_t calibrationIlluminant1_ = 0;
  uint16_t calibrationIlluminant2_ = 0;
  std::optional<Matrix> colorMatrix1_;
  std::optional<Matrix> colorMatrix2_;
  std::optional<Matrix> cameraCalibration1_;
  std::optional<Matrix> cameraCalibration2_;
  std::array<float, 3> analogBalance_{1.0f, 1.0f, 1.0f};
  float baselineExposure_ = 0.0f;
  float baselineNoise_ = 1.0f;
  float baselineSharpness_ = 1.0f;
  uint32_t bayerGreenSplit_ = 0;
  float linearResponseLimit_ = 1.0f;
  float chromaBlurRadius_ = 0.0f;
  float antialiasStrength_ = 0.0f;
  std::unique_ptr<QV_DNGColorProfile> dngProfile_;
};
