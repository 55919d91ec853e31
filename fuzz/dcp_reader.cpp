// A DNG camera profile from arbitrary bytes, as DCP data and as a file (DCP or DNG); a profile
// that reads is written back, read again and renders a few pixels.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "color/dng_camera_profile.h"

namespace {

void exercise(const QVDNGCameraProfile& profile) {
  (void)profile.prettyName();
  const std::vector<uint8_t> written = profile.getCameraProfileAsData();
  (void)QVDNGCameraProfile::initWithData(written);
  const std::vector<uint16_t> source = {0, 0, 0, 65535, 65535, 65535, 40000, 9000, 100, 7, 30000, 50000};
  std::vector<uint16_t> out(source.size());
  DngProfileRenderInputs inputs;
  inputs.shadows = 5.0;
  (void)profile.colorTransformImageBuffer(source.data(), out.data(), 2, 2, inputs, true, nullptr);
  (void)profile.colorTransformPreExposureImageBuffer(source.data(), out.data(), 2, 2, inputs,
                                                     nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto profile = QVDNGCameraProfile::initWithData(std::span<const uint8_t>(data, size)))
    exercise(*profile);
  // The file readers, over the same bytes in an anonymous file.
  const int fd = memfd_create("dcp_reader", 0);
  if (fd < 0) return 0;
  if (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (const auto profile = QVDNGCameraProfile::initWithFileAtPath(path.c_str()))
      exercise(*profile);
  }
  close(fd);
  return 0;
}
