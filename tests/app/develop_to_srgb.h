#pragma once

#include <filesystem>
#include <memory>

#include "app/launch/app_services.h"
#include "export/job_image_processor.h"
#include "settings/qv_settings.h"

namespace app_test {

// Develops a raw file with the settings as a batch job does, through the application's
// document and batch processor, into 16-bit sRGB. Throws std::runtime_error when the file does
// not open or the render fails.
RenderedImage develop_to_srgb(const std::shared_ptr<QVAppExportServices>& services,
                              const std::filesystem::path& raw, const QVSettings& settings);

}  // namespace app_test
