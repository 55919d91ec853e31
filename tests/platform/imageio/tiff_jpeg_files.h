#pragma once

#include <cstdint>
#include <vector>

// JPEG-coded TIFFs as writers make them, 128 x 128 pixels of ramps crossed by bars and a disc,
// whose blocks are worth padding and damaging.
namespace test_support {

enum class JpegTiffForm {
  kTabledStrips,      // libtiff's YCbCr 2x2 strips of 16 rows, sharing a JPEGTables field
  kTabledTiles,       // libtiff's YCbCr 2x2 tiles of 64 x 64, the same
  kRgbStrips,         // libtiff's strips of RGB samples coded as they are, the same
  kRestartStrips,     // YCbCr 2x2 strips, each a whole JPEG stream with a restart every 2 MCUs
  kRestartStrips1x1,  // the same of YCbCr not subsampled
  kRestartTiles,      // YCbCr 2x2 tiles of 64 x 64, the same
};

std::vector<uint8_t> jpeg_tiff_bytes(JpegTiffForm form);

}  // namespace test_support
