/*
 * Chooses which profiles a colour transform passes through, in what order and direction, and then
 * has the chain built. planColorTransform runs one Planner per request: its switch adds steps in
 * the order the colours travel, and finish() then fills in intents, compensation and quality for
 * the chosen engine. A missing profile is only noted while steps are added and turns the whole
 * plan into a failure at the end, so the cases need no checks of their own. buildColorTransform
 * passes the plan on to realiseTransformPlan.
 */
#include "color/transform_builders.h"

#include "settings/black_and_white_types.h"

namespace {

constexpr uint32_t kRgbSignature = 0x52474220;  // 'RGB '

using Kind = ColorTransformKind;
using Dir = TransformDirection;

// Made once, on first use, and shared by later plans. add() recognises the stand-by by this
// pointer, so it has to stay the same object.
const IccProfile* srgbStandby() {
  static const IccProfileHandle srgb = icc_profile_create_srgb();
  return srgb.get();
}

// Collects the steps of a single plan. It keeps a reference to the world, which must outlive it,
// and is spent once finish() has moved the plan out.
class Planner {
 public:
  Planner(const ColorWorld& world, ColorEngine engine) : world_(world), engine_(engine) {
    plan_.engine = engine;
    plan_.inputFormat = TYPE_RGB_16;
    plan_.outputFormat = TYPE_RGB_16;
    // A world without this function leaves internal_ null. That fails only the kinds that add the
    // internal profile.
    internal_ =
        world.internalUltraGamutRGB_Profile ? world.internalUltraGamutRGB_Profile() : nullptr;
  }

  bool compensate() const { return world_.engine.useBlackPointCompensation; }
  const IccProfile* internal() const { return internal_; }
  // Null when both slots are empty, which add() then records as a missing profile.
  const IccProfile* working() const {
    return world_.workingProfile ? world_.workingProfile.get() : world_.destProfile.get();
  }

  void formats(uint32_t input, uint32_t output) {
    plan_.inputFormat = input;
    plan_.outputFormat = output;
  }
  void forceBestQuality() { forced_best_ = true; }
  void intentsFromHeaderOf(const IccProfile* profile) { intent_source_ = profile; }

  // `lcms_compensation`: whether the Little CMS engine compensates this profile; the
  // ColorSync-style engine compensates by direction.
  void add(const IccProfile* profile, Dir direction, bool lcms_compensation) {
    if (profile == nullptr) {
      // Later calls may go on adding steps; finish() throws them away.
      missing_ = true;
      return;
    }
    TransformStep step;
    // The step holds a reference of its own, so the plan does not lean on the world's slots.
    step.profile = icc_profile_retain(profile);
    // Compares identity, not content: an sRGB profile set in the world does not count as the
    // stand-by.
    step.builtinSRGB = profile == srgbStandby();
    step.direction = direction;
    step.blackPointCompensation = lcms_compensation;
    plan_.steps.push_back(std::move(step));
  }

  void addOrSrgb(const IccProfile* profile, Dir direction) {
    add(profile != nullptr ? profile : srgbStandby(), direction, compensate());
  }

  // An RGB-output device link enters the ColorSync-style chain as itself and then the output
  // profile entering the connection space; Little CMS follows the link on its own.
  void source() {
    const IccProfile* source =
        world_.chromaVariantProfile ? world_.chromaVariantProfile.get() : world_.srcProfile.get();
    if (source != nullptr && engine_ == ColorEngine::ColorSync &&
        icc_profile_header(source).pcs == kRgbSignature) {
      // After the link the colours are RGB values read as those of destProfile, so that profile
      // must take them into the connection space before any Lab stage. There is no sRGB fallback
      // here: without destProfile the plan fails.
      add(source, Dir::DeviceToDevice, false);
      add(world_.destProfile.get(), Dir::DeviceToPCS, compensate());
      return;
    }
    addOrSrgb(source, Dir::DeviceToPCS);
  }

  // An unset stage is skipped, whereas add() would mark the plan as missing a profile.
  void stage(const IccProfileHandle& profile, bool lcms_compensation) {
    if (profile) add(profile.get(), Dir::PCSToPCS, lcms_compensation);
  }

