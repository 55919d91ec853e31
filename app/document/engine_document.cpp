/*
 * Answers the engine's questions about a document from its loaded record, giving empty text or
 * false while no record is loaded. The DNG colour objects and the file path come from the document
 * itself.
 */
#include "app/document/engine_document.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "app/metadata/document_metadata.h"
#include "color/dng_camera_color.h"
#include "color/dng_camera_profile.h"

namespace {

// A name can fill its array without a closing zero, so the length search is bounded by the array
// size.
std::string record_name_text(const char (&text)[kNameTextSize]) {
  return std::string(text, strnlen(text, kNameTextSize));
}

}  // namespace

std::string EngineDocument::cameraID() const {
  if (!info()) return {};
  std::string id = record_name_text(info()->metadata.full_model);
  constexpr std::string_view kProSlr = "DCS Pro SLR";
  // Variants sharing this prefix, in upper or lower case, are cut to the one name and so share a
  // key apart from the serial number, which follows after an underscore.
  if (id.size() >= kProSlr.size() && strncasecmp(id.c_str(), kProSlr.data(), kProSlr.size()) == 0)
    id = kProSlr;
  if (info()->metadata.serial_number && info()->metadata.serial_number[0])
    id += std::string("_") + info()->metadata.serial_number;
  return id;
}

bool EngineDocument::isDNG() const { return info() && document_metadata::isDNG(*info()); }

std::shared_ptr<DngColorSpecModel> EngineDocument::dngColorSpec() {
  return document_->dngColorSpec();
}

std::shared_ptr<DngCameraProfileModel> EngineDocument::dngCameraProfile() {
  return document_->dngCameraProfile();
}

std::string EngineDocument::dngUniqueCameraModel() const {
  return info() ? document_metadata::dngUniqueCameraModel(*info()) : std::string();
}

std::string EngineDocument::fullMake() const {
  return info() ? record_name_text(info()->metadata.full_make) : std::string();
}

std::string EngineDocument::filePath() const {
  const auto file = document_->fileURL();
  return file ? file->string() : std::string();
}
