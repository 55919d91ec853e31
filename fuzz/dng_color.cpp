// The DNG colour tags of arbitrary bytes read as a TIFF file (the IFD chain at the header's
// offset), and the camera's colour description made from them: white balances at the preset
// temperatures, at the file's as-shot white point and back to temperature and tint, the
// camera-to-RIMM matrix, and the defaults-dictionary round trip. The embedded profiles the
// chain verified (AsShotICCProfile and the others) each make an input transform.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "color/dng_camera_color.h"
#include "fuzz/icc_transform.h"
#include "fuzz/tiff_chain_record.h"

namespace {

struct Preset {
  double temperature;
  double tint;
};
constexpr Preset kPresets[] = {{5500, 10}, {6500, 10},   {7500, 10},  {2850, 0},
                               {3800, 21}, {2000, -150}, {50000, 150}};

double ratio(const _TIFFRational& r) {
  return r.denominator == 0 ? 0.0
                            : static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}

void ask(const QVDNGColorSpec& spec, const _DNG_ImageData& data) {
  double red = 0, green = 0, blue = 0, temperature = 0, tint = 0, matrix[3][3];
  for (const Preset& p : kPresets) {
    if (spec.getWhiteRGBForTemp(p.temperature, p.tint, &red, &green, &blue)) {
      spec.getTempAndTintForRed(red, green, blue, &temperature, &tint);
      spec.getCameraToRIMM(matrix, red, green, blue);
    }
  }
  const double x = ratio(data.as_shot_white_x), y = ratio(data.as_shot_white_y);
  if (spec.getWhiteRGBFor_x(x, y, &red, &green, &blue)) {
    spec.getTempAndTintForRed(red, green, blue, &temperature, &tint);
  }
  if (data.as_shot_neutral) {
    const double n[3] = {ratio(data.as_shot_neutral[0]), ratio(data.as_shot_neutral[1]),
                         ratio(data.as_shot_neutral[2])};
    spec.getTempAndTintForRed(n[0], n[1], n[2], &temperature, &tint);
    spec.getCameraToRIMM(matrix, n[0], n[1], n[2]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  _QVImageInfo info;
  read_tiff_chain_record(bytes, info);
  if (info.dng.dng_img_data) {
    const auto spec = QVDNGColorSpec::initWithDNGImageData(
        info.dng.dng_img_data, info.samples_per_pixel, info.bits_per_sample);
    if (spec) {
      ask(*spec, *info.dng.dng_img_data);
      const auto again = QVDNGColorSpec::initWithDictionary(spec->storeToDictionary());
      if (again) ask(*again, *info.dng.dng_img_data);
    }
  }
  for (const IccProfile* profile :
       {info.colour.embedded_icc_profile1, info.colour.embedded_icc_profile2}) {
    if (profile) transform_one_pixel(profile);
  }
  release_image_info(&info);
  return 0;
}
