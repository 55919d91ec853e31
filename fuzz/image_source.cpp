// The standard-image reader on arbitrary bytes (written to a file, as it reads files): every
// answer is either nothing or an image whose rows fill its buffer exactly, and a file with
// properties decodes, if at all, to a layout of its colour model. A file that decodes is never
// called cut or damaged from its header and structure alone.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "platform/foundation/whole_file.h"
#include "platform/imageio/image_source.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

const std::filesystem::path& input_file() {
  static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                            ("fuzz_image_source_" + std::to_string(getpid()));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& path = input_file();
  if (!foundation::write_file_atomically(path, std::span<const uint8_t>(data, size))) return 0;
  const auto properties = read_image_source_properties(path);
  if (properties) require(properties->width > 0 && properties->height > 0);
  if (const auto image = decode_image_source(path)) {
    require(image->width > 0 && image->height > 0 && image->components > 0);
    const uint64_t sample_bytes = image->bits_per_component / 8;
    require(sample_bytes > 0 && image->row_bytes == image->width * image->components * sample_bytes);
    require(image->pixels.size() == image->row_bytes * image->height);
    require(properties && !image_source_refused(*properties));
  }
  std::error_code error;
  std::filesystem::remove(path, error);
  return 0;
}
