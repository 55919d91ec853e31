// The settings-to-parameters layer: the change methods and the setters of the groups that
// have no file of their own (curves, white balance and the input profile have theirs).

#include <array>
#include <cmath>
#include <utility>

#include "platform/imaging/matrix3.h"
#include "color/stage_profiles.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"
#include "settings/qv_settings.h"

namespace {

constexpr uint32_t kLcmsNoOptimize = 0x100;
constexpr uint32_t kLcmsHighResPrecalc = 0x400;
constexpr uint32_t kLcmsLowResPrecalc = 0x800;

// The white level of the bit depth the image's white falls in (255 up to 65535).
float white_level_class_maximum(int32_t final_maximum) {
  for (int bits = 16; bits > 8; --bits) {
    if (final_maximum >= (1 << (bits - 1))) return static_cast<float>((1 << bits) - 1);
  }
  return 255.0f;
}

// Our intent codes (0 perceptual, 1 relative, 2 saturation, 3 absolute) from the preference;
// -1 lets each profile's own intent apply.
int32_t rendering_intent_from_preference(int64_t preference) {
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

Quality quality_from_preference(int64_t preference) {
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

// Stores `value` and raises `flag` when the field held something else.
template <typename T, typename U>
void store_raising(T& field, U value, bool& flag) {
  if (field != static_cast<T>(value)) {
    field = static_cast<T>(value);
    flag = true;
  }
}

double ratio_or_zero(uint32_t numerator, uint32_t denominator) {
  return denominator != 0 ? static_cast<double>(numerator) / denominator : 0.0;
}

}  // namespace

// ----- change methods

template <typename Setters>
void QVImageProcessor::applyChange(Setters&& setters) {
  cancelCurrentProcessing();
  {
    // Every group takes the lock, also those the panel changes most often: the preview
    // thread reads these fields while it prepares.
    std::lock_guard lock(colorWorldMutex_);
    setters();
  }
  flagProcessingUpdateNeeded();
}

void QVImageProcessor::applySettings(const QVSettings* settings, SettingsStages stages) {
  applyChange([&] {
    if (settings) updateStages(*settings, stages);
  });
}

void QVImageProcessor::demosaicChanged(const QVSettings* settings) {
  applyChange([&] {
    params_.demosaicTypeSelected = true;
    if (settings) updateStages(*settings, {Stage::Demosaic});
  });
}

void QVImageProcessor::colorManagementGlobalOptionsChanged() {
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
  for (size_t i = 0; i < kSetters.size(); ++i) {
    if (stages.contains(static_cast<Stage>(i))) (this->*kSetters[i])(s);
  }
  if (stages.contains(Stage::ColorManagement)) setColorManagementGlobalOptions();
}

void QVImageProcessor::setSettings(const QVSettings* settings) {
  if (settings) updateStages(*settings, SettingsStages::every());
}

void QVImageProcessor::setDemosaicType(const QVSettings& s) {
  const int32_t code = s.demosaicType();
  if (code == params_.demosaicType) return;
  params_.demosaicType = code;
  params_.nrSoftLookEnabled = code == kDemosaicSoftLook;
  params_.usingSigmaMonochrome =
      demosaic_sigma_monochrome(code) || s.srcProfileType() == kInputSecondEmbedded;
  params_.fillLightBoost = demosaic_boosts_fill_light(code) ? 50.0f : 0.0f;
  params_.imageInterpolationNeeded = true;
  params_.whiteBalanceUpdateNeeded = true;
}

void QVImageProcessor::storeLensBlocks(const QVSettings& s) {
  std::unique_ptr<_LCP_DistortParams> warp;
  std::unique_ptr<_LCP_VignetteParams> vignette;
  if (imageDocument_) {
    const _QVImageInfo& info = imageDocumentInfo_;
    const double focal =
        ratio_or_zero(info.metadata.focal_length[0], info.metadata.focal_length[1]);
    double distance = ratio_or_zero(info.metadata.subj_distance[0], info.metadata.subj_distance[1]);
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
    if (info.metadata.f_number[1] != 0) {
      aperture = ratio_or_zero(info.metadata.f_number[0], info.metadata.f_number[1]);
    } else if (info.metadata.aperture[1] != 0) {
      aperture =
          std::exp2(ratio_or_zero(info.metadata.aperture[0], info.metadata.aperture[1]) / 2.0);
    }
    warp = s.getLensDistortionParamsForFocalLength(focal, distance);
    vignette = s.getLensVignetteParamsForFocalLength(focal, aperture);
  }
  // A block handed out by the lens profile always counts as new.
  if (warp || lensProfileWarp_) {
    lensProfileWarp_ = warp ? std::optional(*warp) : std::nullopt;
    params_.lensCorrectionChanged = true;
  }
  if (vignette || lensProfileVignette_) {
    lensProfileVignette_ = vignette ? std::optional(*vignette) : std::nullopt;
    params_.lensCorrectionChanged = true;
  }
}

void QVImageProcessor::setLensCorrection(const QVSettings& s) {
  ProcessingParameters& p = params_;
  bool& changed = p.lensCorrectionChanged;
  store_raising(p.lensProfileEnabled, s.lensProfileEnabled(), changed);
  if (p.lensProfileEnabled) {
    store_raising(p.lensProfileType, s.lensProfileType(), changed);
    if (p.lensProfileType == kLensProfileFromFile) {
      storeLensBlocks(s);
    } else if (p.lensProfileType == kLensProfileFromCamera) {
      const _DNG_WarpData* warp = imageDocument_ ? imageDocumentInfo_.dng.dng_warp_data : nullptr;
      if (warp || imageWarpMetadata_) {
        imageWarpMetadata_ = warp ? std::optional(*warp) : std::nullopt;
        changed = true;
      }
    } else {
      p.lensProfileEnabled = false;
      changed = true;
    }
    const bool fromCamera = s.lensProfileUseCameraSettings() && imageDocument_;
    const _QVImageInfo& info = imageDocumentInfo_;
    store_raising(p.lensProfileApplyTCA,
                  fromCamera ? info.cameraLensCorrectionTCAEnabled : s.lensProfileApplyTCA(),
                  changed);
    store_raising(
        p.lensProfileApplyDistortion,
        fromCamera ? info.cameraLensCorrectionDistortionEnabled : s.lensProfileApplyDistortion(),
        changed);
    store_raising(
        p.lensProfileApplyVignetting,
        fromCamera ? info.cameraLensCorrectionVignettingEnabled : s.lensProfileApplyVignetting(),
        changed);
  }

  // Each manual correction: a switched group takes all its values, an enabled one each
  // value that moved.
  const bool tcaSwitched = s.tcaEnabled() != p.tcaEnabled;
  if (tcaSwitched || p.tcaEnabled) {
    store_raising(p.tcaEnabled, s.tcaEnabled(), changed);
    store_raising(p.tcaAutoEnabled, s.tcaAutoEnabled(), changed);
    store_raising(p.tcaRed, s.tcaRed(), changed);
    store_raising(p.tcaBlue, s.tcaBlue(), changed);
  }
  const bool distortionSwitched = s.distortionEnabled() != p.distortionEnabled;
  if (distortionSwitched || p.distortionEnabled) {
    store_raising(p.distortionEnabled, s.distortionEnabled(), changed);
    store_raising(p.distortionAmount, s.distortionAmount(), changed);
  }
  const bool vignettingSwitched = s.vignettingEnabled() != p.vignettingEnabled;
  if (vignettingSwitched || p.vignettingEnabled) {
    store_raising(p.vignettingEnabled, s.vignettingEnabled(), changed);
    store_raising(p.vignettingAmount, s.vignettingAmount(), changed);
    store_raising(p.vignettingMidpoint, s.vignettingMidpoint(), changed);
    store_raising(p.vignettingRadius, s.vignettingRadius(), changed);
    store_raising(p.vignettingXOffset, s.vignettingXOffset(), changed);
    store_raising(p.vignettingYOffset, s.vignettingYOffset(), changed);
  }
}

void QVImageProcessor::resolveLevels() {
  ProcessingParameters& p = params_;
  const _QVImageInfo& info = imageDocumentInfo_;
  const float classMax = white_level_class_maximum(info.levels.final_maximum);
  p.src_max = static_cast<float>(info.levels.final_maximum);
  float candidate = static_cast<float>(info.levels.final_black);
  if (p.customBlackLevel >= 0.0f) {
    candidate = p.customBlackLevel * classMax;
  } else if (p.customFlarePercent >= 0.0f) {
    candidate = p.customFlarePercent * static_cast<float>(info.levels.final_maximum);
  }
  if (candidate != p.black) {
    p.black = candidate;
    // The vignetting correction works on black-subtracted samples.
    if (p.lensProfileEnabled && p.lensProfileApplyVignetting && info.dng.dng_vignette_data) {
      p.lensCorrectionChanged = true;
    }
  }
  if (p.customWhiteLevel >= 0.0f) p.src_max = p.customWhiteLevel * classMax;
}

void QVImageProcessor::setColorMatrix(const QVSettings& s) {
  ProcessingParameters& p = params_;
  const int32_t saturation = s.colorMatrixSaturation();
  const int32_t hue = s.colorMatrixHue();
  p.customFlarePercent =
      s.colorMatrixFlare() < 0 ? -1.0f : static_cast<float>(s.colorMatrixFlare()) * 0.001f;
  p.customBlackLevel =
      s.colorMatrixBlackLevel() < 0.0f ? -1.0f : s.colorMatrixBlackLevel() / 100.0f;
  if (p.customBlackLevel >= 0.0f) p.customFlarePercent = -1.0f;
  p.customWhiteLevel =
      s.colorMatrixWhiteLevel() < 0.0f ? -1.0f : s.colorMatrixWhiteLevel() / 100.0f;
  if (imageDocument_) resolveLevels();
  p.override_camera_baseline_exp_comp = s.colorMatrixBaselineExposure();

  p.grayWorldRed = p.grayWorldBlue = -99.0f;
  p.whitePatchRed = p.whitePatchBlue = -99.0f;
  p.whiteBalanceUpdateNeeded = true;

  Matrix3 m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (!(imageDocument_ && imageDocumentInfo_.sigma.is_foveon)) {
    float settingsMatrix[3][3];
    s.getColorMatrix(settingsMatrix, nullptr);
    for (int i = 0; i < 9; ++i) m[static_cast<size_t>(i)] = settingsMatrix[i / 3][i % 3];
  }
  const float factor = 1.0f + 0.05f * static_cast<float>(saturation);
  if (factor != 1.0f) mat3_apply_saturation(m.data(), factor, 0.2126f, 0.7152f, 0.0722f);
  if (hue != 0) mat3_apply_hue_rotation(m.data(), static_cast<float>(hue));
  p.colorMatrix = m;
}

void QVImageProcessor::setExposure(const QVSettings& s) {
  ProcessingParameters& p = params_;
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
  p.exposure = std::exp2(p.exposureControls.set_exp_comp + p.camera_baseline_exp_comp);
}

void QVImageProcessor::setProcessingDisabled(const QVSettings& s) {
  params_.processingDisabled = s.processingDisabled();
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::setColorManagementGlobalOptions() {
  foundation::UserDefaults& defaults = services_->userDefaults();
  ColorEngineParameters& engine = colorWorld_.engine;
  const int64_t system = defaults.integer_for_key(kCMSystemKey);
  const Quality quality = quality_from_preference(defaults.integer_for_key(kCMQualityKey));
  engine.colorMatchRenderingIntent =
      rendering_intent_from_preference(defaults.integer_for_key(kCMIntentKey));
  engine.useBlackPointCompensation = defaults.bool_for_key(kCMBlackPointCompKey);
  engine.colorMatchQuality = quality.colorSyncQuality;
  engine.lcmsQualityFlags = quality.lcmsFlags;
  engine.useLittleCMS = system == 1;

  const IccProfile* output = nullptr;
  {
    std::lock_guard lock(linksMutex_);
    if (processingJob_) output = processingJob_->outputProfile();
  }
  if (output == nullptr) output = services_->globalOutputProfile();
  if (output != colorWorld_.destProfile.get()) colorWorld_.destProfile = icc_profile_retain(output);
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::setWorkingProfile(const QVSettings& s) {
  colorWorld_.workingProfile = icc_profile_retain(s.workingProfile());
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::setChromaVariantProfile(const QVSettings& s) {
  const IccProfile* variant = s.chromaVariantProfile();
  const IccProfile* master = s.chromaVariantMasterProfile();
  if (variant != colorWorld_.chromaVariantProfile.get() ||
      master != colorWorld_.chromaVariantMasterProfile.get()) {
    // The variant only ever comes with its master.
    const bool both = variant != nullptr && master != nullptr;
    colorWorld_.chromaVariantProfile = both ? icc_profile_retain(variant) : nullptr;
    colorWorld_.chromaVariantMasterProfile = both ? icc_profile_retain(master) : nullptr;
  }
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::overrideOutputProfileToSRGBForJPEG2000() {
  colorWorld_.destProfile = icc_profile_retain(services_->sRGB_Profile());
  params_.colorMatchingChanged = true;
}

void QVImageProcessor::setBW(const QVSettings& s) {
  ProcessingParameters& p = params_;
  const int32_t type = s.bwType();
  colorWorld_.bwType = type;
  colorWorld_.bwProfile.reset();
  if (bw_takes_mixer_weights(type)) {
    p.bwRed = static_cast<float>(s.bwRed()) * 0.01f;
    p.bwGreen = static_cast<float>(s.bwGreen()) * 0.01f;
    p.bwBlue = static_cast<float>(s.bwBlue()) * 0.01f;
    p.bwConstant = static_cast<float>(s.bwConstant()) * 0.01f;
    if (s.bwPreserveLuminosity()) {
      // Weights and constant then add up to 1.
      const double excess =
          (static_cast<double>(p.bwRed) + p.bwGreen + p.bwBlue + p.bwConstant - 1.0) / 3.0;
      p.bwRed = static_cast<float>(p.bwRed - excess);
      p.bwGreen = static_cast<float>(p.bwGreen - excess);
      p.bwBlue = static_cast<float>(p.bwBlue - excess);
    }
    if (type != kBwChannelMixer) p.whiteBalanceUpdateNeeded = true;
  } else if (type == kBwGreyProfile) {
    create_lab_grayscale_abstract_profile(&colorWorld_.bwProfile, 0.0f, 0.0f);
  } else if (type == kBwTonedGreyProfile) {
    p.bwHue = s.bwHue();
    p.bwChroma = s.bwChroma();
    create_lab_grayscale_abstract_profile(&colorWorld_.bwProfile, static_cast<float>(p.bwHue),
                                          static_cast<float>(p.bwChroma));
  }
  p.colorMatchingChanged = true;
}

void QVImageProcessor::setSharpenNoiseReduction(const QVSettings& s) {
  ProcessingParameters& p = params_;
  p.nrVersion = s.noiseReductionVersion();
  p.sharpening = SharpeningStage::from_settings(s, p.sharpening);

  // The CFA filters run before demosaicing, so changing one asks for a new demosaic of
  // images that are interpolated here (rule A) or whose filters apply (rule B).
  const _QVImageInfo& info = imageDocumentInfo_;
  const bool document = imageDocument_ != nullptr;
  const bool foveon = document && info.sigma.is_foveon;
  const bool ruleA = document && (info.use_bag_interpolation || info.sigma.is_foveon);
  const bool ruleB = document && ((info.use_bag_interpolation && info.filters != kFiltersXTrans) ||
                                  info.sigma.is_foveon);
  const auto redemosaic_if = [&](bool rule) {
    if (rule) p.imageInterpolationNeeded = true;
  };

  p.nrType = s.noiseReductionType();
  if (p.nrType != 0) {
    p.nrARadius = static_cast<float>(s.noiseReductionChrominance()) * 0.1f;
    p.nrBRadius = static_cast<float>(s.noiseReductionLuminance()) * 0.1f;
    const int32_t hot = s.noiseReductionHotThreshold();
    const int32_t dead = s.noiseReductionDeadThreshold();
    const bool enabled = hot < 7 || dead < 7;
    if (hot != p.nrHotThreshold || dead != p.nrDeadThreshold ||
        enabled != p.nrHotDeadFilterEnabled) {
      p.nrHotThreshold = hot;
      p.nrDeadThreshold = dead;
      p.nrHotDeadFilterEnabled = enabled;
      redemosaic_if(ruleB);
    }
    if (s.noiseReductionPatternFilterEnabled() != p.nrPatternFilterEnabled) {
      p.nrPatternFilterEnabled = s.noiseReductionPatternFilterEnabled();
      redemosaic_if(ruleB);
    }
    if (s.noiseReductionSoftLookEnabled() != p.nrSoftLookEnabled) {
      p.nrSoftLookEnabled = s.noiseReductionSoftLookEnabled();
      redemosaic_if(ruleA);
    }
    p.nrChromalogic = s.noiseReductionChromalogic();
    const auto early = static_cast<float>(s.noiseReductionEarlyStage());
    if (early != p.nrEarlyStage) {
      p.nrEarlyStage = early;
      redemosaic_if(foveon);
    }
  } else {
    p.nrARadius = p.nrBRadius = 0.0f;
    if (p.nrHotDeadFilterEnabled) {
      p.nrHotDeadFilterEnabled = false;
      p.nrHotThreshold = p.nrDeadThreshold = 7;
      redemosaic_if(ruleA);
    }
    if (p.nrPatternFilterEnabled) {
      p.nrPatternFilterEnabled = false;
      redemosaic_if(ruleA);
    }
    if (p.nrSoftLookEnabled) {
      p.nrSoftLookEnabled = false;
      redemosaic_if(ruleA);
    }
    p.nrChromalogic = 0;
    if (p.nrEarlyStage != 0.0f) {
      p.nrEarlyStage = 0.0f;
      redemosaic_if(foveon);
    }
  }
  p.colorMatchingChanged = true;
}
