/*
 * Turns a step plan into a transform that can convert pixels. realise() opens the profiles,
 * settles intents and flags, and tries the matrix evaluator first; if that declines, it creates
 * the Little CMS transform at once and attaches a Lab evaluator to it. ColorTransform::convert
 * follows the same preference, and handle() creates the Little CMS transform that the matrix path
 * put off.
 */
#include "color/transform_plan.h"

#include <cstdio>
#include <new>

#include "color/lab_shaper_transform.h"

namespace {

bool isPcs(cmsColorSpaceSignature space) {
  return space == cmsSigXYZData || space == cmsSigLabData;
}

// The direction in which Little CMS will use each profile of a chain.
bool directionsMatch(const TransformPlan& plan, const std::vector<LcmsProfileHandle>& opened) {
  cmsColorSpaceSignature current = cmsSigRgbData;
  for (size_t i = 0; i < opened.size(); ++i) {
    cmsHPROFILE profile = opened[i].get();
    const cmsProfileClassSignature device_class = cmsGetDeviceClass(profile);
    TransformDirection expected;
    if (device_class == cmsSigLinkClass) {
      expected = TransformDirection::DeviceToDevice;
      current = cmsGetPCS(profile);
    } else if (device_class == cmsSigAbstractClass) {
      expected = TransformDirection::PCSToPCS;
      current = cmsGetPCS(profile);
    } else if (i == 0 || !isPcs(current)) {
      expected = TransformDirection::DeviceToPCS;
      current = cmsGetPCS(profile);
    } else {
      expected = TransformDirection::PCSToDevice;
      current = cmsGetColorSpace(profile);
    }
    if (plan.steps[i].direction != expected) return false;
  }
  return true;
}

// Looks at the pixel format, not at the first profile.
bool pcsInput(uint32_t format) {
  return T_COLORSPACE(format) == PT_Lab || T_COLORSPACE(format) == PT_XYZ;
}

}  // namespace

std::string colorMatchingFailedMessage(ColorTransformStatus status) {
  // Even the longest int, -2147483648, gives 42 characters, so the text is not cut.
  char text[64];
  std::snprintf(text, sizeof text, "Color matching failed (Error %d).", static_cast<int>(status));
  return text;
}

namespace {

// Little CMS takes these arrays through non-const pointers, so the const chain is copied first.
// The null profile and the 0 after it mean no gamut check. A refused chain gives an empty handle.
LcmsTransformHandle createTransform(const LcmsChain& chain, uint32_t input_format,
                                     uint32_t output_format) {
  std::vector<cmsHPROFILE> profiles;
  for (const LcmsProfileHandle& profile : chain.profiles) profiles.push_back(profile.get());
  std::vector<cmsBool> compensation = chain.compensation;
  std::vector<cmsUInt32Number> intents = chain.intents;
  std::vector<cmsFloat64Number> adaptation = chain.adaptation;
  return LcmsTransformHandle(cmsCreateExtendedTransform(
      chain.context, static_cast<cmsUInt32Number>(profiles.size()), profiles.data(),
      compensation.data(), intents.data(), adaptation.data(), nullptr, 0, input_format,
      output_format, chain.flags));
}

}  // namespace

// Threads that ask together wait for one build. A refusal is final: later calls return null
// without trying again. When the transform was given to the constructor there is no chain, and the
// lambda does nothing.
cmsHTRANSFORM ColorTransform::handle() const {
  std::call_once(deferred_built_, [this] {
    if (chain_) transform_ = createTransform(*chain_, input_format_, output_format_);
  });
  return transform_.get();
}

void ColorTransform::convert(const void* source, size_t source_row_bytes, void* target,
                             size_t target_row_bytes, uint32_t width, uint32_t height) const {
  // Has to come first: for a deferred chain transform_ may still be empty, and convert() does not
  // call handle() to fill it.
  if (fast_) {
    fast_->convert(source, source_row_bytes, target, target_row_bytes, width, height);
    return;
  }
  // A matrix/TRC profile to or from Lab has its own evaluator too, kept by the Little CMS
  // transform.
  if (const LabShaperTransform* lab = LabShaperTransform::of(transform_.get())) {
    lab->convert(source, source_row_bytes, target, target_row_bytes, width, height);
    return;
  }
  // The two zeros are plane strides, unused because the samples are interleaved.
  cmsDoTransformLineStride(transform_.get(), source, target, width, height,
                           static_cast<cmsUInt32Number>(source_row_bytes),
                           static_cast<cmsUInt32Number>(target_row_bytes), 0, 0);
}

