/*
 * Connects the export and settings sides to the application's own classes. Each method hands its
 * argument, with the read options or shared profiles kept by the constructor where needed, to one
 * factory and returns what that makes.
 */
#include "app/app_services.h"

#include "app/batch_processor.h"
#include "color/dng_camera_profile.h"

QVAppExportServices::QVAppExportServices(std::shared_ptr<QVGlobalProfiles> profiles,
                                         ImageReadOptions options)
    : profiles_(std::move(profiles)), options_(options) {}

std::shared_ptr<JobImageDocument> QVAppExportServices::openImageDocument(
    const std::filesystem::path& path) {
  return QVImageDocument::initWithContentsOfURL(path, options_);
}

std::shared_ptr<JobImageProcessor> QVAppExportServices::makeBatchProcessor() {
  return makeBatchImageProcessor(std::make_shared<QVAppProcessorServices>(profiles_));
}

std::shared_ptr<DngCameraProfileModel> QVAppSettingsServices::makeDngCameraProfile(
    std::span<const uint8_t> data) {
  return QVDNGCameraProfile::initWithData(data);
}
