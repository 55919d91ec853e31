#include "platform/imageio/jp2_undecoded_form.h"

#include <string_view>

#include "platform/imageio/jpeg2000_codestream.h"

namespace image_source_formats {
namespace {

constexpr const char* kMotionJpeg2000 = "a Motion JPEG 2000 file";
// The brands of Motion JPEG 2000 files: the general one and its simple profile.
constexpr std::string_view kMotionBrands[] = {"mjp2", "mj2s"};
constexpr uint64_t kBrandBytes = 4;
constexpr uint64_t kMinorVersionAt = 4;  // between the major brand and the compatible ones

bool motion_brand(std::span<const uint8_t> brand) {
  const std::string_view text(reinterpret_cast<const char*>(brand.data()), brand.size());
  for (const std::string_view motion : kMotionBrands)
    if (text == motion) return true;
  return false;
}

// Whether the 'ftyp' payload names a motion brand, as its major brand or a compatible one.
bool names_motion_brand(std::span<const uint8_t> file_type) {
  for (uint64_t at = 0; at + kBrandBytes <= file_type.size(); at += kBrandBytes)
    if (at != kMinorVersionAt && motion_brand(file_type.subspan(at, kBrandBytes))) return true;
  return false;
}

}  // namespace

const char* jp2_undecoded_form(std::span<const uint8_t> file) {
  bool motion = false, codestream = false;
  for_each_jp2_box(file, [&](const Jp2Box& box) {
    if (box.type == "ftyp") motion = motion || names_motion_brand(box.payload);
    codestream = codestream || box.type == "jp2c";
    return !codestream;
  });
  return motion && !codestream ? kMotionJpeg2000 : nullptr;
}

}  // namespace image_source_formats
