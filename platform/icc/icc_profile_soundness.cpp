/*
 * Judges a profile by cheap checks first and a trial conversion last. The header must pass before
 * Little CMS opens the bytes, and the white point before a transform to XYZ is built. Gray, RGB
 * and CMYK profiles then have a few device colours sent through that transform, and the XYZ
 * results are compared. The first failed step ends the work with false.
 */
#include "platform/icc/icc_profile_soundness.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/icc/chromaticity_profile.h"
#include "platform/icc/icc_profile.h"

namespace {

constexpr uint32_t kLastRenderingIntent = INTENT_ABSOLUTE_COLORIMETRIC;
// Luminance (Y of the PCS white is 1) by which device white must stand above device black.
constexpr double kLeastWhiteOverBlack = 0.1;
constexpr uint16_t kFull = 65535;
// Where a probe's colours sit among them.
constexpr size_t kWhite = 0, kBlack = 1, kRed = 2, kGreen = 3, kBlue = 4;

using DeviceColour = std::array<uint16_t, 4>;

// Device colours tried through the transform: white, black, then each colorant alone.
struct Probe {
  cmsUInt32Number format = 0;
  std::vector<DeviceColour> colours;
};

std::optional<Probe> probe_of(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigGrayData:
      return Probe{TYPE_GRAY_16, {{kFull}, {0}}};
    case cmsSigRgbData:
      // The order must match kWhite to kBlue, which index the converted results.
      return Probe{TYPE_RGB_16,
                   {{kFull, kFull, kFull}, {0, 0, 0}, {kFull, 0, 0}, {0, kFull, 0}, {0, 0, kFull}}};
    case cmsSigCmykData:
      // CMYK counts ink, so white is zero in each channel and black is full.
      return Probe{TYPE_CMYK_16, {{0, 0, 0, 0}, {kFull, kFull, kFull, kFull}}};
    default:
      return std::nullopt;
  }
}

bool finite(const cmsCIEXYZ& xyz) {
  return std::isfinite(xyz.X) && std::isfinite(xyz.Y) && std::isfinite(xyz.Z);
}

// The volume the colorants span over black.
double volume_over_black(const cmsCIEXYZ& black, const cmsCIEXYZ& r, const cmsCIEXYZ& g,
                         const cmsCIEXYZ& b) {
  // Subtracting black first keeps a raised black point from counting as part of the span.
  return ::colorant_volume({r.X - black.X, r.Y - black.Y, r.Z - black.Z, g.X - black.X,
                          g.Y - black.Y, g.Z - black.Z, b.X - black.X, b.Y - black.Y,
                          b.Z - black.Z});
}

bool header_names_colours(const IccProfileHeader& header) {
  return header.device_class != cmsSigLinkClass && header.device_class != cmsSigNamedColorClass &&
         header.rendering_intent <= kLastRenderingIntent;
}

bool has_white_point(cmsHPROFILE profile) {
  const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
  return white != nullptr && finite(*white) && white->Y > 0;
}

}  // namespace

bool icc_profile_describes_colours(std::span<const uint8_t> bytes) {
  const IccProfileHandle profile = icc_profile_create(bytes);
  if (!profile || !header_names_colours(icc_profile_header(profile.get()))) return false;
  const LcmsProfileHandle opened = icc_profile_open(profile.get(), nullptr);
  if (!opened || !has_white_point(opened.get())) return false;
  const LcmsProfileHandle xyz(cmsCreateXYZProfile());
  const std::optional<Probe> probe = probe_of(cmsGetColorSpace(opened.get()));
  const cmsUInt32Number format =
      probe ? probe->format : cmsFormatterForColorspaceOfProfile(opened.get(), 2, FALSE);
  const LcmsTransformHandle transform(
      xyz ? cmsCreateTransform(opened.get(), format, xyz.get(), TYPE_XYZ_DBL,
                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE)
          : nullptr);
  if (!transform) return false;
  // A colour space without a probe, such as Lab, passes once its transform could be built.
  if (!probe) return true;
  // cmsCIEXYZ is three doubles, the layout TYPE_XYZ_DBL writes, so the transform fills the
  // elements directly.
  std::vector<cmsCIEXYZ> seen(probe->colours.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    cmsDoTransform(transform.get(), probe->colours[i].data(), &seen[i], 1);
    if (!finite(seen[i])) return false;
  }
  // White at Y 0.50 over black at 0.45 differs by 0.05 and is refused.
  if (!(seen[kWhite].Y - seen[kBlack].Y >= kLeastWhiteOverBlack)) return false;
  // Gray and CMYK probes hold two colours, so they stop here without a colorant test. The volume's
  // sign depends only on the colorants' orientation, hence the absolute value.
  return seen.size() <= kRed || std::abs(volume_over_black(seen[kBlack], seen[kRed], seen[kGreen],
                                                         seen[kBlue])) >= kLeastColorantVolume;
}
