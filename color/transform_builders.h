#pragma once

#include "color/color_world.h"
#include "color/transform_plan.h"

// The colour transforms the processor builds from its slots. Legend: S the source
// (chromaVariantProfile, else srcProfile, else the engine's sRGB), W workingProfile or else
// destProfile, O destProfile, Os destProfile or else sRGB, I the internal RGB profile, L
// labProfile, X xyzProfile, D the device link given, bw fx lc cc the stage profiles that
// are set. Each kind is one builder pair of the processor (buildInputToWorkingColorTransform:
// codeFragment: and buildInputToWorkingColorTransformLCMS, and so on).
enum class ColorTransformKind {
  InputToWorking,           // S, bw, W                       RGB to RGB (probes)
  InputToInternal,          // S, bw, I (raw monochrome path: its two profiles)
  LabToWorking,             // L, bw, W                       Lab to RGB
  XYZToWorking,             // X, bw, W                       XYZ to RGB
  LabToInternal,            // L, I                           Lab to RGB
  InputToLab,               // S, bw, fx, lc, cc, L           RGB to Lab
  InternalToLab,            // I, bw, fx, lc, cc, L           RGB to Lab
  WorkingToLab,             // W, bw, fx, lc, cc, L           RGB to Lab
  LabToOutput,              // L, W, D=rgbCurves, W, O; without curves L, Os
  MinimalInternalToOutput,  // I, Os
  RGBCurves,                // I, W, D, W, O
  DeviceLink,               // D alone
  InternalToWorking,        // I, then workingProfile or else sRGB
  WholeChain,               // S, bw, fx, lc, cc, [W, rgbCurves, W], Os
};

// The step plan of `kind` for `engine`; `device_link` is D of RGBCurves and DeviceLink. A
// profile the chain needs that is absent gives a plan with status
// kColorTransformProfileMissing and no steps.
TransformPlan planColorTransform(const ColorWorld& world, ColorEngine engine,
                                   ColorTransformKind kind,
                                   const IccProfile* device_link = nullptr);

// Plans and builds; the Little CMS engine builds in `lcms_context` (the processor's), the
// ColorSync-style engine in the default context. A transform that cannot be built is an
// error: the status says why and *out stays null.
ColorTransformStatus buildColorTransform(const ColorWorld& world, ColorEngine engine,
                                           ColorTransformKind kind, const IccProfile* device_link,
                                           cmsContext lcms_context, ColorTransformHandle* out);
