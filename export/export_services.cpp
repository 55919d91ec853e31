#include "export/export_services.h"

#include <mutex>

namespace {

std::mutex& services_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<ExportServices>& installed_services() {
  static std::shared_ptr<ExportServices> services = std::make_shared<ExportServices>();
  return services;
}

}  // namespace

std::shared_ptr<ExportServices> ExportServices::shared() {
  std::lock_guard lock(services_mutex());
  return installed_services();
}

void ExportServices::install(std::shared_ptr<ExportServices> services) {
  std::lock_guard lock(services_mutex());
  installed_services() = std::move(services);
}

std::shared_ptr<JobImageDocument> ExportServices::openImageDocument(const std::filesystem::path&) {
  return nullptr;
}

const IccProfile* ExportServices::displayP3_Profile() { return nullptr; }