  // The order counts, since each stage works on the result of the one before: the chroma curve
  // sees a* and b* as the Lab curves left them.
  void labStages(bool lcms_compensation) {
    stage(world_.bwProfile, lcms_compensation);
    stage(world_.fxProfile, lcms_compensation);
    stage(world_.labCurvesProfile, lcms_compensation);
    stage(world_.chromaCurveProfile, lcms_compensation);
  }

  // W leaving, the curves link, W entering again.
  void curvesInWorkingSpace(const IccProfile* link) {
    add(working(), Dir::PCSToDevice, compensate());
    add(link, Dir::DeviceToDevice, false);
    add(working(), Dir::DeviceToPCS, compensate());
  }

  // Must be called last and once. The intent and the ColorSync-style compensation set here replace
  // what the steps held before.
  TransformPlan finish() {
    if (missing_) {
      TransformPlan failed;
      failed.engine = engine_;
      failed.status = kColorTransformProfileMissing;
      return failed;
    }
    const int32_t chosen = world_.engine.colorMatchRenderingIntent;
    // Values 0 to 3 are the ICC rendering intents and apply to every step. Any other value, such
    // as -1, leaves the choice to the profile headers.
    const bool fixed_intent = chosen >= 0 && chosen <= 3;
    for (TransformStep& step : plan_.steps) {
      if (engine_ == ColorEngine::ColorSync) {
        // The header marker is resolved later, in realise(), once the profile is open.
        step.intent = fixed_intent ? static_cast<uint32_t>(chosen) : kIntentFromProfileHeader;
        step.blackPointCompensation = compensate() && (step.direction == Dir::DeviceToPCS ||
                                                       step.direction == Dir::PCSToDevice);
      } else if (fixed_intent) {
        step.intent = static_cast<uint32_t>(chosen);
      } else {
        // With an intent source, all steps share its header's intent. LabToOutput with curves thus
        // runs its five steps with the intent of the curves link, not five separate ones.
        const IccProfile* header = intent_source_ != nullptr ? intent_source_ : step.profile.get();
        step.intent = icc_profile_header(header).rendering_intent;
      }
    }
    if (engine_ == ColorEngine::ColorSync) {
      // The unsigned cast makes a negative setting a very large number, so it counts as best
      // quality too.
      plan_.bestQuality =
          forced_best_ || static_cast<uint32_t>(world_.engine.colorMatchQuality) >= 2;
    } else {
      plan_.flags =
          world_.engine.lcmsQualityFlags | (compensate() ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0u);
    }
    return std::move(plan_);
  }

 private:
  const ColorWorld& world_;
  ColorEngine engine_;
  TransformPlan plan_;
  const IccProfile* internal_ = nullptr;
  const IccProfile* intent_source_ = nullptr;
  bool forced_best_ = false;
  bool missing_ = false;
};

}  // namespace

