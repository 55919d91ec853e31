// Input profile selection: the profile that describes the camera RGB the pipeline produces,
// chosen by the settings' input profile kind.

#include <array>
#include <string>
#include <string_view>

#include "color/icc_builders.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "engine/scan_linearisation.h"
#include "engine/standard_image_profiles.h"
#include "rawdecoder/record/dng_image_data.h"
#include "settings/profile_kinds.h"
#include "settings/qv_settings.h"

namespace {

// The input-profile choices that read the file's own DNG colour tags, as the panel names them.
constexpr std::string_view kDngMatrixChoice = "DNG Matrix Color (use DNG file metadata)";
constexpr std::string_view kDngCameraProfileChoice = "DNG Camera Profile (use DNG file metadata)";

// Backs whose raw data carry a 1.8 gamma.
double prophotoGammaForMake(const std::string& make) {
  const std::string prefix = make.substr(0, 4);
  for (const char* gamma_make : {"Phas", "Leaf", "Creo", "Hass", "Imac"}) {
    if (prefix == gamma_make) return 1.8;
  }
  return 1.0;
}

IccProfileHandle rimmProfile(double gamma) {
  IccProfileHandle profile;
  create_custom_input_profile(&profile, "Quillmark RIMM (ProPhoto) Profile", nullptr, 0.7347,
                              0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585, gamma);
  return profile;
}

// A DNG of colour data without the colour matrix every DNG colour model starts from.
bool lacksColorMatrix(const _QVImageInfo& info) {
  const _DNG_ImageData* dng = info.dng.dng_img_data;
  return dng != nullptr && info.colors > 1 && dng->color_matrix1 == nullptr &&
         dng->color_matrix2 == nullptr;
}

std::string missingColorMatrixNotice(std::string_view choice, const QVSettings& s) {
  return "the file holds no colour matrix (ColorMatrix1) for the input profile \"" +
         std::string(choice) + "\"; it develops with \"" + s.srcProfileDescription() + "\" instead";
}

IccProfileHandle linearRimmProfile() {
  IccProfileHandle profile;
  create_generic_input_profile(&profile, "Ostravel Rezaruvav Linear RIMM Profile", nullptr,
                               {0.7977, 0.288, 0.0}, {0.1352, 0.7119, 0.0},
                               {0.0313, 0.0001, 0.8249}, {0.9642, 1.0, 0.82491}, {0.0, 0.0, 0.0},
                               1.0);
  return profile;
}

}  // namespace

void QVImageProcessor::applyFoveonRule(int32_t kind) {
  if (!imageDocument_ || !imageDocumentInfo_.sigma.is_foveon) return;
  ProcessingParameters& p = params_;
  if (kind == kInputSecondEmbedded && imageDocumentInfo_.colour.embedded_icc_profile2) {
    // The second embedded profile describes the monochrome development.
    if (!p.usingSigmaMonochrome) {
      p.usingSigmaMonochrome = true;
      p.imageInterpolationNeeded = true;
    }
    return;
  }
  if (p.usingSigmaMonochrome && !demosaicSigmaMonochrome(p.demosaic.demosaicType)) {
    p.usingSigmaMonochrome = false;
  }
  p.imageInterpolationNeeded = true;
}

void QVImageProcessor::takeEmbeddedMatrix(const float* matrix) {
  Matrix3& m = params_.embeddedColorMatrix;
  if (matrix == nullptr) {
    m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return;
  }
  // The file stores it for column vectors; the kernel applies it to rows.
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 3; ++c) m[3 * r + c] = matrix[3 * c + r];
  }
}

void QVImageProcessor::storeSourceProfile(const IccProfile* profile) {
  if (profile != colors_.world.srcProfile.get())
    colors_.world.srcProfile = icc_profile_retain(profile);
}

void QVImageProcessor::useCustomProfile(const std::array<float, 9>& v) {
  IccProfileHandle profile;
  create_custom_input_profile(&profile, "Quillmark Custom Profile", nullptr, v[0], v[1], v[2], v[3],
                              v[4], v[5], v[6], v[7], v[8]);
  colors_.world.srcProfile = std::move(profile);
}

void QVImageProcessor::useFallbackProfile(const QVSettings& s, const InputProfileStage& row) {
  if (const IccProfile* chosen = s.srcProfile()) {
    storeSourceProfile(chosen);
  } else {
    useCustomProfile(row.customPrimaries);
  }
}

void QVImageProcessor::setInputProfile(const QVSettings& s) {
  InputProfileStage row = InputProfileStage::from_settings(s);
  // On every call, not only for a changed row: the Foveon develop reads the demosaic choice,
  // the white balance and the noise reduction, so the image is developed again.
  applyFoveonRule(row.kind);
  if (params_.inputProfileChoice == row) return;
  resolveInputProfile(s, row);
  params_.inputProfileChoice = std::move(row);
  if (interactive_) inputProfileSettings_ = s.copyWithZone();
}

