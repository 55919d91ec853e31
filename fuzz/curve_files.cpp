// The settings panel's curve-file readers on arbitrary bytes: every reader must give either
// nothing or curves that the editor can take (whole knots within 0..255, inputs rising), and a
// curves file read back from what the writer makes of its curves must give the same curves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/settingspanel/curve_files.h"
#include "app/settingspanel/curve_knots.h"
#include "app/settingspanel/curve_resampled_files.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check_curves(const CurveFileContents& contents, size_t count) {
  if (contents.status != CurveFileStatus::Ok) {
    require(contents.curves.empty());
    return;
  }
  require(contents.curves.size() == count);
  std::vector<const SettingsCurve*> writable;
  for (const SettingsCurve& curve : contents.curves) {
    require(is_valid_knot_list(curve));
    if (curve.size() / 2 > kMaxCurveFileKnots) return;
    writable.push_back(&curve);
  }
  CurveFileContents back = read_curves_file(write_curves_file(writable), count);
  require(back.status == CurveFileStatus::Ok && back.curves == contents.curves);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (size_t count : {size_t{4}, size_t{8}}) {
    check_curves(read_curves_file(bytes, count), count);
    check_curves(read_transfer_function_file(bytes, count), count);
  }
  if (auto records = read_own_tone_curves_file(bytes, tone_curve_exposure_for_model("ILCE-7"))) {
    for (const ToneCurveRecord& record : *records) {
      require(is_tone_curve_channel(record.channel) && is_valid_knot_list(record.knots));
    }
  }
  if (auto knots = read_leaf_tone_curve_file(bytes)) require(is_valid_knot_list(*knots));
  if (auto knots = read_fcrv_tone_curve_file(bytes)) require(is_valid_knot_list(*knots));
  return 0;
}
