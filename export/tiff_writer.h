#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/imaging/image_buffer.h"

class QVJobQueueItem;
struct IccProfile;

// Writes the job's image as a classic TIFF in the job's byte order: chunky RGB of 8 or 16 bits
// per channel, the job's compression and resolution, the description fields of the source
// record and the output profile; with the job's thumbnail, an 8-bit reduced image of at most
// 256 pixels a side follows as the second directory. Returns 0; -1 when the file cannot be made
// or written; -99 for bits per pixel other than 32 or 48 (or an unusable bitmap); -2011 to -2038
// when a field cannot be set. A failed write leaves no file.
int exportImageWithLibTIFF(const ImageBuffer& buffer, const QVJobQueueItem& job,
                           const std::filesystem::path& path, int bitsPerPixel,
                           const IccProfile* profile);

// The compression a tiffCompressionType asks for: 8001 to 8009 are Deflate at levels 1 to 9,
// the former Deflate code 32946 is Deflate level 2; none, LZW, Deflate and PackBits are written
// as asked, every other code as none.
struct TiffCompression {
  uint16_t compression = 1;
  int deflate_level = 2;
};
TiffCompression tiffCompressionFor(int32_t type);

// Rows per strip asked of libtiff: strips of about 256 KiB of packed pixels, an even count of
// at least 16 rows.
uint32_t tiffRowsPerStripRequest(int64_t width, int bits_per_pixel);