TransformPlan planColorTransform(const ColorWorld& world, ColorEngine engine, Kind kind,
                                   const IccProfile* device_link) {
  Planner plan(world, engine);
  const bool p = plan.compensate();
  const IccProfile* lab = world.labProfile.get();
  const bool mono = bwMixesRawChannels(world.bwType);
  // A kind without a case would leave the plan with no steps, which realise() answers with
  // kColorTransformNotBuilt.
  switch (kind) {
    case Kind::InputToWorking:
      plan.source();
      // This false reaches only the Little CMS engine; finish() works compensation out again for
      // the other one, where a Lab to Lab step gets none.
      plan.stage(world.bwProfile, false);
      plan.add(plan.working(), Dir::PCSToDevice, p);
      break;
    case Kind::InputToInternal:
      // Raw monochrome data uses its own pair of profiles and has no sRGB fallback. InternalToLab
      // makes the same choice, so it reads the data with the profile this kind wrote it in; change
      // the two together.
      if (mono) {
        plan.add(world.monochromeMixerSrcRawProfile.get(), Dir::DeviceToPCS, p);
      } else {
        plan.source();
      }
      plan.stage(world.bwProfile, false);
      plan.add(mono ? world.monochromeMixerWorkingRawProfile.get() : plan.internal(),
               Dir::PCSToDevice, p);
      break;
    case Kind::LabToWorking:
    case Kind::XYZToWorking:
      // A Lab or XYZ input format also makes realise() turn off Little CMS's precalculated tables.
      plan.formats(kind == Kind::LabToWorking ? TYPE_Lab_16 : TYPE_XYZ_16, TYPE_RGB_16);
      plan.add(kind == Kind::LabToWorking ? lab : world.xyzProfile.get(), Dir::DeviceToPCS, p);
      plan.stage(world.bwProfile, false);
      plan.add(plan.working(), Dir::PCSToDevice, p);
      break;
    case Kind::LabToInternal:
      plan.formats(TYPE_Lab_16, TYPE_RGB_16);
      plan.add(lab, Dir::DeviceToPCS, p);
      plan.add(plan.internal(), Dir::PCSToDevice, p);
      break;
    case Kind::InputToLab:
    case Kind::InternalToLab:
    case Kind::WorkingToLab:
      plan.formats(TYPE_RGB_16, TYPE_Lab_16);
      if (kind == Kind::InputToLab) {
        plan.source();
      } else if (kind == Kind::InternalToLab) {
        plan.add(mono ? world.monochromeMixerWorkingRawProfile.get() : plan.internal(),
                 Dir::DeviceToPCS, p);
      } else {
        plan.add(plan.working(), Dir::DeviceToPCS, p);
      }
      plan.labStages(p);
      plan.add(lab, Dir::PCSToDevice, p);
      break;
    case Kind::LabToOutput:
      plan.formats(TYPE_Lab_16, TYPE_RGB_16);
      plan.add(lab, Dir::DeviceToPCS, p);
      // With curves the output profile must be present; only the plain chain falls back to sRGB.
      if (world.rgbCurvesProfile) {
        plan.curvesInWorkingSpace(world.rgbCurvesProfile.get());
        plan.add(world.destProfile.get(), Dir::PCSToDevice, p);
        plan.forceBestQuality();
        plan.intentsFromHeaderOf(world.rgbCurvesProfile.get());
      } else {
        plan.addOrSrgb(world.destProfile.get(), Dir::PCSToDevice);
      }
      break;
    case Kind::MinimalInternalToOutput:
      plan.add(plan.internal(), Dir::DeviceToPCS, p);
      plan.addOrSrgb(world.destProfile.get(), Dir::PCSToDevice);
      break;
    case Kind::RGBCurves:
      plan.add(plan.internal(), Dir::DeviceToPCS, p);
      // The link comes from the caller here, not from the world's rgbCurvesProfile slot.
      plan.curvesInWorkingSpace(device_link);
      plan.add(world.destProfile.get(), Dir::PCSToDevice, p);
      plan.forceBestQuality();
      plan.intentsFromHeaderOf(device_link);
      break;
    case Kind::DeviceLink:
      plan.add(device_link, Dir::DeviceToDevice, false);
      plan.forceBestQuality();
      break;
    case Kind::InternalToWorking:
      plan.add(plan.internal(), Dir::DeviceToPCS, p);
      // Unlike working(), this does not try destProfile: in a world with only destProfile set,
      // InputToWorking ends in that profile and this kind in sRGB.
      plan.addOrSrgb(world.workingProfile.get(), Dir::PCSToDevice);
      break;
    case Kind::WholeChain:
      plan.source();
      plan.labStages(p);
      // Unlike LabToOutput, the curves here neither force best quality nor lend their intent to
      // the other steps.
      if (world.rgbCurvesProfile) plan.curvesInWorkingSpace(world.rgbCurvesProfile.get());
      plan.addOrSrgb(world.destProfile.get(), Dir::PCSToDevice);
      break;
  }
  return plan.finish();
}

ColorTransformStatus buildColorTransform(const ColorWorld& world, ColorEngine engine, Kind kind,
                                           const IccProfile* device_link, cmsContext lcms_context,
                                           ColorTransformHandle* out) {
  const TransformPlan plan = planColorTransform(world, engine, kind, device_link);
  return realiseTransformPlan(plan, engine == ColorEngine::LittleCMS ? lcms_context : nullptr,
                                out);
}
