// X3F files on arbitrary bytes: the container, properties and camera-metadata block through
// identification, then the Foveon loader it chose with its plane stages. Input that is not an
// X3F file goes to the metadata decoder as a section and to the entry walk as a decoded block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/identify/x3f_camf_block.h"
#include "rawdecoder/identify/x3f_camf_entries.h"
#include "rawdecoder/loaders/foveon_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

bool foveon_loader(LoadRawFn loader) {
  return loader == load_foveon_sd9_raw || loader == load_foveon_sd14_raw ||
         loader == load_foveon_true_raw || loader == load_foveon_quattro_raw;
}

void read_metadata(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  info.metadata.f_number[0] = bytes[0];
  info.metadata.f_number[1] = 10;
  info.metadata.max_focal_length[0] = bytes[1] * 10u;
  info.metadata.max_focal_length[1] = 1;
  const CamfBlock block = decode_camf_block(bytes);
  read_camf_entries(block.result == CamfBlockResult::kDecoded ? block.bytes : bytes, &info);
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 64, foveon_loader, read_metadata);
}
