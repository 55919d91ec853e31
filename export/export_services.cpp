#include "export/export_services.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& servicesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<ExportServices>& installedServices() {
  static std::shared_ptr<ExportServices> services = std::make_shared<ExportServices>();
  return services;
}

}  // namespace

std::shared_ptr<ExportServices> ExportServices::shared() {
  std::lock_guard lock(servicesMutex());
  return installedServices();
}

void ExportServices::install(std::shared_ptr<ExportServices> services) {
  std::lock_guard lock(servicesMutex());
  installedServices() = std::move(services);
}

std::shared_ptr<JobImageDocument> ExportServices::openImageDocument(const std::filesystem::path&) {
  return nullptr;
}

const IccProfile* ExportServices::displayP3_Profile() { return nullptr; }

IccProfileHandle ExportServices::globalOutputProfile() { return nullptr; }

const IccProfile* ExportServices::sRGB_Profile() { return nullptr; }

ExportMetadata* ExportServices::exportMetadata() { return nullptr; }

std::shared_ptr<JobImageProcessor> ExportServices::makeBatchProcessor() { return nullptr; }

void ExportServices::removeJob(const std::shared_ptr<QVJobQueueItem>&) {}

bool ExportServices::replaceImageFile(const std::filesystem::path&,
                                      const std::function<void()>& replace) {
  replace();
  return true;
}

void ExportServices::dumpImagePreviewCache() {}

void ExportServices::openFile(const std::filesystem::path&, const std::string&) {}

void ExportServices::showCriticalAlert(const std::string& title, const std::string& text) {
  // stdio rather than iostream: the standard streams' set-up would cost every start.
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}
