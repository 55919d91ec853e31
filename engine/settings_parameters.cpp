// The settings-to-parameters layer: the change methods and the setters of the groups that
// have no file of their own (curves, white balance and the input profile have theirs).

#include <array>
#include <cmath>
#include <utility>

#include "color/stage_profiles.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"
#include "settings/qv_settings.h"

namespace {

// The three values are Little CMS's own transform flag bits (cmsFLAGS_NOOPTIMIZE,
// cmsFLAGS_HIGHRESPRECALC, cmsFLAGS_LOWRESPRECALC), so they must stay equal to the library's and
// are combined with a bitwise or.
constexpr uint32_t kLcmsNoOptimize = 0x100;
constexpr uint32_t kLcmsHighResPrecalc = 0x400;
constexpr uint32_t kLcmsLowResPrecalc = 0x800;

// The white level of the bit depth the image's white falls in (255 up to 65535).
float whiteLevelClassMaximum(int32_t final_maximum) {
  // Searching from the widest depth down makes the first hit the tightest class: 15000 is below
  // 16384 but not below 8192, so it gives 16383. A level of exactly 256 already belongs to the
  // next class and gives 511, while 255 gives 255.
  for (int bits = 16; bits > 8; --bits) {
    if (final_maximum >= (1 << (bits - 1))) return static_cast<float>((1 << bits) - 1);
  }
  return 255.0f;
}

// Our intent codes (0 perceptual, 1 relative, 2 saturation, 3 absolute) from the preference;
// -1 lets each profile's own intent apply.
int32_t renderingIntentFromPreference(int64_t preference) {
  // The preference lists absolute before saturation, so 4 and 5 map crosswise to 3 and 2. Any
  // other number, 0 and 1 included, gives -1.
  switch (preference) {
    case 2:
      return 0;
    case 3:
      return 1;
    case 4:
      return 3;
    case 5:
      return 2;
    default:
      return -1;
  }
}

struct Quality {
  int32_t colorSyncQuality;
  uint32_t lcmsFlags;
};

// One preference drives both colour engines, so each case fills both fields whichever engine is in
// use; 5 and 99 mean the same here.
Quality qualityFromPreference(int64_t preference) {
  switch (preference) {
    case 2:
      return {2, kLcmsNoOptimize};
    case 3:
      return {0, 0};
    case 4:
      return {1, kLcmsLowResPrecalc};
    case 5:
    case 99:
      return {2, kLcmsNoOptimize | kLcmsHighResPrecalc};
    default:
      return {-1, kLcmsHighResPrecalc};
  }
}

// Metadata rationals may carry a zero denominator; the result is then 0.0, which the lens lookup
// treats as an unknown distance. The cast comes before the division, so 28/10 gives 2.8 and not 2.
double ratioOrZero(uint32_t numerator, uint32_t denominator) {
  return denominator != 0 ? static_cast<double>(numerator) / denominator : 0.0;
}

}  // namespace

// ----- change methods

template <typename Setters>
void QVImageProcessor::applyChange(Setters&& setters) {
  // The running pass is cancelled before either lock is taken, and the update flag is raised only
  // after both are released.
  settingsChanges_.cancelPass([this] { cancelCurrentProcessing(); });
  {
    // Every group takes the lock, also those the panel changes most often: the preview
    // thread reads these fields while it prepares. The switch's lock keeps a switch from being
    // installed between the look at it and the change.
    std::lock_guard switching(documentSwitch_.mutex);
    // This lock is always second here, after the switch's; other code that needs both must take
    // them in the same order or the two threads can deadlock.
    std::lock_guard lock(colorWorldMutex_);
    setters();
  }
  flagProcessingUpdateNeeded();
}

void QVImageProcessor::applySettings(const QVSettings* settings, SettingsStages stages) {
  applyChange([&] {
    // This return leaves only the lambda: when keepForSwitch takes the change, no parameter is
    // touched here, yet applyChange still raises the update flag. Null settings do the same,
    // cancelling and flagging without changing a stage.
    if (keepForSwitch(settings, stages, false)) return;
    if (settings) updateStages(*settings, stages);
  });
}

