#pragma once

#include <cstdint>
#include <vector>

#include "tests/platform/imageio/standard_image_files.h"

// TIFF files whose coded strips are worth damaging, written by libtiff.
namespace test_support {

// The options for a file coded by `compression` (packed_bits 1: bilevel, as fax coding takes).
TiffOptions coded_tiff_options(uint16_t photometric, uint16_t compression,
                               uint16_t packed_bits = 0);

// 96 x 48 pixels with edges in every strip (8 rows a strip, 16 when JPEG-coded): a bilevel disc
// and bars, else smooth ramps of `components` samples crossed by bars.
std::vector<uint8_t> coded_tiff_bytes(const TiffOptions& options, uint32_t components);

}  // namespace test_support
