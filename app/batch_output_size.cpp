/*
 * Works out the pixel size of an exported image from its own size and the batch settings. The
 * export resolution is one number with a unit, which three getters restate per inch, centimetre
 * and millimetre. The size calculation uses them to turn a physical length into pixels, then
 * scales by percentage, by one side or into a box. Results stay fractional.
 */
#include <algorithm>

#include "app/batch_settings.h"

namespace {

constexpr float kInchesPerCM = 0.3937007784843445f;
constexpr float kInchesPerMM = 0.03937007859349251f;

// r × factor, or the default 72 pixels per inch in the same unit when that is not positive.
float resolution_in(float r, int32_t units, const float (&factors)[3], float fallback) {
  // An unknown unit is treated as unit 0, pixels per inch.
  float factor = units >= 0 && units <= 2 ? factors[units] : factors[0];
  float product = r * factor;
  return product > 0.0f || product != product ? product : fallback;
}

}  // namespace

float QVBatchSettings::exportPixelsPerInch() const {
  static constexpr float kFactors[3] = {1.0f, 2.54f, 25.4f};
  return resolution_in(fields_.exportResolution, fields_.exportUnits, kFactors, 72.0f);
}

float QVBatchSettings::exportPixelsPerCM() const {
  static constexpr float kFactors[3] = {kInchesPerCM, 1.0f, 10.0f};
  return resolution_in(fields_.exportResolution, fields_.exportUnits, kFactors,
                       72.0f * kInchesPerCM);
}

float QVBatchSettings::exportPixelsPerMM() const {
  static constexpr float kFactors[3] = {kInchesPerMM, 0.1f, 1.0f};
  return resolution_in(fields_.exportResolution, fields_.exportUnits, kFactors,
                       72.0f * kInchesPerMM);
}

QVBatchSettings::Size QVBatchSettings::getOutputSizeForExportOptions(Size in) const {
  // Codes here are one higher than exportUnits because 0 means plain pixels; -1 marks an unknown
  // unit, which leaves the size unchanged.
  auto per_unit = [this](int32_t unit) -> double {
    switch (unit) {
      case 0:
        return 1.0;
      case 1:
        return exportPixelsPerInch();
      case 2:
        return exportPixelsPerCM();
      case 3:
        return exportPixelsPerMM();
      default:
        return -1.0;
    }
  };
  auto scaled = [&](double factor) { return Size{in.width * factor, in.height * factor}; };
  const Fields& f = fields_;
  const int32_t option = f.scaleToOption;
  if (option == 0) {
    double factor = f.scaleToPercent == 0.0f ? 1.0 : f.scaleToPercent / 100.0;
    return scaled(factor);
  }
  if (option == 1 || option == 2) {
    double unit = per_unit(f.scaleToMaxUnits);
    if (unit < 0) return in;
    double side = option == 1 ? std::max(in.width, in.height) : std::min(in.width, in.height);
    // With 10 inches at 300 pixels per inch, a 6000 by 4000 image under option 1 scales by 3000 /
    // 6000 to 3000 by 2000.
    return scaled(f.scaleToMax * unit / side);
  }
  if (option < 3 || option > 5) return in;
  double unit = per_unit(f.scaleToUnits);
  if (unit < 0) return in;
  Size box{f.scaleToWidth * unit, f.scaleToHeight * unit};
  if (option == 3) return box;
  // Option 4 only shrinks; option 5 may also enlarge.
  if (option == 4 && box.width >= in.width && box.height >= in.height) return in;
  // The smaller ratio decides: 6000 by 4000 in a 1500 by 1500 box gives 0.25 and 0.375, hence 1500
  // by 1000.
  double rw = box.width / in.width, rh = box.height / in.height;
  if (rw > rh) return {in.width * rh, box.height};
  return {box.width, in.height * rw};
}
