#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dng/dng_camera_profile.h"
#include "settings/settings_services.h"

class dng_gain_table_map;
class dng_stream;

// One DNG camera profile, read from a profile file (DCP), from the colour tags of a DNG, or
// from DCP bytes kept in develop settings; written back as DCP bytes; and applied to 16-bit
// RGB by the camera-profile render. Toolkit errors stop here: readers answer null, the writer
// an empty result and the renders a status.
class QVDNGCameraProfile : public DngCameraProfileModel {
 public:
  QVDNGCameraProfile();
  ~QVDNGCameraProfile() override;

  // Null when the file cannot be read as the kind asked for, or its profile is not valid for
  // three colour channels.
  static std::shared_ptr<QVDNGCameraProfile> initWithDcpFileAtPath(const char* path);
  static std::shared_ptr<QVDNGCameraProfile> initWithDngFileAtPath(const char* path);
  // Either of the above, chosen by the file's magic number.
  static std::shared_ptr<QVDNGCameraProfile> initWithFileAtPath(const char* path);
  static std::shared_ptr<QVDNGCameraProfile> initWithData(std::span<const uint8_t> data);

  // Empty when writing fails.
  std::vector<uint8_t> getCameraProfileAsData() const override;
  std::string name() const override { return fProfile.Name(); }
  std::string cameraModel() const { return fProfile.UniqueCameraModelRestriction(); }
  std::string prettyName() const override;
  bool wasReadFromDNG() const { return fProfile.WasReadFromDNG(); }
  uint32_t embedPolicy() const { return fProfile.EmbedPolicy(); }
  const dng_camera_profile& profile() const { return fProfile; }

  bool hasLookTable() const override;
  bool hasGainTableMap() const override { return fGainTableMap != nullptr; }
  // Replaces the held gain table map when the ProfileGainTableMap bytes parse; otherwise
  // nothing changes.
  void setGainTableMapFromData(std::span<const uint8_t> data, bool bigEndian,
                               double baselineExposure);
  double gainTableMapBaselineExposure() const { return fGainTableMapBaselineExposure; }

  std::array<double, 2> getXYforTemperature(float temperature, float tint) const override;
  ProfileRenderStatus colorTransformImageBuffer(
      const uint16_t* source, uint16_t* destination, uint64_t width, uint64_t height,
      const DngProfileRenderInputs& inputs, bool applyToneCurve,
      const std::atomic<int32_t>* cancelFlag) const override;
  ProfileRenderStatus colorTransformPreExposureImageBuffer(
      const uint16_t* source, uint16_t* destination, uint64_t width, uint64_t height,
      const DngProfileRenderInputs& inputs, const std::atomic<int32_t>* cancelFlag) const override;

 private:
  // The profile of the first directory after a header with `magic` (42 for a DNG, whose
  // colour tags must describe three colours); null for another magic or a profile that is
  // not valid for three channels. File readers mark where the profile came from.
  static std::shared_ptr<QVDNGCameraProfile> read(dng_stream& stream, uint16_t magic,
                                                  bool fromFile);
  ProfileRenderStatus transform(const uint16_t* source, uint16_t* destination, uint64_t width,
                                uint64_t height, const DngProfileRenderInputs& inputs, bool whole,
                                bool applyToneCurve, const std::atomic<int32_t>* cancelFlag) const;

  dng_camera_profile fProfile;
  std::unique_ptr<dng_gain_table_map> fGainTableMap;
  double fGainTableMapBaselineExposure = 0.0;
};
