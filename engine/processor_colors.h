#pragma once

#include <functional>
#include <memory>

#include "color/color_transform_handle.h"
#include "color/color_world.h"
#include "develop/curve_stages.h"
#include "engine/render_plan.h"
#include "platform/icc/lcms_handles.h"

class DngColorSpecModel;
class DngCameraProfileModel;

// The processor's colour world: the profile slots the transform builders read, with the fixed
// Lab, XYZ and monochrome-mixer profiles made once; the curve rows the curve profiles were
// made from; the core kernel's tone tables (the camera's tone curve or the settings' curves);
// the document's DNG colour models; the Little CMS context and the colour transforms of the
// render's chain. The processor changes it only under its colour-world lock.
struct ProcessorColors {
  // `internalRgbProfile` answers the application's internal working RGB profile at each build.
  explicit ProcessorColors(std::function<const IccProfile*()> internalRgbProfile);
  ~ProcessorColors();
  ProcessorColors(const ProcessorColors&) = delete;
  ProcessorColors& operator=(const ProcessorColors&) = delete;

  // False when the XYZ profile cannot be built: every other stage can run without its
  // profile, no colour chain without that one.
  bool buildFixedProfiles();
  // The transforms go; the next preparation builds them again.
  void dropTransforms();

  ColorWorld world;
  ToneCurveTables toneTables;
  // The curve stages the world's curve profiles were built from.
  struct CurveStages {
    RGBCurvesStage rgb;
    LabCurvesStage lab;
    ChromaCurveStage chroma;
  } curveStages;
  std::shared_ptr<DngColorSpecModel> dngColorSpec;
  std::shared_ptr<DngCameraProfileModel> dngCameraProfile;
  LcmsContextHandle lcmsContext;

  bool needsColorTransformSetup = true;
  ColorTransformHandle inColorTransform;
  ColorTransformHandle interColorTransform;   // internal RGB to Lab (monochrome order)
  ColorTransformHandle interColorTransform2;  // Lab to internal RGB (monochrome order)
  ColorTransformHandle outColorTransform;
};
