#include "demosaic/demosaic_methods.h"

BayerRoute bayer_route_for_code(int code) {
  switch (code) {
    case 200:
    case 210:
      return {BayerMethod::kV2, DualPixelPlane::kMain};
    case 300:
      return {BayerMethod::kV3DetailPlus, DualPixelPlane::kMain};
    case 310:
      return {BayerMethod::kV3Standard, DualPixelPlane::kMain};
    case 320:
      return {BayerMethod::kV3Smooth, DualPixelPlane::kMain};
    case 330:
      return {BayerMethod::kV3Ultimate, DualPixelPlane::kMain};
    case 350:
      return {BayerMethod::kV4DetailPlus, DualPixelPlane::kMain};
    case 352:
      return {BayerMethod::kV4DetailPlus, DualPixelPlane::kSecond};
    case 353:
      return {BayerMethod::kV4DetailPlus, DualPixelPlane::kMerged};
    case 360:
      return {BayerMethod::kV4Smoother, DualPixelPlane::kMain};
    case 362:
      return {BayerMethod::kV4Smoother, DualPixelPlane::kSecond};
    case 363:
      return {BayerMethod::kV4Smoother, DualPixelPlane::kMerged};
    case 400:
      return {BayerMethod::kV3MonoDetailPlus, DualPixelPlane::kMain};
    case 410:
      return {BayerMethod::kV3Mono, DualPixelPlane::kMain};
    case 420:
      return {BayerMethod::kV3MonoSmooth, DualPixelPlane::kMain};
    case 550:
      return {BayerMethod::kCopyMonoSensor, DualPixelPlane::kMain};
    case 551:
      return {BayerMethod::kCopyMonoSensorPlus, DualPixelPlane::kMain};
    case 552:
      return {BayerMethod::kLegatoMono, DualPixelPlane::kMain};
    default:
      // 516 to 518 have no menu item but render like their neighbours.
      if (code >= 510 && code <= 522) return {BayerMethod::kHifiBw, DualPixelPlane::kMain};
      return {BayerMethod::kHifi, DualPixelPlane::kMain};
  }
}

XTransMethod xtrans_method_for_code(int code) {
  switch (code) {
    case 200:
      return XTransMethod::kV2;
    case 210:
      return XTransMethod::kV2Soft;
    case 310:
      return XTransMethod::kV3Standard;
    case 320:
      return XTransMethod::kV3Smooth;
    case 400:
      return XTransMethod::kMonoDetailPlus;
    case 410:
      return XTransMethod::kMono;
    case 420:
      return XTransMethod::kMonoSmooth;
    default:
      return XTransMethod::kV3DetailPlus;
  }
}
