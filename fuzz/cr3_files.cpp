// The CR3 road on arbitrary bytes: an input whose head the container detection takes for a CR3
// file is opened as the program opens a raw (the box walk, the embedded TIFF structures, maker
// notes and timed metadata, identification and the preview) on its bytes in memory, and, when it
// identifies with a frame within the fuzzing bound, loaded through the LibRaw hand-off from an
// in-memory file, as the load opens the raw by path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/file_limits.h"
#include "fuzz/memory_backed_file.h"
#include "rawdecoder/identify/container_detection.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"

namespace {

// Where the opened input seems to lie: a folder holding no companion files.
constexpr const char* kInputPath = "/nonexistent/fuzz/input.cr3";

bool detected_as_cr3(const uint8_t* data, size_t size) {
  uint8_t head[kHeadSize] = {};
  std::memcpy(head, data, std::min<size_t>(size, kHeadSize));
  const auto order = static_cast<int16_t>((head[0] << 8) | head[1]);
  return detect_container(head, order).container == RawContainer::kCanonCr3;
}

// What the document asks of an opened raw before it is developed.
bool opened_with_frame(const _QVImageInfo& info) {
  return info.geometry.raw_width > 0 && info.geometry.raw_height > 0 && info.geometry.width > 0 &&
         info.geometry.height > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_on_one_thread();
  if (size == 0 || !detected_as_cr3(data, size)) return 0;
  _QVImageInfo info;
  clear_image_info(&info);
  const bool identified = open_raw_image_on_bytes(std::span(data, size), kInputPath, &info, 0,
                                                  false, 0, 0, 0, 0) == kStatusSuccess;
  if (identified && opened_with_frame(info) && !raw_pixels_refused(&info) &&
      fuzz_frame_fits(info.geometry.raw_width, info.geometry.raw_height) &&
      fuzz_frame_fits(info.geometry.width, info.geometry.height)) {
    const MemoryBackedFile file(data, size);
    if (file.ok() && prepare_load_buffers(&info) == kStatusSuccess) {
      load_raw_image(file.path(), &info);
      release_load_buffers(&info);
    }
  }
  release_image_info(&info);
  return 0;
}
