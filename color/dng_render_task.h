#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dng/dng_1d_function.h"
#include "platform/dng/dng_camera_profile.h"
#include "platform/dng/dng_filter_task.h"
#include "platform/dng/dng_hue_sat_map.h"
#include "platform/dng/dng_matrix.h"
#include "platform/dng/dng_xy_coord.h"

class dng_gain_table_map;

// Renders camera RGB into linear ProPhoto RGB through a DNG camera profile, in the stages of
// the DNG render: the camera-to-ProPhoto matrix for the white balance, the profile's
// hue/saturation map for that white, the profile gain table map, the exposure ramp, the look
// table and the tone curve. No gamma is applied. The profile and the gain table map stay the
// caller's and must outlive the task.
class qv_dng_render_task : public dng_filter_task {
 public:
  // Throws the bad-format error for a profile that is not valid for three channels, and the
  // matrix-math error when the white cannot be found.
  qv_dng_render_task(const dng_image& srcImage, dng_image& dstImage,
                     const dng_camera_profile& profile, const dng_vector_3& analogBalance,
                     const dng_xy_coord& whiteXY, double exposure, double shadows,
                     double baselineExposure, double stage3Gain, double shadowScale,
                     const dng_vector_3& whiteRGB, uint32_t colorimetricReference,
                     bool applyToneCurve, const dng_gain_table_map* gainTableMap);

  void Start(uint32_t threadCount, const dng_rect& dstArea, const dng_point& tileSize,
             dng_memory_allocator* allocator, dng_abort_sniffer* sniffer) override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

  const dng_xy_coord& WhiteXY() const { return fWhiteXY; }
  const dng_matrix_3by3& CameraToProPhoto() const { return fCameraToProPhoto; }
  double Shadows() const { return fShadows; }
  bool ExposureRampOn() const { return fExposureRampOn; }
  double ExposureAdjustment() const { return fExposureAdjustment; }

 protected:
  // The work row of a thread after the camera matrix, the hue/saturation map and the gain
  // table map: three runs of `count` floats (red, green, blue).
  float* RenderToExposure(uint32_t threadIndex, const dng_pixel_buffer& srcBuffer, int32_t row,
                          int32_t col, uint32_t count);

  double fShadowScale;
  double fBaselineExposure;
  double fStage3Gain;
  double fExposureAdjustment = 0.0;
  const dng_camera_profile& fProfile;
  bool fExposureRampOn = true;
  bool fApplyToneCurve;
  double fExposure;
  double fShadows;
  const dng_1d_function* fToneFunction;
  const dng_gain_table_map* fGainTableMap;
  dng_vector_3 fCameraWhite;
  dng_xy_coord fWhiteXY;
  dng_matrix_3by3 fCameraToProPhoto;
  std::unique_ptr<dng_hue_sat_map> fHueSatMap;
  dng_1d_table fExposureRampTable;
  std::unique_ptr<dng_hue_sat_map> fLookTable;
  dng_1d_table fToneTable;
  std::unique_ptr<dng_1d_table> fHueSatMapEncode, fHueSatMapDecode;
  std::unique_ptr<dng_1d_table> fLookTableEncode, fLookTableDecode;
  std::vector<std::vector<float>> fWorkRows;
  std::unique_ptr<dng_spline_solver> fProfileToneSpline;
};

// The stages up to and including the exposure ramp: no look table and no tone curve.
class qv_dng_render_task_pre_exp : public qv_dng_render_task {
 public:
  using qv_dng_render_task::qv_dng_render_task;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};
