#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/xmp/xmp_meta.h"
#include "settings/settings_services.h"

// One lens-correction profile (an LCP document: an XMP packet whose photoshop:CameraProfiles
// array holds measured entries) and the distortion and vignetting parameters it gives for an
// image's focal length, focus distance and aperture, interpolated between its entries.
class QVLensProfile : public LensProfileModel {
 public:
  // None when the bytes are empty, do not parse as XMP, or the array has no items.
  static std::shared_ptr<QVLensProfile> initWithData(std::span<const uint8_t> data);

  // Entry 1's texts; "unknown" when absent.
  std::string cameraPrettyName() const override;
  std::string lensPrettyName() const override;
  std::string profileName() const override;
  bool isRawProfile() const;

  bool hasDistortionParams() const override;
  bool hasVignettingParams() const override;

  // One entry's parameters (entries count from 1). The vignette reader only fills the
  // record and answers false; the distortion reader answers whether the coefficients are
  // usable.
  bool getVignetteParamsForEntry(int32_t entry, _LCP_VignetteParams* params) const;
  bool getDistortionParamsForEntry(int32_t entry, _LCP_DistortParams* params) const;

  // The parameters at a focal length, bracketed by focal length and then by aperture or
  // focus distance; true when the record was written.
  bool getVignetteParamsForFocalLength(double focalLength, double aperture,
                                       _LCP_VignetteParams* params) const override;
  bool getDistortionParamsForFocalLength(double focalLength, double focusDistance,
                                         _LCP_DistortParams* params) const override;

  // result = f A + (1 - f) B, element by element.
  static void mergeVignetteParams(const _LCP_VignetteParams& a, const _LCP_VignetteParams& b,
                                  double f, _LCP_VignetteParams* result);
  // Records of different plane counts or models give planes and model 0 and nothing else.
  static void mergeWarpParams(const _LCP_DistortParams& a, const _LCP_DistortParams& b, double f,
                              _LCP_DistortParams* result);

  int32_t profilesCount() const { return profilesCount_; }

 private:
  QVLensProfile(XmpMeta meta, int32_t count) : meta_(std::move(meta)), profilesCount_(count) {}

  struct Model {
    uint8_t code = 0;
    std::string path;
  };
  std::string entryPath(int32_t entry) const;
  std::string field(const std::string& path, const char* name) const;
  Model modelOf(int32_t entry) const;
  std::optional<double> number(const std::string& path, const char* name) const;
  bool has(const std::string& path, const char* name) const;
  std::string entryText(const char* name) const;
  // The structure the vignette coefficients sit in: the model's VignetteModel, else the model.
  std::string vignetteBase(const Model& model) const;
  std::optional<double> entryFocalLength(int32_t entry, const std::string& base) const;
  bool vignetteQualifies(int32_t entry) const;
  bool distortionQualifies(int32_t entry) const;

  XmpMeta meta_;
  int32_t profilesCount_;
};
