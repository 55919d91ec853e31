// Phase One IIQ files on arbitrary bytes: identification (the private header and the TIFF part's
// preview) followed by the loader it chose and the back's calibration; input that identifies as
// no IIQ is taken as a calibration block over a small frame whose margins, pattern, splits and
// 0x21A / 0x210 values come from its first bytes. One load per input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/bare_frame.h"
#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/loaders/phaseone_calibration.h"
#include "rawdecoder/loaders/phaseone_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

bool phase_one_loader(LoadRawFn loader) {
  return loader == load_phase_one_raw || loader == load_phase_one_compressed_raw ||
         loader == load_phase_one_compressed2_raw;
}

void calibrate_bare_frame(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  {
    const BareFrame frame(&info, bytes);
    const uint8_t* b = bytes.data();
    info.filters = 0x94949494u >> (2 * (b[2] & 3));
    info.geometry.top_margin = b[3] % 8;
    info.geometry.left_margin = b[4] % 8;
    info.geometry.raw_width += info.geometry.left_margin;
    info.geometry.raw_height += info.geometry.top_margin;
    info.phase_one.ph1_split_col = b[5] % 40 - 4;
    info.phase_one.ph1_split_row = b[6] % 40 - 4;
    info.phase_one.ph1_tag_21a = b[7];
    std::memcpy(&info.phase_one.ph1_tag_210, b + 8, sizeof info.phase_one.ph1_tag_210);
    info.meta_offset = 0;
    info.meta_length = static_cast<uint32_t>(bytes.size());
    apply_phase_one_calibration(&info);
  }
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 16, phase_one_loader, calibrate_bare_frame);
}