void QVImageProcessor::demosaicChanged(const QVSettings* settings) {
  applyChange([&] {
    if (keepForSwitch(settings, {Stage::Demosaic}, true)) return;
    // The selection is noted even when `settings` is null, but not when keepForSwitch has taken
    // the change.
    params_.demosaicTypeSelected = true;
    if (settings) updateStages(*settings, {Stage::Demosaic});
  });
}

void QVImageProcessor::colorManagementGlobalOptionsChanged() {
  // The options come from the preferences and not from a settings object, so there is nothing to
  // offer to keepForSwitch.
  applyChange([&] { setColorManagementGlobalOptions(); });
}

// ----- setters

void QVImageProcessor::updateStages(const QVSettings& s, SettingsStages stages) {
  using Setter = void (QVImageProcessor::*)(const QVSettings&);
  // In the stages' order; the colour options come last and read the preferences.
  static constexpr std::array<Setter, static_cast<size_t>(Stage::ColorManagement)> kSetters = {
      &QVImageProcessor::setProcessingDisabled,
      &QVImageProcessor::setDemosaicType,
      &QVImageProcessor::setColorMatrix,
      &QVImageProcessor::setExposure,
      &QVImageProcessor::setLensCorrection,
      &QVImageProcessor::setInputProfile,
      &QVImageProcessor::setChromaVariantProfile,
      &QVImageProcessor::setWorkingProfile,
      &QVImageProcessor::setWhiteBalance,
      &QVImageProcessor::setBW,
      &QVImageProcessor::setToneCurves,
      &QVImageProcessor::setRGBCurves,
      &QVImageProcessor::setLabCurves,
      &QVImageProcessor::setChromaCurve,
      &QVImageProcessor::setAdjustments,
      &QVImageProcessor::setSharpenNoiseReduction,
  };
  // The table is indexed by the stage's number, so a new stage needs its setter at the same
  // position: stage 3, Exposure, must find setExposure in slot 3. Walking upwards keeps the order
  // the stages depend on, however the caller listed them in the set.
  for (size_t i = 0; i < kSetters.size(); ++i) {
    if (stages.contains(static_cast<Stage>(i))) (this->*kSetters[i])(s);
  }
  if (stages.contains(Stage::ColorManagement)) setColorManagementGlobalOptions();
}

void QVImageProcessor::setSettings(const QVSettings* settings) {
  // Unlike applySettings, this takes no lock, cancels no pass and raises no update flag.
  if (settings) updateStages(*settings, SettingsStages::every());
}

void QVImageProcessor::setDemosaicType(const QVSettings& s) {
  ProcessingParameters& p = params_;
  const DemosaicStage row = DemosaicStage::from_settings(s);
  // An unchanged row stops here, since going on would ask for a new interpolation of the image.
  if (row == p.demosaic) return;
  p.demosaic = row;
  p.noiseReduction.nrSoftLookEnabled = row.demosaicType == kDemosaicSoftLook;
  p.usingSigmaMonochrome =
      demosaicSigmaMonochrome(row.demosaicType) || s.srcProfileType() == kInputSecondEmbedded;
  // A new interpolation changes the samples that the white measurements read, so the white balance
  // becomes due along with it.
  p.imageInterpolationNeeded = true;
  p.whiteBalanceUpdateNeeded = true;
}