namespace {

ColorTransformStatus realise(const TransformPlan& plan, cmsContext context,
                             ColorTransformHandle* out) {
  if (plan.status != kColorTransformOK) return plan.status;
  const size_t count = plan.steps.size();
  // Little CMS links at most 255 profiles.
  if (count == 0 || count > 255) return kColorTransformNotBuilt;

  LcmsChain chain;
  chain.context = context;
  std::vector<cmsHPROFILE> profiles;
  // A negative argument leaves the state as it is and returns it. The extended call wants one
  // value per profile, so it is repeated for each step.
  const cmsFloat64Number adaptation_state = cmsSetAdaptationState(-1);  // a query
  chain.adaptation.assign(count, adaptation_state);
  for (const TransformStep& step : plan.steps) {
    // The chain owns the opened profiles, while the separate list of raw handles is just for the
    // evaluators.
    chain.profiles.push_back(icc_profile_open(step.profile.get(), context));
    if (chain.profiles.back() == nullptr) return kColorTransformProfileMissing;
    profiles.push_back(chain.profiles.back().get());
    chain.compensation.push_back(step.blackPointCompensation ? TRUE : FALSE);
    // Only ColorSync-style steps still carry the marker here; finish() has already put real
    // intents into Little CMS plans.
    chain.intents.push_back(step.intent == kIntentFromProfileHeader
                                ? cmsGetHeaderRenderingIntent(chain.profiles.back().get())
                                : step.intent);
  }

  cmsUInt32Number flags = plan.flags | cmsFLAGS_NOCACHE;
  if (plan.engine == ColorEngine::ColorSync) {
    // Class and colour spaces are read from the opened profiles, so this cannot run earlier.
    // Little CMS plans skip it because their directions are not used.
    if (!directionsMatch(plan, chain.profiles)) return kColorTransformPlanUnsupported;
    if (plan.bestQuality) flags |= cmsFLAGS_HIGHRESPRECALC;
  }
  // A table sampled over Lab or XYZ has most of its nodes outside the output gamut; they are
  // clipped, and interpolating between them moves saturated colours by hundreds of codes.
  // Such inputs are evaluated pixel by pixel instead.
  if (pcsInput(plan.inputFormat)) flags |= cmsFLAGS_NOOPTIMIZE;
  chain.flags = flags;
  std::unique_ptr<const MatrixShaperTransform> fast = MatrixShaperTransform::build(
      profiles, chain.intents, chain.compensation, plan.inputFormat, plan.outputFormat, flags);
  // The chain moves into the transform and keeps its profiles open for handle(). Little CMS has
  // not seen the chain yet, so OK here does not promise that handle() will succeed.
  if (fast) {
    *out = std::make_unique<ColorTransform>(std::move(chain), plan.inputFormat, plan.outputFormat,
                                            std::move(fast));
    return kColorTransformOK;
  }
  // A finished Little CMS transform no longer needs its profiles, so the local chain may close
  // them on return.
  LcmsTransformHandle transform = createTransform(chain, plan.inputFormat, plan.outputFormat);
  if (transform == nullptr) return kColorTransformNotBuilt;
  // The Lab evaluator is built while the profiles are still open. Where convert() finds none
  // attached, Little CMS does the work.
  LabShaperTransform::attach(transform.get(),
                             LabShaperTransform::build(context, profiles, chain.intents,
                                                       chain.compensation, plan.inputFormat,
                                                       plan.outputFormat, flags));
  *out = std::make_unique<ColorTransform>(std::move(transform), plan.inputFormat,
                                          plan.outputFormat);
  return kColorTransformOK;
}

}  // namespace

ColorTransformStatus realiseTransformPlan(const TransformPlan& plan, cmsContext context,
                                            ColorTransformHandle* out) {
  *out = nullptr;
  try {
    // realise() sets *out only just before it returns OK, so a failure or an exception leaves the
    // null stored above.
    return realise(plan, context, out);
  } catch (const std::bad_alloc&) {
    return kColorTransformNotBuilt;
  }
}
