#include "engine/opening_note.h"

#include "rawdecoder/record/image_info.h"

std::optional<std::string> openingNote(const _QVImageInfo& info) {
  if (info.is_standard_image && info.standard_image_profile_cut)
    return "the file ends inside its embedded colour profile, which is ignored";
  if (info.is_standard_image && info.standard_image_profile_unusable)
    return "the file's embedded colour profile is unusable (no sound colour conversion can be "
           "built from it), which is ignored";
  if (info.is_standard_image && info.standard_image_primaries_unusable)
    return "the file's primaries are unusable (no sound colour conversion can be built from "
           "them), so its format's default primaries are taken";
  return std::nullopt;
}
