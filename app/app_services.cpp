#include "app/app_services.h"

QVAppExportServices::QVAppExportServices(std::shared_ptr<QVGlobalProfiles> profiles,
                                         ImageReadOptions options)
    : profiles_(std::move(profiles)), options_(options) {}

std::shared_ptr<JobImageDocument> QVAppExportServices::openImageDocument(
    const std::filesystem::path& path) {
  return QVImageDocument::initWithContentsOfURL(path, options_);
}