void QVImageProcessor::resolveInputProfile(const QVSettings& s, const InputProfileStage& row) {
  ProcessingParameters& p = params_;
  p.usingEmbeddedProfile = false;
  colors_.dngColorSpec.reset();
  colors_.dngCameraProfile.reset();
  p.colorMatchingChanged = true;
  if (!imageDocument_) {
    useFallbackProfile(s, row);
    p.scanDecodedToLinear = false;
    return;
  }
  const _QVImageInfo& info = imageDocumentInfo_;
  withdrawNotice();
  chooseInputProfile(s, row);
  const bool decoded = isDisplayCodedScan(info) && readsCameraData(s);
  if (decoded) {
    // A raw input profile would describe a camera the scan never saw: the scan is decoded from
    // its own coding into linear sRGB instead, and develops from that.
    p.usingEmbeddedProfile = true;
    takeEmbeddedMatrix(nullptr);
    colors_.world.srcProfile = linearSrgbProfile();
  }
  if (decoded != p.scanDecodedToLinear) {
    p.scanDecodedToLinear = decoded;
    p.imageInterpolationNeeded = true;
  }
}

bool QVImageProcessor::readsCameraData(const QVSettings& s) const {
  return s.srcProfile() != nullptr && colors_.world.srcProfile.get() == s.srcProfile() &&
         inputProfileKind(s.srcProfileDescription()) != kNoInputProfileKind;
}

void QVImageProcessor::chooseInputProfile(const QVSettings& s, const InputProfileStage& row) {
  ProcessingParameters& p = params_;
  const int32_t kind = row.kind;
  const _QVImageInfo& info = imageDocumentInfo_;
  const auto take_embedded = [&](const IccProfile* profile, const float* matrix) {
    p.usingEmbeddedProfile = true;
    takeEmbeddedMatrix(matrix);
    storeSourceProfile(profile);
  };
  switch (kind) {
    case kInputFirstEmbedded:
      if (info.colour.embedded_icc_profile1) {
        take_embedded(info.colour.embedded_icc_profile1, info.colour.embedded_pre_profile_matrix1);
      } else {
        useFallbackProfile(s, row);
      }
      return;
    case kInputSecondEmbedded:
      if (info.colour.embedded_icc_profile2) {
        take_embedded(info.colour.embedded_icc_profile2, info.colour.embedded_pre_profile_matrix2);
      } else if (info.colour.embedded_icc_profile1) {
        take_embedded(info.colour.embedded_icc_profile1, info.colour.embedded_pre_profile_matrix1);
      } else {
        useFallbackProfile(s, row);
      }
      return;
    case kInputDocumentColorSpec:
    case kInputCameraColorSpec: {
      // A specification without its matrix gives no camera colour: the file has none of its own.
      const bool ownLacking =
          kind == kInputDocumentColorSpec && imageDocument_->isDNG() && lacksColorMatrix(info);
      if (kind == kInputDocumentColorSpec && imageDocument_->isDNG() && !ownLacking) {
        colors_.dngColorSpec = imageDocument_->dngColorSpec();
      }
      if (!colors_.dngColorSpec) {
        colors_.dngColorSpec =
            services_->defaultDNGColorSpecForCamera(imageDocument_->dngUniqueCameraModel());
      }
      if (!colors_.dngColorSpec) {
        useFallbackProfile(s, row);
        if (ownLacking) reportNotice(missingColorMatrixNotice(kDngMatrixChoice, s));
        return;
      }
      IccProfileHandle built = rimmProfile(prophotoGammaForMake(imageDocument_->fullMake()));
      if (built) {
        colors_.world.srcProfile = std::move(built);
      } else {
        useCustomProfile(row.customPrimaries);
      }
      return;
    }
    case kInputDocumentCameraProfile:
    case kInputNamedCameraProfile:
    case kInputSettingsCameraProfile: {
      if (kind == kInputSettingsCameraProfile && row.dngCameraProfile) {
        colors_.dngCameraProfile = row.dngCameraProfile;
      }
      const bool ownLacking =
          kind == kInputDocumentCameraProfile && imageDocument_->isDNG() && lacksColorMatrix(info);
      if (kind == kInputDocumentCameraProfile && imageDocument_->isDNG() && !ownLacking) {
        colors_.dngCameraProfile = imageDocument_->dngCameraProfile();
      }
      if (!colors_.dngCameraProfile) {
        useFallbackProfile(s, row);
        if (ownLacking) reportNotice(missingColorMatrixNotice(kDngCameraProfileChoice, s));
        return;
      }
      IccProfileHandle built = linearRimmProfile();
      if (built) {
        colors_.world.srcProfile = std::move(built);
      } else {
        useCustomProfile(row.customPrimaries);
      }
      return;
    }
    default:
      useFallbackProfile(s, row);
      return;
  }
}