// Looks up the profile's distortion and vignetting blocks for the focal length, distance and
// aperture of the shot. The two unique_ptrs own the blocks until this method returns and pass on
// plain pointers, both null without a document.
void QVImageProcessor::storeLensBlocks(const QVSettings& s) {
  std::unique_ptr<_LCP_DistortParams> warp;
  std::unique_ptr<_LCP_VignetteParams> vignette;
  if (imageDocument_) {
    const _QVImageInfo& info = imageDocumentInfo_;
    const double focal =
        ratioOrZero(info.metadata.focal_length[0], info.metadata.focal_length[1]);
    double distance = ratioOrZero(info.metadata.subj_distance[0], info.metadata.subj_distance[1]);
    // With no usable distance, the EXIF subject distance range supplies a typical one in metres: 1
    // is macro, 2 a close view and 3 a distant view. Any other code gives 5 m.
    if (distance == 0.0) {
      switch (info.metadata.subj_distance_range) {
        case 1:
          distance = 0.3;
          break;
        case 2:
          distance = 3.0;
          break;
        case 3:
          distance = 100.0;
          break;
        default:
          distance = 5.0;
          break;
      }
    }
    double aperture = 0.0;
    // The f-number is preferred. The fallback is an APEX aperture value, turned into an f-number
    // as 2^(Av/2): Av 6 gives 2^3 = f/8. With both denominators 0 the aperture stays 0.
    if (info.metadata.f_number[1] != 0) {
      aperture = ratioOrZero(info.metadata.f_number[0], info.metadata.f_number[1]);
    } else if (info.metadata.aperture[1] != 0) {
      aperture =
          std::exp2(ratioOrZero(info.metadata.aperture[0], info.metadata.aperture[1]) / 2.0);
    }
    warp = s.getLensDistortionParamsForFocalLength(focal, distance);
    vignette = s.getLensVignetteParamsForFocalLength(focal, aperture);
  }
  if (lensBlocks_.setProfileBlocks(warp.get(), vignette.get()))
    params_.lensCorrectionChanged = true;
}

void QVImageProcessor::setLensCorrection(const QVSettings& s) {
  ProcessingParameters& p = params_;
  const _QVImageInfo& info = imageDocumentInfo_;
  const CameraLensSwitches camera{info.cameraLensCorrectionTCAEnabled,
                                  info.cameraLensCorrectionDistortionEnabled,
                                  info.cameraLensCorrectionVignettingEnabled};
  // The camera's switches are passed only for an open document; without one the stage gets null.
  const LensCorrectionStage row =
      LensCorrectionStage::from_settings(s, imageDocument_ ? &camera : nullptr);
  // A reference into the parameters, so setting it below raises the flag itself; it is never
  // cleared here, which keeps a change noted by an earlier call.
  bool& changed = p.lensCorrectionChanged;
  // A profile of a type we do not know is turned off anew on every call.
  if (!(row == p.lensCorrection) || (s.lensProfileEnabled() && !row.lensProfileEnabled)) {
    changed = true;
  }
  // Stored only after the comparison above, which needs the previous row.
  p.lensCorrection = row;
  if (!row.lensProfileEnabled) return;
  if (row.lensProfileType == kLensProfileFromFile) {
    storeLensBlocks(s);
  } else {
    // Every profile type other than a file uses the warp data embedded in the image, or null when
    // no document is open.
    const _DNG_WarpData* warp = imageDocument_ ? info.dng.dng_warp_data : nullptr;
    if (lensBlocks_.setCameraWarp(warp)) changed = true;
  }
}

// Works out the black and white levels in the image's sample units; a negative custom value means
// it is not set. A custom black level wins over flare and scales with the bit depth's maximum,
// flare with the image's own: for a white of 15000, a black level of 0.01 gives 163.83 and a flare
// of 0.01 gives 150.
void QVImageProcessor::resolveLevels() {
  ProcessingParameters& p = params_;
  const _QVImageInfo& info = imageDocumentInfo_;
  const float classMax = whiteLevelClassMaximum(info.levels.final_maximum);
  p.src_max = static_cast<float>(info.levels.final_maximum);
  float candidate = static_cast<float>(info.levels.final_black);
  const ColorMatrixStage& levels = p.colorMatrix;
  if (levels.customBlackLevel >= 0.0f) {
    candidate = levels.customBlackLevel * classMax;
  } else if (levels.customFlarePercent >= 0.0f) {
    candidate = levels.customFlarePercent * static_cast<float>(info.levels.final_maximum);
  }
  if (candidate != p.black) {
    p.black = candidate;
    // The vignetting correction works on black-subtracted samples.
    if (p.lensCorrection.lensProfileEnabled && p.lensCorrection.lensProfileApplyVignetting &&
        info.dng.dng_vignette_data) {
      p.lensCorrectionChanged = true;
    }
  }
  // Applied last, so a custom white replaces the image's own without altering the flare level
  // above. A custom white of 1.0 means the full bit depth, 16383 for an image whose white is
  // 15000.
  if (levels.customWhiteLevel >= 0.0f) p.src_max = levels.customWhiteLevel * classMax;
}

