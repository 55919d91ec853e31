#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dng/dng_filter_task.h"
#include "platform/dng/dng_resample.h"
#include "platform/dng/dng_warp_params.h"

class dng_host;

// Where a warp fetches each destination pixel from: centre and normalisation radii in source
// pixels, and the parameters' no-op flags.
struct WarpGeometry {
  dng_point_real64 center;
  dng_point_real64 radius;
  dng_point_real64 invRadius;
  bool radNOP = false;
  bool tanNOP = false;

  WarpGeometry(const dng_warp_params& params, const dng_point_real64& centerPixels,
               const dng_point_real64& radii);
  // The source position of destination pixel `dst` (row, column) in `plane`.
  dng_point_real64 SourcePosition(const dng_warp_params& params, uint32_t plane,
                                  const dng_point_real64& dst) const;
};

// The largest distance from `center` to the corners of rows top..bottom, columns left..right.
double farthest_corner(const dng_point_real64& center, double top, double left, double bottom,
                       double right);

// Applies a warp to a three-plane image: every destination pixel fetches the source at the
// position the warp gives, through the ginseng kernel's 6 x 6 window.
class qv_lcp_filter_warp : public dng_filter_task {
 public:
  // Radii of 0 or less ask for the distance from the centre to the farthest corner. The
  // vectors serve the shared-warp test and must match the parameters. Both parameter no-op
  // flags set is a program error.
  qv_lcp_filter_warp(const dng_image& srcImage, dng_image& dstImage,
                     std::unique_ptr<dng_warp_params> params, const dng_point_real64& radii,
                     const dng_vector radial[3], const dng_vector tangential[3]);

  // Builds the weights; call before the task runs.
  void Initialize(dng_host& host);

  dng_rect SrcArea(const dng_rect& dstArea) override;
  dng_point SrcTileSize(const dng_point& dstTileSize) override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

 private:
  // The image widened by a window and a row on each side: every window that reaches the
  // image lies inside it.
  dng_rect Reach() const;
  void ResamplePlane(const dng_pixel_buffer& src, dng_pixel_buffer& dst, uint32_t positionPlane,
                     uint32_t firstPlane, uint32_t planeCount) const;

  dng_point_real64 Position(const dng_point_real64& dst, uint32_t plane) const {
    return fGeometry.SourcePosition(*fParams, plane, dst);
  }

  std::unique_ptr<dng_warp_params> fParams;
  WarpGeometry fGeometry;
  dng_resample_weights_2d fWeights;
  // The weights of each phase pair again, every window row as its two groups of taps.
  std::vector<float> fRowGroupWeights;
  bool fSharedWarp;
};
