#pragma once

// The demosaic method codes (`demosaicType`) and the driver each selects per sensor kind.
// Codes without a case of their own select the sensor kind's default method.

enum class BayerMethod {
  kHifi,  // "HiFi 26.5", the default
  kV2,    // "v2 Standard" and "v2 Soft Look", at a white level of 65535
  kV3DetailPlus,
  kV3Standard,
  kV3Smooth,
  kV3Ultimate,
  kV4DetailPlus,
  kV4Smoother,
  kV3MonoDetailPlus,
  kV3Mono,
  kV3MonoSmooth,
  kHifiBw,  // the black-and-white filter renderings, told apart by the code
  kCopyMonoSensor,
  kCopyMonoSensorPlus,
  kLegatoMono,
};

// Which plane a dual-pixel code demosaics when the file has a second frame.
enum class DualPixelPlane {
  kMain,
  kSecond,  // the second frame instead of the main one
  kMerged,  // both frames merged for a wider dynamic range
};

struct BayerRoute {
  BayerMethod method;
  DualPixelPlane plane;
  bool operator==(const BayerRoute&) const = default;
};

enum class XTransMethod {
  kV3DetailPlus,  // the default
  kV2,
  kV2Soft,
  kV3Standard,
  kV3Smooth,
  kMonoDetailPlus,
  kMono,
  kMonoSmooth,
};

BayerRoute bayer_route_for_code(int code);
XTransMethod xtrans_method_for_code(int code);