void QVImageProcessor::setColorMatrix(const QVSettings& s) {
  ProcessingParameters& p = params_;
  const bool foveon = imageDocument_ && imageDocumentInfo_.sigma.is_foveon;
  p.colorMatrix = ColorMatrixStage::from_settings(s, foveon);
  // The levels come from the document's info, so without a document the earlier black and white
  // stay in place. The new row must be stored first, because resolveLevels reads its custom
  // values.
  if (imageDocument_) resolveLevels();
  // The white measurements read the demosaiced image as well as the levels, so any call, not
  // only a changed row, has them measured again.
  forgetWhiteMeasurements();
  p.whiteBalanceUpdateNeeded = true;
}

void QVImageProcessor::setExposure(const QVSettings& s) {
  ProcessingParameters& p = params_;
  // Choosing luminance asks for colour matching on every call, while choosing channels asks for it
  // only when that ends the luminance mode.
  switch (s.exposureType()) {
    case kExposureOnLuminance:
      p.useLuminanceForExposure = true;
      p.colorMatchingChanged = true;
      break;
    case kExposureOnChannels:
      if (p.useLuminanceForExposure) {
        p.useLuminanceForExposure = false;
        p.colorMatchingChanged = true;
      }
      break;
    default:
      if (p.useLuminanceForExposure) p.colorMatchingChanged = true;
      break;
  }
  p.exposureControls = ExposureStage::from_settings(s);
  // Both compensations are in stops, so they are added before the power of two: 1.0 with a
  // baseline of 0.5 gives a factor of about 2.83.
  p.exposure = std::exp2(p.exposureControls.set_exp_comp + p.camera_baseline_exp_comp);
}

