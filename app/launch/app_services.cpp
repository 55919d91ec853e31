/*
 * Binds the export, engine and settings interfaces to the application's own classes. Image
 * documents and batch processors for an export are made here, while preset and profile requests
 * pass straight to the class that answers them. The export services and the processor services
 * they create share one QVGlobalProfiles.
 */
#include "app/launch/app_services.h"

#include "app/batch/batch_processor.h"
#include "color/dng_camera_profile.h"
#include "lens/lens_profile.h"
#include "settings/white_balance_presets_catalog.h"

QVAppExportServices::QVAppExportServices(std::shared_ptr<QVGlobalProfiles> profiles,
                                         ImageReadOptions options, WindowHooks hooks)
    : profiles_(std::move(profiles)), options_(options), hooks_(std::move(hooks)) {}

std::shared_ptr<JobImageDocument> QVAppExportServices::openImageDocument(
    const std::filesystem::path& path) {
  // An export's document is developed, never shown.
  ImageReadOptions options = options_;
  // The changes go into a local copy, so options_ keeps the caller's values for withWindowHooks to
  // hand on.
  options.loadTimeThumbnail = false;
  options.keepRawFileForLoad = true;
  return QVImageDocument::initWithContentsOfURL(path, options);
}

std::shared_ptr<JobImageProcessor> QVAppExportServices::makeBatchProcessor() {
  // Each processor gets its own services object; no panel is set on it here.
  return makeBatchImageProcessor(std::make_shared<QVAppProcessorServices>(profiles_));
}

bool QVAppProcessorServices::loadWBPreset(int32_t preset, const std::string& cameraID, float* red,
                                          float* green, float* blue) {
  return QVWBPresetsCatalog::sharedWBPresetsCatalog().loadPreset(preset, cameraID, red, green,
                                                                 blue);
}

std::shared_ptr<LensProfileModel> QVAppSettingsServices::makeLensProfile(
    std::span<const uint8_t> data) {
  return QVLensProfile::initWithData(data);
}

std::shared_ptr<DngCameraProfileModel> QVAppSettingsServices::makeDngCameraProfile(
    std::span<const uint8_t> data) {
  return QVDNGCameraProfile::initWithData(data);
}
