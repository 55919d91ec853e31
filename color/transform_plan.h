#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "color/color_transform_handle.h"
#include "color/matrix_shaper_transform.h"
#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"

// Results of building a colour transform.
enum class ColorTransformStatus : int32_t {
  kColorTransformOK = 0,
  kColorTransformProfileMissing = -1,   // absent, or it does not open
  kColorTransformNotBuilt = -2,         // Little CMS refused the chain
  kColorTransformPlanUnsupported = -3,  // a step direction it cannot follow
};
using enum ColorTransformStatus;

// "Color matching failed (Error %d)." for a status.
std::string colorMatchingFailedMessage(ColorTransformStatus status);

// Both colour engines run on Little CMS, each with its own step plan: the ColorSync-style
// engine lists directed steps with one intent for all and compensation by direction; the
// Little CMS engine lists profiles with per-profile intents and compensation.
enum class ColorEngine { ColorSync, LittleCMS };

enum class TransformDirection { DeviceToPCS, PCSToPCS, PCSToDevice, DeviceToDevice };

// The intent of a step that follows its profile's header.
inline constexpr uint32_t kIntentFromProfileHeader = 0xFFFFFFFFu;

struct TransformStep {
  IccProfileHandle profile;
  bool builtinSRGB = false;                                        // the engine's own sRGB stand-by
  TransformDirection direction = TransformDirection::DeviceToPCS;  // ColorSync-style only
  uint32_t intent = kIntentFromProfileHeader;
  bool blackPointCompensation = false;
};

struct TransformPlan {
  ColorEngine engine = ColorEngine::LittleCMS;
  ColorTransformStatus status = kColorTransformOK;  // not OK: no steps, nothing to build
  std::vector<TransformStep> steps;
  uint32_t inputFormat = 0;  // TYPE_RGB_16, TYPE_Lab_16 or TYPE_XYZ_16
  uint32_t outputFormat = 0;
  uint32_t flags = 0;        // Little CMS: the quality flags and the compensation flag
  bool bestQuality = false;  // ColorSync-style
};

// A chain as Little CMS is given it: its profiles open in `context`, with a compensation flag,
// an intent and an adaptation state each.
struct LcmsChain {
  cmsContext context = nullptr;
  std::vector<LcmsProfileHandle> profiles;
  std::vector<cmsBool> compensation;
  std::vector<cmsUInt32Number> intents;
  std::vector<cmsFloat64Number> adaptation;
  uint32_t flags = 0;
};

// A built transform. Built without Little CMS's one-pixel cache, so that strip workers on
// several threads may run one transform at once. A chain of two matrix/TRC profiles converts
// through its own evaluator (`fast`), and its Little CMS transform, which then only gives the
// handle, is built when the handle is first asked for (building it costs more than a small
// image's conversion). Must be freed before the Little CMS context it was built in.
class ColorTransform {
 public:
  ColorTransform(LcmsTransformHandle transform, uint32_t input_format, uint32_t output_format,
                 std::unique_ptr<const MatrixShaperTransform> fast = nullptr)
      : transform_(std::move(transform)),
        fast_(std::move(fast)),
        input_format_(input_format),
        output_format_(output_format) {}
  // The Little CMS transform of `chain` left to be built on demand.
  ColorTransform(LcmsChain chain, uint32_t input_format, uint32_t output_format,
                 std::unique_ptr<const MatrixShaperTransform> fast)
      : chain_(std::move(chain)),
        fast_(std::move(fast)),
        input_format_(input_format),
        output_format_(output_format) {}

  // Null when Little CMS refuses the chain the transform deferred.
  cmsHTRANSFORM handle() const;
  uint32_t inputFormat() const { return input_format_; }
  uint32_t outputFormat() const { return output_format_; }
  bool evaluatedAsMatrixShaper() const { return fast_ != nullptr; }

  // Converts width x height pixels of three 16-bit samples; rows may have padding. Source
  // and target may be the same memory.
  void convert(const void* source, size_t source_row_bytes, void* target, size_t target_row_bytes,
               uint32_t width, uint32_t height) const;

 private:
  mutable std::once_flag deferred_built_;
  mutable LcmsTransformHandle transform_;
  std::optional<LcmsChain> chain_;  // the deferred transform's chain
  std::unique_ptr<const MatrixShaperTransform> fast_;
  uint32_t input_format_;
  uint32_t output_format_;
};

// Opens the plan's profiles in `context` and builds the transform into *out. The ColorSync-
// style plan must give each step the direction Little CMS takes for it.
ColorTransformStatus realiseTransformPlan(const TransformPlan& plan, cmsContext context,
                                            ColorTransformHandle* out);
