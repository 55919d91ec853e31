#include "develop/curve_stages.h"

#include "settings/qv_settings.h"

RGBCurvesStage RGBCurvesStage::from_settings(const QVSettings& s) {
  return {s.hasRGBCurves(),
          {s.rgbCurve(), s.rgbCurveGamma()},
          {s.redCurve(), s.redCurveGamma()},
          {s.greenCurve(), s.greenCurveGamma()},
          {s.blueCurve(), s.blueCurveGamma()}};
}

LabCurvesStage LabCurvesStage::from_settings(const QVSettings& s) {
  return {s.hasLabCurves(),
          {s.LCurve(), s.LCurveGamma()},
          {s.aCurve(), s.aCurveGamma()},
          {s.bCurve(), s.bCurveGamma()}};
}

ChromaCurveStage ChromaCurveStage::from_settings(const QVSettings& s) {
  return {s.hasCCurve(), {s.CCurve(), s.CCurveGamma()}};
}
