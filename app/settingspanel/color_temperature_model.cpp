/*
 * Fits a temperature curve through two camera presets, measures a triple's temperature and green
 * correction, and inverts both measures by stepping. A search turns the starting triple into
 * ratios relative to the daylight preset, multiplies them by constant factors until the measured
 * value meets the target, and converts them back. The temperature search ends with a correction
 * search, because its own steps can shift the correction. Unusable input or a pass that reaches
 * the step limit gives an empty result.
 */
#include "app/settingspanel/color_temperature_model.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace {

constexpr double kTinyBlue = 1e-6;
constexpr double kFullCorrection = 255.0;
// A first-pass step moves the red-to-blue ratio by about 0.4 %; this many steps cover any
// reachable temperature, so a search that needs more is chasing a model without a solution.
constexpr int64_t kMaxStepsPerPass = 200000;

// Factors of one step on the daylight-relative ratios q_r, q_g and q_b.
struct StepFactors {
  double red;
  double green;
  double blue;
};

// One leg of a search. The tables alternate direction: a coarse leg passes the target, a finer one
// comes back over it, and the finest approaches it again from the first side.
struct SearchPass {
  StepFactors factors;
  bool stepWhileBelow;  // step while the value is below the target (else while above)
  bool singlePrecision;
};

// The factors act on daylight / triple, so a red factor below 1 raises the triple's red. Per step
// the triple's red-to-blue ratio changes by about +0.4 %, -0.04 % and +0.0008 %.
constexpr SearchPass kTemperatureUp[] = {
    {{0.9985158447286779, 1.0005051823609745, 1.002478820434082}, true, true},
    {{1.000148536802568, 0.9999494957954477, 0.9997524553216043}, false, true},
    {{0.9999970294889705, 1.000001010110109, 1.0000049515187117}, true, true},
};
constexpr SearchPass kTemperatureDown[] = {
    {{1.0014863612622245, 0.9994950727193811, 0.9975273089230865}, false, false},
    {{0.9998514852573369, 1.0000505067553558, 1.0002476059719365}, true, false},
    {{1.0000029705198534, 0.9999989898909115, 0.9999950485058059}, false, true},
};
// Red and blue share one factor, which leaves their ratio, and with it the temperature, unchanged
// apart from rounding. Green against red and blue moves by about +0.2 %, -0.02 % and +0.0004 % per
// step.
constexpr SearchPass kCorrectionUp[] = {
    {{0.9989903746491102, 1.0009906217066897, 0.9989903746491102}, true, false},
    {{1.0001010186386268, 0.9999009917651579, 1.0001010186386268}, false, false},
    {{0.999997979731309, 1.0000019802646904, 0.999997979731309}, true, false},
};
constexpr SearchPass kCorrectionDown[] = {
    {{1.0010106457244339, 0.99901035865351, 1.0010106457244339}, false, false},
    {{0.9998989915651079, 1.0000990180384433, 0.9998989915651079}, true, false},
    {{1.0000020202727724, 0.9999980197392311, 1.0000020202727724}, false, false},
};

bool usable(const WBTriple& triple) {
  return triple[0] > 0.0 && triple[1] > 0.0 && triple[2] > 0.0;
}

double logRedOverBlue(const WBTriple& triple) {
  // A blue at or below 0 is replaced, which keeps the division defined.
  const double blue = triple[2] > 0.0 ? triple[2] : kTinyBlue;
  return std::log(triple[0] / blue);
}

// tripleOf is the inverse of this; both divide by each channel, so callers check with usable()
// first.
WBTriple ratiosOf(const WBTriple& triple, const WBTriple& daylight) {
  return {daylight[0] / triple[0], daylight[1] / triple[1], daylight[2] / triple[2]};
}

WBTriple tripleOf(const WBTriple& ratios, const WBTriple& daylight) {
  return {daylight[0] / ratios[0], daylight[1] / ratios[1], daylight[2] / ratios[2]};
}

// Runs three passes on the ratios, each stepping while the measured value is on its side of
// the target; false when a pass does not settle.
template <size_t N>
bool runPasses(const SearchPass (&passes)[N], WBTriple& ratios, double target,
               const std::function<double(const WBTriple&)>& measure) {
  for (const SearchPass& pass : passes) {
    const auto shouldStep = [&] {
      double value = measure(ratios);
      double wanted = target;
      // Rounding both sides to float lets values that differ by less than float can hold count as
      // equal, which ends the pass.
      if (pass.singlePrecision) {
        value = static_cast<float>(value);
        wanted = static_cast<float>(wanted);
      }
      return pass.stepWhileBelow ? value < wanted : value > wanted;
    };
    // The limit applies to each pass separately. A pass that starts on the far side of its target
    // takes no step and counts as settled.
    int64_t steps = 0;
    while (shouldStep()) {
      if (++steps > kMaxStepsPerPass) return false;
      ratios[0] *= pass.factors.red;
      ratios[1] *= pass.factors.green;
      ratios[2] *= pass.factors.blue;
    }
  }
  return true;
}

