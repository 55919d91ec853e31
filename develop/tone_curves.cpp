/*
 * Gathers the tone curve settings into one comparable value. The initialiser is positional, so its
 * order must follow the members of ToneCurvesStage: the four flags, then master, red, green and
 * blue.
 */
#include "develop/tone_curves.h"

#include "settings/black_and_white_types.h"
#include "settings/qv_settings.h"
#include "settings/settings_codes.h"

ToneCurvesStage ToneCurvesStage::from_settings(const QVSettings& s) {
  return {inputIsCameraProfile(s.srcProfileType()),
          s.useEmbeddedToneCurve(),
          s.hasToneCurves(),
          bwMixesRawChannels(s.bwType()),
          {s.toneCurveRGBCurve(), s.toneCurveRGBCurveGamma()},
          {s.toneCurveRedCurve(), s.toneCurveRedCurveGamma()},
          {s.toneCurveGreenCurve(), s.toneCurveGreenCurveGamma()},
          {s.toneCurveBlueCurve(), s.toneCurveBlueCurveGamma()}};
}
