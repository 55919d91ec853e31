#pragma once

#include <memory>

#include "app/global_profiles.h"
#include "app/image_document.h"
#include "export/export_services.h"

// The export side's view of the application: image files open as image documents, and the
// application's profiles come from the global profiles.
class QVAppExportServices : public ExportServices {
 public:
  QVAppExportServices(std::shared_ptr<QVGlobalProfiles> profiles, ImageReadOptions options);

  std::shared_ptr<JobImageDocument> openImageDocument(const std::filesystem::path& path) override;
  const IccProfile* displayP3_Profile() override { return profiles_->displayP3_Profile(); }
  const IccProfile* globalOutputProfile() override { return profiles_->globalOutputProfile(); }
  const IccProfile* sRGB_Profile() override { return profiles_->sRGB_Profile(); }

 private:
  std::shared_ptr<QVGlobalProfiles> profiles_;
  ImageReadOptions options_;
};
