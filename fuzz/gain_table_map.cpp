// A DNG ProfileGainTableMap from arbitrary bytes: the first byte's low bit is the byte order
// (set: big-endian), the rest the tag's bytes. A map that reads goes with a fixed camera profile
// and renders a small image, whole and up to the exposure.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "color/dng_camera_profile.h"
#include "platform/dng/dng_camera_profile.h"
#include "platform/dng/dng_profile_writer.h"

namespace {

std::shared_ptr<QVDNGCameraProfile> fixed_profile() {
  dng_camera_profile profile;
  profile.SetName("Fuzz");
  profile.SetCalibrationIlluminant1(21);
  profile.SetColorMatrix1(dng_matrix_3by3(0.9, -0.3, -0.1, -0.4, 1.3, 0.1, -0.1, 0.2, 0.7));
  return QVDNGCameraProfile::initWithData(WriteExtendedColorProfile(profile, false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::shared_ptr<QVDNGCameraProfile> profile = fixed_profile();
  if (!profile) return 0;
  profile->setGainTableMapFromData(std::span<const uint8_t>(data + 1, size - 1), (data[0] & 1) != 0,
                                   0.0);
  if (!profile->hasGainTableMap()) return 0;
  const std::vector<uint16_t> source = {0, 0,     0,     65535, 65535, 65535, 40000, 9000,  100,
                                        7, 30000, 50000, 1200,  800,   60000, 33000, 33000, 33000};
  std::vector<uint16_t> out(source.size());
  DngProfileRenderInputs inputs;
  inputs.exposure = 0.5;
  (void)profile->colorTransformImageBuffer(source.data(), out.data(), 3, 2, inputs, true, nullptr);
  (void)profile->colorTransformPreExposureImageBuffer(source.data(), out.data(), 3, 2, inputs,
                                                      nullptr);
  return 0;
}