void QVImageProcessor::setProcessingDisabled(const QVSettings& s) {
  params_.processingDisabled = s.processingDisabled();
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::setColorManagementGlobalOptions() {
  foundation::UserDefaults& defaults = services_->userDefaults();
  ColorEngineParameters& engine = colors_.world.engine;
  const int64_t system = defaults.integer_for_key(kCMSystemKey);
  const Quality quality = qualityFromPreference(defaults.integer_for_key(kCMQualityKey));
  engine.colorMatchRenderingIntent =
      renderingIntentFromPreference(defaults.integer_for_key(kCMIntentKey));
  engine.useBlackPointCompensation = defaults.bool_for_key(kCMBlackPointCompKey);
  engine.colorMatchQuality = quality.colorSyncQuality;
  engine.lcmsQualityFlags = quality.lcmsFlags;
  engine.useLittleCMS = system == 1;

  IccProfileHandle output;
  {
    // Retaining the profile under the lock keeps it alive after the lock is released, even if the
    // job then goes away. Through applyChange this lock is taken while colorWorldMutex_ is held,
    // so code holding linksMutex_ must not wait for that one.
    std::lock_guard lock(linksMutex_);
    if (processingJob_) output = icc_profile_retain(processingJob_->outputProfile());
  }
  if (!output) output = services_->globalOutputProfile();
  if (output != colors_.world.destProfile) colors_.world.destProfile = std::move(output);
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::setWorkingProfile(const QVSettings& s) {
  WorkingProfileStage row = WorkingProfileStage::from_settings(s);
  // An equal choice returns before the profile is touched, so no colour matching is asked for.
  if (row == params_.workingProfileChoice) return;
  params_.workingProfileChoice = std::move(row);
  colors_.world.workingProfile = icc_profile_retain(s.workingProfile());
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::setChromaVariantProfile(const QVSettings& s) {
  ChromaVariantStage row = ChromaVariantStage::from_settings(s);
  if (row == params_.chromaVariantChoice) return;
  // `row` has been moved from after this line, so the test below reads the stored choice instead.
  params_.chromaVariantChoice = std::move(row);
  // The variant only ever comes with its master.
  const bool both = !params_.chromaVariantChoice.variant.empty();
  // Without a variant both handles are set to null, so neither profile of an earlier pair stays
  // behind in the colour world.
  colors_.world.chromaVariantProfile =
      both ? icc_profile_retain(s.chromaVariantProfile()) : nullptr;
  colors_.world.chromaVariantMasterProfile =
      both ? icc_profile_retain(s.chromaVariantMasterProfile()) : nullptr;
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::overrideOutputProfileToSRGBForJPEG2000() {
  // This holds only until setColorManagementGlobalOptions runs again, as that puts back the job's
  // output profile or the global one.
  colors_.world.destProfile = icc_profile_retain(services_->sRGB_Profile());
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::setBW(const QVSettings& s) {
  ProcessingParameters& p = params_;
  const BlackAndWhiteStage row = BlackAndWhiteStage::from_settings(s);
  if (row == p.blackAndWhite) return;
  p.blackAndWhite = row;
  // The transform builders read the type from the colour world.
  colors_.world.bwType = row.bwType;
  // Cleared before the type is looked at, so that a type without an abstract profile does not keep
  // the one of the type before it.
  colors_.world.bwProfile.reset();
  if (bwTakesMixerWeights(row.bwType)) {
    // Of the types that take mixer weights, the plain channel mixer is the one that leaves the
    // white balance as it is.
    if (row.bwType != kBwChannelMixer) p.whiteBalanceUpdateNeeded = true;
  } else if (row.bwType == kBwGreyProfile) {
    // The plain grey is the toned one with hue and chroma both 0.
    create_lab_grayscale_abstract_profile(&colors_.world.bwProfile, 0.0f, 0.0f);
  } else if (row.bwType == kBwTonedGreyProfile) {
    create_lab_grayscale_abstract_profile(&colors_.world.bwProfile, static_cast<float>(row.bwHue),
                                          static_cast<float>(row.bwChroma));
  }
  p.colorMatchingChanged = true;
}

void QVImageProcessor::setSharpenNoiseReduction(const QVSettings& s) {
  ProcessingParameters& p = params_;
  p.sharpening = SharpeningStage::from_settings(s, p.sharpening);
  const NoiseReductionStage row = NoiseReductionStage::from_settings(s);
  // The comparison must come before the assignment below, which overwrites the row it compares
  // with.
  const NoiseReductionStage::FilterChanges changes = row.filter_changes_from(p.noiseReduction);
  p.noiseReduction = row;

  // The CFA filters run before demosaicing, so changing one asks for a new demosaic of
  // images that are interpolated here (rule A) or whose filters apply (rule B).
  const _QVImageInfo& info = imageDocumentInfo_;
  const bool document = imageDocument_ != nullptr;
  const bool foveon = document && info.sigma.is_foveon;
  // Rule B is the narrower: an X-Trans image with bag interpolation meets rule A but not rule B,
  // so there `mosaicFilter` has no effect by itself and `anyFilter` decides. A Foveon image meets
  // both, and without a document neither holds.
  const bool ruleA = document && (info.use_bag_interpolation || info.sigma.is_foveon);
  const bool ruleB = document && ((info.use_bag_interpolation && info.filters != kFiltersXTrans) ||
                                  info.sigma.is_foveon);
  if ((changes.mosaicFilter && ruleB) || (changes.anyFilter && ruleA) ||
      (changes.earlyStage && foveon)) {
    p.imageInterpolationNeeded = true;
  }
  p.colorMatchingChanged = true;
}