bool correctionSearch(const WBTriple& daylight, WBTriple& ratios, double target) {
  const auto correction = [&daylight](const WBTriple& q) {
    return colorCorrectionValue(tripleOf(q, daylight), daylight);
  };
  // The direction is picked once, from the value before the first step; a target equal to it
  // leaves the ratios untouched.
  const double start = correction(ratios);
  if (target > start) return runPasses(kCorrectionUp, ratios, target, correction);
  if (target < start) return runPasses(kCorrectionDown, ratios, target, correction);
  return true;
}

}  // namespace

std::optional<ColorTemperatureModel> ColorTemperatureModel::fit(const TemperaturePresets& presets) {
  if (!presets.tungsten || !presets.daylight) return std::nullopt;
  if (!usable(*presets.tungsten) || !usable(*presets.daylight)) return std::nullopt;
  const double t7 = presets.tungstenKelvin > 0.0 ? presets.tungstenKelvin : kTungstenDefaultKelvin;
  const double t5 = presets.daylightKelvin > 0.0 ? presets.daylightKelvin : kDaylightDefaultKelvin;
  if (t5 == t7) return std::nullopt;
  const double l7 = logRedOverBlue(*presets.tungsten);
  const double l5 = logRedOverBlue(*presets.daylight);
  // Setting A = T * (ln(r / b) + N) equal for both presets gives N. With logs 0 at 2800 K and 0.54
  // at 5500 K, n = (0 - 2970) / 2700 = -1.1 and a = 2800 * -1.1 = -3080. Reading the daylight log
  // back gives -3080 / (0.54 - 1.1) = 5500. The pole then lies at a log of 1.1.
  const double n = (t7 * l7 - t5 * l5) / (t5 - t7);
  const double a = t7 * (l7 + n);
  if (!std::isfinite(n) || !std::isfinite(a)) return std::nullopt;
  return ColorTemperatureModel(a, n);
}

double ColorTemperatureModel::temperatureOf(const WBTriple& triple) const {
  const double kelvin = a_ / (logRedOverBlue(triple) + n_);
  // On the pole the division gives no number; beyond it a negative one.
  if (!std::isfinite(kelvin) || kelvin < 0.0) return kBeyondModelKelvin;
  return kelvin;
}

double colorCorrectionValue(const WBTriple& triple, const WBTriple& daylightPreset) {
  for (size_t i = 0; i < 3; ++i) {
    if (triple[i] == 0.0 || daylightPreset[i] == 0.0) return 0.0;
  }
  // Half the daylight green gives z = 2 / 1 = 2 and so 255; double the green gives z = 0.5, and
  // its reciprocal 2 gives -255. Taking the reciprocal below 1 makes the scale symmetric around 0.
  const double z = (daylightPreset[1] / triple[1]) /
                   ((daylightPreset[0] / triple[0] + daylightPreset[2] / triple[2]) / 2.0);
  if (z > 1.0) return kFullCorrection * (z - 1.0);
  if (z < 1.0) return -kFullCorrection * (1.0 / z - 1.0);
  return 0.0;
}

bool presetsFollowTemperature(const TemperaturePresets& presets) {
  const auto redOverBlue = [](const std::optional<WBTriple>& preset) {
    return preset ? (*preset)[0] / (*preset)[2] : 1.0;
  };
  // The comparison is strict, so two missing presets, 1 against 1, give false.
  return redOverBlue(presets.daylight) > redOverBlue(presets.tungsten);
}

std::optional<WBTriple> searchColorTemperature(const TemperaturePresets& presets,
                                               const WBTriple& start, double kelvin) {
  const std::optional<ColorTemperatureModel> model = ColorTemperatureModel::fit(presets);
  if (!model || !usable(start)) return std::nullopt;
  // A fitted model implies that the daylight preset exists and has positive channels, so the
  // dereference and the later divisions hold.
  const WBTriple& daylightPreset = *presets.daylight;
  // Measured before any step, since this is the value the final correction search restores.
  const double startCorrection = colorCorrectionValue(start, daylightPreset);
  WBTriple ratios = ratiosOf(start, daylightPreset);
  const auto temperature = [&](const WBTriple& q) {
    return model->temperatureOf(tripleOf(q, daylightPreset));
  };
  const double startKelvin = temperature(ratios);
  bool settled = true;
  // Both conditions compare with the temperature taken before stepping, so at most one of the two
  // searches runs.
  if (kelvin > startKelvin) settled = runPasses(kTemperatureUp, ratios, kelvin, temperature);
  if (kelvin < startKelvin) settled = runPasses(kTemperatureDown, ratios, kelvin, temperature);
  if (!settled || !correctionSearch(daylightPreset, ratios, startCorrection)) return std::nullopt;
  return tripleOf(ratios, daylightPreset);
}

std::optional<WBTriple> searchColorCorrection(const WBTriple& daylightPreset, const WBTriple& start,
                                              double correction) {
  // No tungsten preset is needed here: the steps keep red to blue fixed without consulting the
  // temperature model.
  if (!usable(daylightPreset) || !usable(start)) return std::nullopt;
  WBTriple ratios = ratiosOf(start, daylightPreset);
  if (!correctionSearch(daylightPreset, ratios, correction)) return std::nullopt;
  return tripleOf(ratios, daylightPreset);
}
