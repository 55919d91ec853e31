#include "export/export_services.h"

#include <mutex>

#include <lcms2.h>

#include "platform/icc/icc_profile.h"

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

std::optional<std::string> ExportServices::profileDescription(const IccProfile& profile) {
  const std::span<const uint8_t> bytes = icc_profile_bytes(&profile);
  cmsHPROFILE handle =
      cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (handle == nullptr) return std::nullopt;
  std::optional<std::string> description;
  const cmsUInt32Number size =
      cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", nullptr, 0);
  if (size > 1) {
    std::string text(size, '\0');
    cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", text.data(), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    if (!text.empty()) description = std::move(text);
  }
  cmsCloseProfile(handle);
  return description;
}
