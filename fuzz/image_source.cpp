// The standard-image reader on arbitrary bytes (written to a file, as it reads files): every
// answer is either nothing or an image whose rows fill its buffer exactly, and a file with
// properties decodes, if at all, to a layout of its colour model. A file that decodes is never
// called cut or damaged from its header and structure alone. Its thumbnail decode gives a picture
// within the limit, of the full decode's layout and reduced size whenever that one decodes, and
// never calls such a file cut or damaged. A Radiance header's primaries are read too.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "platform/foundation/whole_file.h"
#include "platform/imageio/image_source.h"

namespace {

// Small, so that most inputs are reduced.
constexpr uint32_t kThumbnailLongSide = 7;

void require(bool condition) {
  if (!condition) std::abort();
}

const std::filesystem::path& input_file() {
  static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                            ("fuzz_image_source_" + std::to_string(getpid()));
  return path;
}

}  // namespace

// libheif's AV1 decoder plugin keeps dav1d's data reference when dav1d refuses an item of no
// coded bytes (80 bytes for each such file); the refusal itself is the reader's answer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& path = input_file();
  if (!foundation::write_file_atomically(path, std::span<const uint8_t>(data, size))) return 0;
  const auto properties = read_image_source_properties(path);
  if (properties) require(properties->width > 0 && properties->height > 0);
  if (properties && properties->type == ImageSourceType::kRadiance)
    read_radiance_chromaticities(path);
  const auto require_rows_fill = [](const DecodedImage& image) {
    require(image.width > 0 && image.height > 0 && image.components > 0);
    const uint64_t sample_bytes = image.bits_per_component / 8;
    require(sample_bytes > 0 && image.row_bytes == image.width * image.components * sample_bytes);
    require(image.pixels.size() == image.row_bytes * image.height);
  };
  const auto image = decode_image_source(path);
  if (image) {
    require_rows_fill(*image);
    require(properties && !image_source_refused(*properties));
  }
  ImageSourceProperties seen;
  const auto thumbnail = decode_image_source_thumbnail(path, kThumbnailLongSide, &seen);
  if (thumbnail) {
    require_rows_fill(*thumbnail);
    require(std::max(thumbnail->width, thumbnail->height) <= kThumbnailLongSide);
  }
  if (image) {
    require(thumbnail && !image_source_refused(seen));
    const ImageSize reduced = reduced_image_size(image->width, image->height, kThumbnailLongSide);
    require(thumbnail->width == reduced.width && thumbnail->height == reduced.height);
    require(thumbnail->components == image->components &&
            thumbnail->bits_per_component == image->bits_per_component &&
            thumbnail->floating == image->floating && thumbnail->color_model == image->color_model);
  }
  std::error_code error;
  std::filesystem::remove(path, error);
  return 0;
}
